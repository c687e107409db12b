/*
 * Drives SidebarView on its own and inside MainWindow. Counts come from sidebarCounts over a
 * ModelContext's records and go in through setCounts. setCounts fills the Genres and Decades
 * sections under the Library section. The chosen SidebarItem is kept apart from the highlighted
 * row: it survives its row vanishing, and clicks emit choiceChanged while setChoice and recounts
 * do not. The helpers read rows back as title and count, read the highlight, and build records
 * from genres, year and favourite flag.
 */
#include "views/collection/sidebar_view.h"
#include "views/browsing_state.h"

#include "isolated_settings.h"

#include "app/app_state.h"
#include "app/metadata_refresher.h"
#include "models/model_context.h"
#include "models/record.h"
#include "views/main_window.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;

namespace {

// "title count" for every row of a section.
QStringList rows(const SidebarView &sidebar, const QString &section)
{
    // Only the header whose text matches contributes, and an absent section gives an empty list.
    // The count comes from CountRole rather than from the row text.
    QStringList result;
    for (int s = 0; s < sidebar.topLevelItemCount(); ++s) {
        const QTreeWidgetItem *header = sidebar.topLevelItem(s);
        if (header->text(0) != section)
            continue;
        for (int r = 0; r < header->childCount(); ++r)
            result.append(header->child(r)->text(0) + u' '
                + QString::number(header->child(r)->data(0, SidebarView::CountRole).toLongLong()));
    }
    return result;
}

std::optional<SidebarItem> highlighted(const SidebarView &sidebar)
{
    // Returns nullopt when there is no current row, or when the current row is not selected.
    // Otherwise it returns the SidebarItem stored under ItemRole.
    const QTreeWidgetItem *row = sidebar.currentItem();
    if (!row || !row->isSelected())
        return std::nullopt;
    return row->data(0, SidebarView::ItemRole).value<SidebarItem>();
}

std::unique_ptr<Record> record(
    const QStringList &genres, std::optional<int> year, bool favorite = false)
{
    // favorite defaults to false, so most records count only under All Records, their genres and
    // their decade.
    auto made = std::make_unique<Record>();
    made->setGenres(genres);
    made->setYear(year);
    made->setIsFavorite(favorite);
    return made;
}

} // namespace

TEST(SidebarView, EmptyLibraryShowsTheLibrarySectionWithItsSymbols)
{
    SidebarView sidebar;
    EXPECT_EQ(sidebar.sectionTitles(), QStringList { u"Library"_s });
    EXPECT_EQ(rows(sidebar, QStringLiteral("Library")),
        (QStringList { u"All Records 0"_s, u"Favorites 0"_s, u"Recently Added 0"_s, u"Not Graded 0"_s }));
    // With no counts set, the sidebar still highlights All Records.
    EXPECT_EQ(highlighted(sidebar), SidebarItem::all());
    const QTreeWidgetItem *library = sidebar.topLevelItem(0);
    for (int r = 0; r < library->childCount(); ++r) {
        SCOPED_TRACE(library->child(r)->text(0).toStdString());
        EXPECT_FALSE(library->child(r)->icon(0).isNull());
    }
}

