/*
 * Fills a plain QMenu through fillRecordContextMenu, then checks its item texts and what each item
 * does. The favourite item changes the records in the ModelContext directly. Edit, refresh and
 * delete only reach the RecordActions callbacks, which RecordedActions writes down. The cases
 * cover one record, a source link offered only for web addresses, several records, a record
 * removed while the menu is still open, and a null edit callback.
 */
#include "views/collection/record_context_menu.h"

#include "views/collection/collection_view_fixture.h"

#include "models/model_context.h"
#include "models/record.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;

namespace {

// Returns the context's pointer to the inserted record, so the test can read its favourite flag
// after the menu acts.
Record *addRecord(ModelContext &context, const QString &title)
{
    auto record = std::make_unique<Record>();
    record->setTitle(title);
    return context.insert(std::move(record));
}

// Finds an action by its visible text and returns null when no action has that text.
QAction *item(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

using Calls = vorla::test::RecordedActions;

} // namespace

TEST(RecordContextMenu, OneRecordOffersEditFavouriteLinkRefreshDelete)
{
    ModelContext context;
    Record *record = addRecord(context, QStringLiteral("Blue Train"));
    Calls calls;
    {
        QMenu menu;
        fillRecordContextMenu(menu, context, {record->id()}, calls.actions());
        EXPECT_EQ(vorla::test::menuTexts(menu), (QStringList{u"Edit…"_s, u"Add to Favorites"_s, u"Refresh Metadata"_s, u"---"_s, u"Delete…"_s}));
        item(menu, QStringLiteral("Add to Favorites"))->trigger();
        EXPECT_TRUE(record->isFavorite());
        item(menu, QStringLiteral("Edit…"))->trigger();
        item(menu, QStringLiteral("Refresh Metadata"))->trigger();
        item(menu, QStringLiteral("Delete…"))->trigger();
    }
    EXPECT_EQ(calls.edited, (QList<QUuid>{record->id()}));
    EXPECT_EQ(calls.refreshed, (QList<QUuid>{record->id()}));
    EXPECT_EQ(calls.deleted, (QList<QUuid>{record->id()}));
    // Nothing is deleted by the menu itself.
    EXPECT_NE(context.record(record->id()), nullptr);

    // A fresh menu for the record that is now a favourite: the favourite item is worded from the
    // record's state when the menu is filled, so it reads Remove from Favorites.
    QMenu again;
    fillRecordContextMenu(again, context, {record->id()}, calls.actions());
    item(again, QStringLiteral("Remove from Favorites"))->trigger();
    EXPECT_FALSE(record->isFavorite());
}

TEST(RecordContextMenu, LinkNamesTheSourceOnlyForWebAddresses)
{
    ModelContext context;
    Record *record = addRecord(context, QStringLiteral("x"));
    Calls calls; // with an editor, so the menu's places are the full ones
    const struct {
        const char *url;
        std::optional<qint64> discogs;
        std::optional<QString> musicBrainz;
        const char *expected; // null: no link
    } cases[] = {
        {"https://www.discogs.com/release/1", 1, std::nullopt, "Open on Discogs"},
        {"https://musicbrainz.org/release/abc", std::nullopt, QStringLiteral("abc"), "Open on MusicBrainz"},
        {"https://example.com/release/2", std::nullopt, std::nullopt, "Open on Web"},
        {"not a url at all", 1, std::nullopt, nullptr},
        {"file:///etc/passwd", 1, std::nullopt, nullptr},
        {"", std::nullopt, std::nullopt, nullptr},
    };
    // Each case sets the source URL and both IDs, so nothing left over from an earlier case can
    // decide the link's name. The two non-web cases keep a release ID and still get no link.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // *c.url is false only for the empty string, which becomes std::nullopt rather than an
        // empty URL.
        record->setSourceURL(*c.url ? std::optional<QString>(QString::fromUtf8(c.url)) : std::nullopt);
        record->setDiscogsReleaseID(c.discogs);
        record->setMusicBrainzID(c.musicBrainz);
        QMenu menu;
        fillRecordContextMenu(menu, context, {record->id()}, calls.actions());
        const QStringList texts = vorla::test::menuTexts(menu);
        if (c.expected) {
            // With a link the menu has six texts and the link sits third, after Edit… and the
            // favourite item. Its action carries the source URL as data.
            ASSERT_EQ(texts.size(), 6);
            EXPECT_EQ(texts[2], QString::fromUtf8(c.expected));
            EXPECT_EQ(menu.actions()[2]->data().toUrl(), QUrl(QString::fromUtf8(c.url)));
        } else {
            // Without a link it is the five texts of the one-record menu.
            EXPECT_EQ(texts.size(), 5);
        }
    }
}

TEST(RecordContextMenu, SeveralRecordsOnlyAddFavourites)
{
    ModelContext context;
    Record *a = addRecord(context, QStringLiteral("a"));
    Record *b = addRecord(context, QStringLiteral("b"));
    b->setIsFavorite(true);
    Calls calls;
    QMenu menu;
    // The ids go in as b then a, and the delete callback later receives them in that same order.
    fillRecordContextMenu(menu, context, {b->id(), a->id()}, calls.actions());
    EXPECT_EQ(vorla::test::menuTexts(menu), (QStringList{u"Add to Favorites"_s, u"Refresh Metadata"_s, u"---"_s, u"Delete 2 Records…"_s}));
    // Only a is not yet a favourite, yet the menu offers Add to Favorites, and triggering it marks
    // both records.
    item(menu, QStringLiteral("Add to Favorites"))->trigger();
    EXPECT_TRUE(a->isFavorite());
    EXPECT_TRUE(b->isFavorite());
    item(menu, QStringLiteral("Delete 2 Records…"))->trigger();
    EXPECT_EQ(calls.deleted, (QList<QUuid>{b->id(), a->id()}));

    // A record deleted while the menu is open is skipped.
    context.remove(a->id());
    // b is cleared so that the second trigger has a visible effect on the record that remains.
    b->setIsFavorite(false);
    item(menu, QStringLiteral("Add to Favorites"))->trigger();
    EXPECT_TRUE(b->isFavorite());
}

TEST(RecordContextMenu, CommandsNotBuiltYetAreLeftOut)
{
    ModelContext context;
    Record *record = context.insert(std::make_unique<Record>());
    vorla::test::RecordedActions calls;
    // A null edit callback leaves out Edit… while the favourite item, which needs no callback,
    // stays.
    RecordActions actions = calls.actions();
    actions.edit = nullptr;
    QMenu menu;
    fillRecordContextMenu(menu, context, { record->id() }, actions);
    EXPECT_FALSE(vorla::test::menuTexts(menu).contains(u"Edit…"_s));
    EXPECT_TRUE(vorla::test::menuTexts(menu).contains(u"Add to Favorites"_s));
}
