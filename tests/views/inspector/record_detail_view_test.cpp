/*
 * Tests the inspector's record detail view on top of LibraryTest, which keeps the library in a
 * file so that a second connection can check what autosaving wrote. Each test adds records through
 * the fixture, builds a view with show(), and reads the view's widgets by object name. Refresh
 * tests use a GatedLookup that holds its answer until open() is called. That lets a test see the
 * in-flight state (disabled button, spinner, focus), then release the answer and wait for
 * isRefreshing() to clear. The static chipItems and canRefresh are also driven directly from case
 * tables.
 */
#include "views/inspector/record_detail_view.h"

#include "views/inspector/digit_widths.h"
#include "views/inspector/gated_lookup.h"
#include "views/library_fixture.h"

#include "services/lookup_error.h"
#include "views/components/star_rating.h"
#include "views/inspector/detail_section.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace vorla;
using namespace vorla::test;

namespace {

// Adds a held lookup and lookup-by-name helpers to the library fixture; every view built here
// shares the fixture's context, recorded actions and settings.
class RecordDetailViewTest : public LibraryTest
{
protected:
    // A refresh started against this lookup stays in flight until the test calls open(). Its state
    // records what the request carried (release ID, barcode, call count, cancellation), which
    // tests read back afterwards.
    GatedLookup lookup;

    // The caller owns the returned view, so resetting the pointer destroys the view while a
    // refresh may still be pending, as one test does on purpose.
    std::unique_ptr<RecordDetailView> show(Record *record)
    {
        auto view = std::make_unique<RecordDetailView>(
            context.get(), record->id(), calls.actions(), lookup.factory(), settings);
        // A fixed 360-pixel width gives the layout checks a known column; the width test later
        // narrows it further to 346.
        view->resize(360, 900);
        view->show();
        return view;
    }
    // A missing name records a non-fatal failure that carries the name, and still returns whatever
    // findChild found, so the calling test carries on.
    template <typename T> static T *find(QWidget &view, const char *name)
    {
        T *found = view.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString text(QWidget &view, const char *name)
    {
        return find<QLabel>(view, name)->text();
    }
    // isHidden is true only after an explicit hide, independent of the parent's visibility, so
    // rows read the same whether or not the view has been shown.
    static bool rowShown(QWidget &view, const char *name)
    {
        return !find<DetailRow>(view, name)->isHidden();
    }
    static QString rowValue(QWidget &view, const char *name)
    {
        return find<DetailRow>(view, name)->value();
    }
    // The refresh ends asynchronously; qWaitFor keeps processing events while polling, for at most
    // 5000 ms. A fatal failure here returns only from this helper, not from the calling test.
    void waitForRefresh(RecordDetailView &view)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isRefreshing(); }, 5000));
    }
};

// Joins each chip's text and icon name as "text|icon", so one list comparison checks both fields
// and the chip order together.
QStringList chipTexts(const QList<ChipItem> &items)
{
    QStringList texts;
    for (const ChipItem &item : items)
        texts.append(item.text + u'|' + item.systemImage);
    return texts;
}

} // namespace