TEST(SidebarView, SectionsListGenresByCountAndDecadesNewestFirst)
{
    ModelContext context;
    context.insert(record({ u"Rock"_s, u"Jazz"_s }, 1994, true));
    context.insert(record({ u"Jazz"_s }, 2015));
    context.insert(record({ u"Rock"_s }, 1999));
    context.insert(record({ u"Blues"_s }, std::nullopt));
    SidebarView sidebar;
    // The current time is passed, so all four records just inserted count as recently added. None
    // has a grade, so all four are Not Graded as well.
    sidebar.setCounts(sidebarCounts(context.records(), QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(sidebar.sectionTitles(), (QStringList { u"Library"_s, u"Genres"_s, u"Decades"_s }));
    EXPECT_EQ(rows(sidebar, QStringLiteral("Library")),
        (QStringList { u"All Records 4"_s, u"Favorites 1"_s, u"Recently Added 4"_s, u"Not Graded 4"_s }));
    // Jazz (records one and two) and Rock (records one and three) both have 2 and come before
    // Blues at 1. The record with no year falls under no decade, so 1994 and 1999 make 1990s 2 and
    // 2015 makes 2010s 1.
    EXPECT_EQ(
        rows(sidebar, QStringLiteral("Genres")), (QStringList { u"Jazz 2"_s, u"Rock 2"_s, u"Blues 1"_s }));
    EXPECT_EQ(rows(sidebar, QStringLiteral("Decades")), (QStringList { u"2010s 1"_s, u"1990s 2"_s }));
    // The count badge is painted: a screen reader hears it as part of the row's name.
    const struct
    {
        SidebarItem item;
        const char *name;
    } spoken[] = {
        { SidebarItem::all(), "All Records, 4 records" },
        { SidebarItem::favorites(), "Favorites, 1 record" },
        { SidebarItem::ofGenre(u"Jazz"_s), "Jazz, 2 records" },
        { SidebarItem::ofDecade(2010), "2010s, 1 record" },
    };
    // Each name is read twice: from the row's AccessibleTextRole and from the tree's accessibility
    // children. The spoken text must therefore reach the accessibility interface, not only the
    // item data. A count of 1 is spoken as the singular record.
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(&sidebar);
    ASSERT_NE(tree, nullptr);
    QStringList names;
    for (int i = 0; i < tree->childCount(); ++i) {
        if (QAccessibleInterface *child = tree->child(i))
            names.append(child->text(QAccessible::Name));
    }
    for (const auto &c : spoken) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(sidebar.rowFor(c.item), nullptr);
        EXPECT_EQ(sidebar.rowFor(c.item)->data(0, Qt::AccessibleTextRole).toString(),
            QString::fromUtf8(c.name));
        EXPECT_TRUE(names.contains(QString::fromUtf8(c.name))) << names.join(u'|').toStdString();
    }
    for (const SidebarItem &item :
        { SidebarItem::ofGenre(QStringLiteral("Jazz")), SidebarItem::ofDecade(1990) }) {
        ASSERT_NE(sidebar.rowFor(item), nullptr);
        EXPECT_FALSE(sidebar.rowFor(item)->icon(0).isNull());
    }
    // New counts keep each symbol's icon, and with it the pictures it has rendered.
    const SidebarItem jazz = SidebarItem::ofGenre(QStringLiteral("Jazz"));
    const qint64 before = sidebar.rowFor(jazz)->icon(0).cacheKey();
    context.insert(record({ u"Jazz"_s }, 1961));
    sidebar.setCounts(sidebarCounts(context.records(), QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(sidebar.rowFor(jazz)->icon(0).cacheKey(), before);
    // The Rock row reports Jazz's cache key, so the genre rows share one icon, and the recount
    // after the 1961 Jazz record keeps it.
    EXPECT_EQ(sidebar.rowFor(SidebarItem::ofGenre(QStringLiteral("Rock")))->icon(0).cacheKey(), before);
}

TEST(SidebarView, ChoiceStaysWhileTheCountsChange)
{
    ModelContext context;
    Record *jazz = context.insert(record({ u"Jazz"_s }, 1959));
    context.insert(record({ u"Rock"_s }, 1971));
    SidebarView sidebar;
    QSignalSpy picked(&sidebar, &SidebarView::choiceChanged);
    const auto recount = [&] {
        sidebar.setCounts(sidebarCounts(context.records(), QDateTime::currentDateTimeUtc()));
    };
    recount();
    const SidebarItem choice = SidebarItem::ofGenre(QStringLiteral("Jazz"));
    // setChoice highlights the row without going through a user pick.
    sidebar.setChoice(choice);
    EXPECT_EQ(highlighted(sidebar), choice);

    context.insert(record({ u"Rock"_s }, 1972));
    // Adding a Rock record changes only Rock's count, and the Jazz highlight survives the rebuild.
    recount();
    EXPECT_EQ(highlighted(sidebar), choice);

    // The genre's last record goes: its row goes, the choice stays and comes back with it.
    jazz->setGenres({});
    recount();
    EXPECT_EQ(sidebar.rowFor(choice), nullptr);
    EXPECT_FALSE(highlighted(sidebar).has_value());
    EXPECT_EQ(sidebar.choice(), choice);
    jazz->setGenres({ QStringLiteral("Jazz") });
    recount();
    EXPECT_EQ(highlighted(sidebar), choice);
    // Neither setChoice nor any recount emitted choiceChanged.
    EXPECT_EQ(picked.count(), 0);
}

TEST(SidebarView, ClickingARowPicksItAndHeadersPickNothing)
{
    SidebarView sidebar;
    sidebar.resize(220, 400);
    sidebar.show();
    QSignalSpy picked(&sidebar, &SidebarView::choiceChanged);
    const auto click = [&sidebar](QTreeWidgetItem *item) {
        QTest::mouseClick(
            sidebar.viewport(), Qt::LeftButton, {}, sidebar.visualItemRect(item).center());
    };
    click(sidebar.rowFor(SidebarItem::favorites()));
    // A click on the Library header and a second click on the already chosen row emit nothing
    // more, which leaves the single signal from the first click.
    click(sidebar.topLevelItem(0));
    click(sidebar.rowFor(SidebarItem::favorites()));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].value<SidebarItem>(), SidebarItem::favorites());
    EXPECT_EQ(sidebar.choice(), SidebarItem::favorites());
    // Down from Favorites moves to Recently Added, the next Library row, and the choice follows
    // it.
    QTest::keyClick(&sidebar, Qt::Key_Down);
    EXPECT_EQ(sidebar.choice(), SidebarItem::recent());
}

TEST(SidebarView, HeadersAreNeitherClickedNorReachedByTheArrowKeys)
{
    // Counts built by hand give one genre and one decade, so Genres and Decades each hold a single
    // row with a header before it.
    SidebarCounts counts;
    counts.genres = { { u"Jazz"_s, 2 } };
    counts.decades = { { 1970, 1 } };
    SidebarView sidebar;
    sidebar.setCounts(counts);
    sidebar.resize(220, 400);
    sidebar.show();
    QSignalSpy picked(&sidebar, &SidebarView::choiceChanged);
    const SidebarItem jazz = SidebarItem::ofGenre(u"Jazz"_s);
    sidebar.setChoice(jazz);

    // A click on any header leaves the row highlighted and current.
    for (int s = 0; s < sidebar.topLevelItemCount(); ++s) {
        SCOPED_TRACE(sidebar.topLevelItem(s)->text(0).toStdString());
        QTest::mouseClick(sidebar.viewport(), Qt::LeftButton, {},
            sidebar.visualItemRect(sidebar.topLevelItem(s)).center());
        EXPECT_EQ(highlighted(sidebar), jazz);
        EXPECT_EQ(sidebar.currentItem(), sidebar.rowFor(jazz));
    }
    EXPECT_EQ(picked.count(), 0);
    // Nor does typing a header's name.
    QTest::keyClicks(&sidebar, u"Gen"_s);
    EXPECT_EQ(sidebar.currentItem(), sidebar.rowFor(jazz));
    EXPECT_EQ(picked.count(), 0);

    // The arrow keys step over the headers between sections and stop at the first row.
    const struct {
        SidebarItem from;
        Qt::Key key;
        SidebarItem to;
    } steps[] = {
        { jazz, Qt::Key_Up, SidebarItem::ungraded() },
        { SidebarItem::ungraded(), Qt::Key_Down, jazz },
        { jazz, Qt::Key_Down, SidebarItem::ofDecade(1970) },
        { SidebarItem::all(), Qt::Key_Up, SidebarItem::all() },
        { SidebarItem::ofDecade(1970), Qt::Key_Home, SidebarItem::all() },
    };
    for (const auto &step : steps) {
        // The trace names the starting row and the key's numeric value.
        SCOPED_TRACE(sidebarTitle(step.from).toStdString() + " key " + std::to_string(step.key));
        sidebar.setChoice(step.from);
        QTest::keyClick(&sidebar, step.key);
        EXPECT_EQ(highlighted(sidebar), step.to);
        EXPECT_EQ(sidebar.choice(), step.to);
    }
}

TEST(SidebarView, LongTitlesGiveWayToTheirCountBadge)
{
    SidebarCounts counts;
    // Both genres have the same count, so their badges should paint alike. One title is a single W
    // and the other is eighty of them.
    counts.genres = { { u"W"_s, 7 }, { QString(80, u'W'), 7 } };
    SidebarView sidebar;
    sidebar.setCounts(counts);
    sidebar.resize(220, 400);
    sidebar.show();
    QCoreApplication::processEvents();
    const QImage shot = sidebar.viewport()->grab().toImage();
    // The badge and the space before it look the same whatever the title's length.
    const auto badgeArea = [&](const QString &genre) {
        const QRect row = sidebar.visualItemRect(sidebar.rowFor(SidebarItem::ofGenre(genre)));
        // The 33-pixel strip at the row's right edge covers the badge and the gap before it. Equal
        // images mean the long title was cut short before reaching that strip.
        return shot.copy(QRect(row.right() - 32, row.top(), 33, row.height()));
    };
    ASSERT_FALSE(badgeArea(u"W"_s).isNull());
    EXPECT_EQ(badgeArea(u"W"_s), badgeArea(QString(80, u'W')));
}

TEST(SidebarView, InTheWindowCountsFollowTheRecordsAndIgnoreTheSearch)
{
    test::IsolatedSettings isolatedSettings;
    ModelContext context;
    AppState appState;
    // MainWindow takes a refresher, and this one is built from a lambda returning a
    // default-constructed Lookup.
    MetadataRefresher refresher { [] { return MetadataRefresher::Lookup(); } };
    Record *first = context.insert(record({ u"Jazz"_s }, 1959));
    MainWindow window(&context, &appState, &refresher);
    auto *sidebar = static_cast<SidebarView *>(window.sidebarView());
    window.show();
    window.browsingState()->setSidebar(SidebarItem::favorites());
    // Favorites as the filter and a search that matches nothing stay in place, yet the counts
    // below still cover every record in the context.
    window.browsingState()->setSearchText(QStringLiteral("nothing matches this"));
    QCoreApplication::processEvents();
    EXPECT_EQ(highlighted(*sidebar), SidebarItem::favorites());

    first->setIsFavorite(true);
    context.insert(record({ u"Soul"_s }, 1968, true));
    // processEvents lets the window react to the context changes before the rows are read. After
    // that, both records are favourites, and the decades list the 1968 record's 1960s before the
    // 1959 record's 1950s.
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(*sidebar, QStringLiteral("Library")).first(2),
        (QStringList { u"All Records 2"_s, u"Favorites 2"_s }));
    EXPECT_EQ(rows(*sidebar, QStringLiteral("Genres")), (QStringList { u"Jazz 1"_s, u"Soul 1"_s }));
    EXPECT_EQ(rows(*sidebar, QStringLiteral("Decades")), (QStringList { u"1960s 1"_s, u"1950s 1"_s }));
    EXPECT_EQ(window.browsingState()->sidebar(), SidebarItem::favorites());
    EXPECT_EQ(highlighted(*sidebar), SidebarItem::favorites());

    // Removing the Jazz record drops its genre row, and the Favorites highlight stays.
    context.remove(first->id());
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(*sidebar, QStringLiteral("Genres")), QStringList { u"Soul 1"_s });
    EXPECT_EQ(highlighted(*sidebar), SidebarItem::favorites());

    // A pick in the sidebar becomes the window's filter and title.
    sidebar->setCurrentItem(sidebar->rowFor(SidebarItem::ofDecade(1960)));
    // setCurrentItem alone, without a click, is enough to carry the pick into BrowsingState and
    // into the window title.
    EXPECT_EQ(window.browsingState()->sidebar(), SidebarItem::ofDecade(1960));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("1960s"));
}