// The cases pin down the chip rules. The year chip appears only when a year is set. The format
// chip takes the text before the first comma without trimming it ("Vinyl, LP, Album" gives
// "Vinyl", " 12\", 45 RPM" gives " 12\""), or the whole text when there is no comma. An empty
// country gives no chip. The grade chip needs a recognized media grade, and it shows "—" for a
// sleeve grade that is empty or unrecognized, as "EX" is here.
TEST_F(RecordDetailViewTest, ChipsShowYearFormatCountryAndGrades)
{
    const struct
    {
        const char *name;
        std::optional<int> year;
        const char *format;
        const char *country;
        const char *media;
        const char *sleeve;
        QStringList chips;
    } cases[] = {
        { "first piece of the format, sleeve not graded", 1977, "Vinyl, LP, Album", "", "VG+", "",
            { QStringLiteral("1977|calendar"), QStringLiteral("Vinyl|opticaldisc"),
                QStringLiteral("VG+ / —|checkmark.seal") } },
        { "whole format without comma, both graded", std::nullopt, "LP", "UK", "NM", "VG",
            { QStringLiteral("LP|opticaldisc"), QStringLiteral("UK|globe"),
                QStringLiteral("NM / VG|checkmark.seal") } },
        { "ungraded media hides the grades", std::nullopt, "", "", "", "VG", {} },
        { "an unknown grade counts as ungraded", std::nullopt, "", "", "EX", "VG", {} },
        { "an unknown sleeve grade shows the dash", std::nullopt, "", "", "G", "EX",
            { QStringLiteral("G / —|checkmark.seal") } },
        { "the format's first piece is not trimmed", std::nullopt, " 12\", 45 RPM", "", "", "",
            { QStringLiteral(" 12\"|opticaldisc") } },
    };
    // Each case uses a bare Record that belongs to no context, since chipItems is static and reads
    // only the record's fields.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Record record;
        record.setYear(c.year);
        record.setFormat(QString::fromUtf8(c.format));
        record.setCountry(QString::fromUtf8(c.country));
        record.setMediaConditionRaw(QString::fromUtf8(c.media));
        record.setSleeveConditionRaw(QString::fromUtf8(c.sleeve));
        EXPECT_EQ(chipTexts(RecordDetailView::chipItems(record)), c.chips);
    }
}

// A record is refreshable with a Discogs ID, with any MusicBrainz ID, or with a barcode that holds
// at least one digit. An empty MusicBrainz string still counts, because only the optional's
// presence matters. "n/a - -" has no digit; "code 0 7464" does. The button's enabled state and its
// tooltip follow the same rule as canRefresh.
TEST_F(RecordDetailViewTest, RefreshNeedsAnIdOrBarcodeDigits)
{
    const struct
    {
        const char *name;
        std::optional<qint64> discogs;
        std::optional<QString> musicBrainz;
        const char *barcode;
        bool refreshable;
    } cases[] = {
        { "nothing", std::nullopt, std::nullopt, "", false },
        { "barcode without digits", std::nullopt, std::nullopt, "n/a - -", false },
        { "barcode digits", std::nullopt, std::nullopt, "code 0 7464", true },
        { "discogs id", 42, std::nullopt, "", true },
        { "empty musicbrainz id", std::nullopt, QString(), "", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds a new record, so IDs and barcodes from an earlier case never carry over;
        // its view is destroyed at the end of the iteration.
        Record *record = add(QStringLiteral("Case"));
        record->setDiscogsReleaseID(c.discogs);
        record->setMusicBrainzID(c.musicBrainz);
        record->setBarcode(QString::fromUtf8(c.barcode));
        EXPECT_EQ(RecordDetailView::canRefresh(*record), c.refreshable);
        auto view = show(record);
        QPushButton *refresh = find<QPushButton>(*view, "refreshButton");
        EXPECT_EQ(refresh->isEnabled(), c.refreshable);
        EXPECT_EQ(refresh->toolTip(),
            c.refreshable ? QStringLiteral("Re-download metadata and artwork")
                          : QStringLiteral("Add a barcode or release ID to refresh metadata"));
    }
}

// With an empty title and artist, the title label falls back to "Untitled" and the artist label
// stays empty. All twelve listed fact rows are hidden, while the added-date row is still shown.
// The tracklist and notes sections, the web button and the refresh error strip are hidden too.
TEST_F(RecordDetailViewTest, EmptyFactsTakeNoLine)
{
    Record *record = add(QString(), QString());
    auto view = show(record);
    EXPECT_EQ(text(*view, "title"), QStringLiteral("Untitled"));
    EXPECT_EQ(text(*view, "artist"), QString());
    for (const char *row :
        { "labelRow", "catalogNumberRow", "formatRow", "countryRow", "barcodeRow", "genresRow",
            "stylesRow", "mediaRow", "sleeveRow", "locationRow", "paidRow", "purchasedRow" }) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(rowShown(*view, row));
    }
    EXPECT_TRUE(rowShown(*view, "addedRow"));
    EXPECT_TRUE(find<DetailSection>(*view, "tracklistSection")->isHidden());
    // The view is a stop of the Tab key: a screen reader names it.
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Record details"));
    EXPECT_TRUE(find<DetailSection>(*view, "notesSection")->isHidden());
    EXPECT_TRUE(find<QPushButton>(*view, "webButton")->isHidden());
    EXPECT_TRUE(find<QWidget>(*view, "refreshError")->isHidden());
}

// Shows the formatting rules. Genres are joined with ", " even when a genre contains commas
// itself. The media grade "VG+" is spelled out as "Very Good Plus (VG+)". The sleeve grade "EX" is
// not recognized, so the sleeve row hides. The purchase date appears in medium US form, "Mar 4,
// 2021", because the fixture fixes the locale to English (United States).
TEST_F(RecordDetailViewTest, ShowsEveryFactOfTheRecord)
{
    Record *record = add(QStringLiteral("Tago Mago"), QStringLiteral("Can"));
    record->setLabel(QStringLiteral("United Artists"));
    record->setCatalogNumber(QStringLiteral("UAS 29 211"));
    record->setFormat(QStringLiteral("Vinyl, LP, Album"));
    record->setBarcode(QStringLiteral("5012345678900"));
    record->setGenres({ QStringLiteral("Rock"), QStringLiteral("Folk, World, & Country") });
    record->setStyles({ QStringLiteral("Krautrock") });
    record->setMediaConditionRaw(QStringLiteral("VG+"));
    record->setSleeveConditionRaw(QStringLiteral("EX"));
    record->setLocation(QStringLiteral("Shelf 2"));
    record->setPurchaseDate(QDateTime(QDate(2021, 3, 4), QTime(12, 0), Qt::UTC));
    record->setNotes(QStringLiteral("Gatefold."));
    QList<Track> tracks;
    // Thirty tracks, A1 to A30, with durations 3:01 to 3:30 padded to two digits. The count of 30
    // position labels and the last duration "3:30" show that no track is dropped from a long list.
    for (int i = 1; i <= 30; ++i)
        tracks.append(
            { QUuid::createUuid(), QStringLiteral("A%1").arg(i), QStringLiteral("Track %1").arg(i),
                QStringLiteral("3:%1").arg(i, 2, 10, QLatin1Char('0')) });
    record->setTracks(tracks);
    auto view = show(record);

    EXPECT_EQ(text(*view, "title"), QStringLiteral("Tago Mago"));
    EXPECT_EQ(text(*view, "artist"), QStringLiteral("Can"));
    EXPECT_EQ(rowValue(*view, "catalogNumberRow"), QStringLiteral("UAS 29 211"));
    EXPECT_EQ(rowValue(*view, "formatRow"), QStringLiteral("Vinyl, LP, Album"));
    EXPECT_EQ(rowValue(*view, "genresRow"), QStringLiteral("Rock, Folk, World, & Country"));
    EXPECT_EQ(rowValue(*view, "mediaRow"), QStringLiteral("Very Good Plus (VG+)"));
    EXPECT_FALSE(rowShown(*view, "sleeveRow"));
    EXPECT_EQ(rowValue(*view, "purchasedRow"), QStringLiteral("Mar 4, 2021"));
    EXPECT_EQ(text(*view, "notesText"), QStringLiteral("Gatefold."));
    const QList<QLabel *> positions = view->findChildren<QLabel *>(QStringLiteral("trackPosition"));
    ASSERT_EQ(positions.size(), 30);
    EXPECT_EQ(positions.first()->text(), QStringLiteral("A1"));
    EXPECT_EQ(view->findChildren<QLabel *>(QStringLiteral("trackDuration")).last()->text(),
        QStringLiteral("3:30"));
    // Positions and durations line up in columns down the tracklist.
    expectDigitsOfOneWidth(*positions.first());
    expectDigitsOfOneWidth(*view->findChildren<QLabel *>(QStringLiteral("trackDuration")).first());

    // Edits made elsewhere show at once.
    record->setTitle(QStringLiteral("Ege Bamyasi"));
    // Nothing is saved between these edits and the checks, so the view must follow the record's
    // in-memory changes; an empty track list hides the whole tracklist section.
    record->setTracks({});
    EXPECT_EQ(text(*view, "title"), QStringLiteral("Ege Bamyasi"));
    EXPECT_TRUE(find<DetailSection>(*view, "tracklistSection")->isHidden());
}

// The label names the source of the record's ID: Discogs when that ID is set, MusicBrainz when
// only that one is, and "Web" when there is neither. With a Discogs ID set, the button is still
// hidden when the source URL is not an address or is a file: address rather than a web page.
TEST_F(RecordDetailViewTest, WebButtonNamesTheSource)
{
    const struct
    {
        const char *name;
        std::optional<qint64> discogs;
        std::optional<QString> musicBrainz;
        const char *url;
        bool shown;
        const char *text;
        const char *help;
    } cases[] = {
        { "discogs", 1234, std::nullopt, "https://www.discogs.com/release/1234", true, "Discogs",
            "Open this release on Discogs" },
        { "musicbrainz", std::nullopt, QStringLiteral("abc"), "https://musicbrainz.org/release/abc",
            true, "MusicBrainz", "Open this release on MusicBrainz" },
        { "neither id", std::nullopt, std::nullopt, "https://example.com/r", true, "Web",
            "Open this release on the web" },
        { "not an address", 1234, std::nullopt, "not a url", false, "", "" },
        { "not a web page", 1234, std::nullopt, "file:///etc/passwd", false, "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Record *record = add(QStringLiteral("Case"));
        record->setDiscogsReleaseID(c.discogs);
        record->setMusicBrainzID(c.musicBrainz);
        record->setSourceURL(QString::fromUtf8(c.url));
        auto view = show(record);
        auto *web = find<QPushButton>(*view, "webButton");
        EXPECT_EQ(!web->isHidden(), c.shown);
        if (c.shown) {
            EXPECT_EQ(web->text(), QString::fromUtf8(c.text));
            EXPECT_EQ(web->toolTip(), QString::fromUtf8(c.help));
        }
    }
}

// The paid row follows each change of the currency setting without rebuilding the view: 12.5 shows
// as "€12.50", "¥12" and "£12.50". The last check shows that only the display rounds and the
// stored price stays 12.5.
TEST_F(RecordDetailViewTest, PriceFollowsTheCurrencySettingAtOnce)
{
    Record *record = add(QStringLiteral("Priced"));
    record->setPurchasePrice(12.5);
    settings.setCurrencyCode(QStringLiteral("EUR"));
    auto view = show(record);
    EXPECT_EQ(rowValue(*view, "paidRow"), QStringLiteral("€12.50"));
    settings.setCurrencyCode(QStringLiteral("JPY"));
    // The formatter rounds half to even.
    EXPECT_EQ(rowValue(*view, "paidRow"), QStringLiteral("¥12"));
    settings.setCurrencyCode(QStringLiteral("GBP"));
    EXPECT_EQ(rowValue(*view, "paidRow"), QStringLiteral("£12.50"));
    EXPECT_EQ(record->purchasePrice(), 12.5);
}

// Clicking the favorite button sets the flag and flips its tooltip; tapStar(4) sets the rating in
// memory. The order of the two checks matters: expectStored must read the file before expectSaved
// waits for the autosave, or the unsaved values could no longer be seen.
TEST_F(RecordDetailViewTest, RatingAndFavoriteAreSavedAutomatically)
{
    Record *record = add(QStringLiteral("Loved"));
    auto view = show(record);
    auto *favorite = find<QToolButton>(*view, "favoriteButton");
    EXPECT_EQ(favorite->toolTip(), QStringLiteral("Add to Favorites"));
    favorite->click();
    EXPECT_TRUE(record->isFavorite());
    EXPECT_EQ(favorite->toolTip(), QStringLiteral("Remove from Favorites"));
    find<StarRating>(*view, "rating")->tapStar(4);
    EXPECT_EQ(record->rating(), 4);
    // Not written at once: the context's automatic save does it a moment later.
    expectStored(record->id(), [](const Record &stored) {
        EXPECT_FALSE(stored.isFavorite());
        EXPECT_EQ(stored.rating(), 0);
    });
    expectSaved(record->id(), [](const Record &stored) {
        EXPECT_TRUE(stored.isFavorite());
        EXPECT_EQ(stored.rating(), 4);
    });
}

// Both buttons only report the record's ID through the action sink; the record is still in the
// context afterwards, so deleting is left to whoever handles the action.
TEST_F(RecordDetailViewTest, EditAndDeleteAskTheWindow)
{
    Record *record = add(QStringLiteral("Asked"));
    auto view = show(record);
    find<QPushButton>(*view, "editButton")->click();
    find<QPushButton>(*view, "deleteButton")->click();
    EXPECT_EQ(calls.edited, QList<QUuid> { record->id() });
    EXPECT_EQ(calls.deleted, QList<QUuid> { record->id() });
    EXPECT_NE(context->record(record->id()), nullptr);
}

// The record is saved before the refresh, so afterwards the only pending change is the merge. The
// merge keeps "Can" when the answer's artist is empty and keeps notes the answer lacks ("mine").
// It takes the title and the one track from the answer. The request carried Discogs ID 99.
TEST_F(RecordDetailViewTest, RefreshMergesTheAnswerAndIsSavedAutomatically)
{
    Record *record = add(QStringLiteral("Old title"), QStringLiteral("Can"));
    record->setDiscogsReleaseID(99);
    record->setNotes(QStringLiteral("mine"));
    context->save();
    auto view = show(record);
    RecordDraft found;
    found.title = QStringLiteral("Tago Mago");
    found.artist = QString();
    found.genres = { QStringLiteral("Rock") };
    found.tracks = { { QUuid::createUuid(), QStringLiteral("A1"), QStringLiteral("Paperhouse"),
        QStringLiteral("7:29") } };
    lookup.answer(found);

    // Until open() the answer is held, which keeps the refreshing flag, the disabled button and
    // the visible spinner in place long enough to check them.
    find<QPushButton>(*view, "refreshButton")->click();
    EXPECT_TRUE(view->isRefreshing());
    EXPECT_FALSE(find<QPushButton>(*view, "refreshButton")->isEnabled());
    EXPECT_FALSE(find<QWidget>(*view, "refreshSpinner")->isHidden());
    lookup.open();
    waitForRefresh(*view);
    EXPECT_EQ(lookup.state->discogsID, 99);
    EXPECT_EQ(view->refreshError(), std::nullopt);
    EXPECT_TRUE(find<QWidget>(*view, "refreshError")->isHidden());
    EXPECT_TRUE(find<QPushButton>(*view, "refreshButton")->isEnabled());
    EXPECT_EQ(text(*view, "title"), QStringLiteral("Tago Mago"));
    expectSaved(record->id(), [](const Record &stored) {
        EXPECT_EQ(stored.title(), QStringLiteral("Tago Mago"));
        EXPECT_EQ(stored.artist(), QStringLiteral("Can"));
        EXPECT_EQ(stored.notes(), QStringLiteral("mine"));
        EXPECT_EQ(stored.tracks().size(), 1);
    });
}

// A refresh can end without changing anything in two ways. Either the lookup finds nothing and the
// message is "No matching release was found.", or it fails and the LookupError's description
// becomes the message. In both cases the error strip shows, the title stays "Kept", and the
// request used the barcode because the record has no ID.
TEST_F(RecordDetailViewTest, RefreshShowsWhyItChangedNothing)
{
    const struct
    {
        const char *name;
        bool fails;
        QString message;
    } cases[] = {
        { "nothing found", false, QStringLiteral("No matching release was found.") },
        { "lookup error", true, LookupError::errorDescription(LookupError::Kind::unauthorized) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new lookup for each case, opened before the refresh so the answer comes at once; with
        // no answer set and no failure, it reports that nothing was found.
        GatedLookup scripted;
        Record *record = add(QStringLiteral("Kept"));
        record->setBarcode(QStringLiteral("123"));
        if (c.fails)
            scripted.fail(LookupError::unauthorized());
        scripted.open();
        // Built on the stack and never shown; refresh() is called directly instead of through the
        // button.
        RecordDetailView view(
            context.get(), record->id(), calls.actions(), scripted.factory(), settings);
        view.refresh();
        waitForRefresh(view);
        EXPECT_EQ(view.refreshError(), c.message);
        EXPECT_EQ(find<QLabel>(view, "refreshErrorText")->text(), c.message);
        EXPECT_FALSE(find<QWidget>(view, "refreshError")->isHidden());
        EXPECT_EQ(record->title(), QStringLiteral("Kept"));
        EXPECT_EQ(scripted.state->barcode, QStringLiteral("123"));
    }
}

// The record is removed and the removal saved while the answer is held. When the answer then
// arrives, it must neither bring the record back nor leave unsaved changes, which the reopened
// file confirms.
TEST_F(RecordDetailViewTest, AnswerForADeletedRecordIsLeftAlone)
{
    Record *record = add(QStringLiteral("Going"));
    record->setDiscogsReleaseID(7);
    const QUuid id = record->id();
    RecordDraft found;
    found.title = QStringLiteral("Gone");
    lookup.answer(found);
    auto view = show(record);
    view->refresh();
    context->remove(id);
    context->save();
    lookup.open();
    waitForRefresh(*view);
    EXPECT_EQ(context->record(id), nullptr);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(reopened()->record(id), nullptr);
}

// The view that asked is destroyed before the answer is released, yet the title still becomes
// "After", so applying the answer does not depend on the view staying alive.
TEST_F(RecordDetailViewTest, AnswerArrivingAfterTheViewWasReplacedStillFindsItsRecord)
{
    Record *record = add(QStringLiteral("Before"));
    record->setDiscogsReleaseID(7);
    RecordDraft found;
    found.title = QStringLiteral("After");
    lookup.answer(found);
    auto view = show(record);
    view->refresh();
    view.reset();
    lookup.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->title() == u"After"; }, 5000));
}

// Waits until the lookup has received the request (calls == 1), so the delete hits a refresh that
// is truly in flight. Deleting reports the ID, ends the refreshing state at once, and the lookup
// sees the cancellation.
TEST_F(RecordDetailViewTest, DeleteCancelsARefreshInFlight)
{
    Record *record = add(QStringLiteral("Unchanged"));
    record->setDiscogsReleaseID(7);
    RecordDraft found;
    found.title = QStringLiteral("Written after delete");
    lookup.answer(found);
    auto view = show(record);
    view->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lookup.state->calls == 1; }, 5000));
    find<QPushButton>(*view, "deleteButton")->click();
    EXPECT_EQ(calls.deleted, QList<QUuid> { record->id() });
    EXPECT_FALSE(view->isRefreshing());
    // The user may still keep the record: the cancelled answer must not land in it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lookup.state->cancelled.load(); }, 5000));
    // A short wait lets any queued delivery of a late answer run before the title is checked.
    QTest::qWait(20);
    EXPECT_EQ(record->title(), QStringLiteral("Unchanged"));
}

// The 45-character token has no break points. It is placed in one field at a time, at a 346-pixel
// width. Each time, the content's minimum width and its actual width must fit the scroll area's
// viewport, and the Delete button's right edge must stay within the viewport.
TEST_F(RecordDetailViewTest, OneUnbreakableWordDoesNotWidenTheColumn)
{
    const QString token = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghi");
    ASSERT_EQ(token.size(), 45);
    const struct
    {
        const char *where;
        void (*place)(Record &, const QString &);
    } cases[] = {
        { "notes", [](Record &r, const QString &t) { r.setNotes(QStringLiteral("See ") + t); } },
        { "title", [](Record &r, const QString &t) { r.setTitle(t); } },
        { "track title",
            [](Record &r, const QString &t) {
                r.setTracks({ { QUuid::createUuid(), QStringLiteral("A1"), t, QStringLiteral("3:10") } });
            } },
        { "label", [](Record &r, const QString &t) { r.setLabel(t); } },
        { "genre",
            [](Record &r, const QString &t) {
                r.setGenres({ QStringLiteral("Rock"), t });
            } },
        { "style", [](Record &r, const QString &t) { r.setStyles({ t }); } },
        // Shown in chips, which keep to one line.
        { "format chip",
            [](Record &r, const QString &t) { r.setFormat(t + QStringLiteral(", LP")); } },
        { "country chip", [](Record &r, const QString &t) { r.setCountry(t); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        Record *record = add(QStringLiteral("Tago Mago"), QStringLiteral("Can"));
        c.place(*record, token);
        auto view = show(record);
        // Narrower than show()'s 360; processEvents lets the layout settle before the widths are
        // read.
        view->resize(346, 900);
        QApplication::processEvents();
        const int column = view->viewport()->width();
        EXPECT_LE(view->widget()->minimumSizeHint().width(), column);
        EXPECT_LE(view->widget()->width(), column);
        // The Delete button at the end of the action row stays in sight.
        auto *remove = find<QPushButton>(*view, "deleteButton");
        // Maps the Delete button's top-right corner into content coordinates; its x must not pass
        // the viewport width.
        EXPECT_LE(remove->mapTo(view->widget(), QPoint(remove->width(), 0)).x(), column);
    }
}

// The cover's accessible name follows the title once the edit is saved. While refreshing, the
// button's visible text is empty but its accessible name stays "Refresh". The gate is opened at
// the end so the test does not finish with a refresh still pending.
TEST_F(RecordDetailViewTest, TheCoverAndTheRefreshButtonKeepTheirNames)
{
    Record *record = add(QStringLiteral("Tago Mago"), QStringLiteral("Can"));
    record->setBarcode(QStringLiteral("5012394144777"));
    auto view = show(record);
    EXPECT_EQ(find<QWidget>(*view, "cover")->accessibleName(), QStringLiteral("Cover of Tago Mago"));
    record->setTitle(QStringLiteral("Ege Bamyasi"));
    context->save();
    EXPECT_EQ(find<QWidget>(*view, "cover")->accessibleName(), QStringLiteral("Cover of Ege Bamyasi"));
    auto *refresh = find<QPushButton>(*view, "refreshButton");
    refresh->click();
    ASSERT_TRUE(view->isRefreshing());
    EXPECT_EQ(refresh->text(), QString());
    EXPECT_EQ(refresh->accessibleName(), QStringLiteral("Refresh"));
    lookup.open();
    waitForRefresh(*view);
}

TEST_F(RecordDetailViewTest, RefreshKeepsTheKeyboardOffTheWebLink)
{
    Record *record = add(QStringLiteral("Tago Mago"), QStringLiteral("Can"));
    record->setDiscogsReleaseID(99);
    record->setSourceURL(QStringLiteral("https://www.discogs.com/release/99"));
    auto view = show(record);
    // focusWidget only reports keyboard focus inside the active window, so the test waits for
    // activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto *refresh = find<QPushButton>(*view, "refreshButton");
    auto *web = find<QPushButton>(*view, "webButton");
    ASSERT_FALSE(web->isHidden());

    // Space on the focused button starts the refresh and disables it; the checks below show the
    // focus parks on the view instead of moving on to the next enabled button, here the web link.
    refresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(view->isRefreshing());
    // While the button is disabled the focus waits on the view, then comes back.
    EXPECT_NE(QApplication::focusWidget(), web);
    EXPECT_EQ(QApplication::focusWidget(), view.get());
    lookup.open();
    waitForRefresh(*view);
    EXPECT_EQ(QApplication::focusWidget(), refresh);

    // A focus the user moved meanwhile stays where it went.
    lookup.state->open = false;
    // The gate was closed just above, so this second refresh stays in flight while the focus is
    // moved to Edit; once it ends, the focus is not taken back.
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(view->isRefreshing());
    auto *edit = find<QPushButton>(*view, "editButton");
    edit->setFocus(Qt::TabFocusReason);
    lookup.open();
    waitForRefresh(*view);
    EXPECT_EQ(QApplication::focusWidget(), edit);
}
