/*
 * Drives MainWindow through its public accessors. It uses a real ModelContext and AppState, plus a
 * MetadataRefresher whose lookup never returns a draft. Each test seeds records with add() and
 * gets the window from window(), which builds it on first call, so records added beforehand exist
 * when it is constructed. After each state change the test calls settle(), so queued updates reach
 * the views before the checks run. The checks cover layout and menus, which collection page shows,
 * filtering and sorting against a from-scratch reference, selection and the inspector, sheets and
 * Settings, restored geometry, and where scrolling lands.
 */
#include "views/browsing_state.h"
#include "views/collection/collection_status_bar.h"
#include "views/main_window.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/metadata_refresher.h"
#include "app/commands/vorla_commands.h"
#include "models/model_context.h"
#include "models/record.h"
#include "views/collection/collection_browser.h"
#include "views/collection/collection_filter.h"
#include "views/collection/collection_model.h"
#include "views/collection/collection_table_view.h"
#include "views/inspector/inspector_view.h"
#include "views/inspector/record_detail_view.h"
#include "views/editor/record_editor_sheet.h"
#include "views/add_record/add_record_sheet.h"
#include "views/collection/search_empty_view.h"
#include "views/settings/settings_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QScrollBar>
#include <QSplitter>
#include <QAbstractScrollArea>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "isolated_settings.h"
#include "support/reference_order.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

using namespace vorla;

namespace {

class MainWindowTest : public testing::Test
{
protected:
    // Declared first, so it is constructed before every other member and destroyed after all of
    // them, including the window.
    vorla::test::IsolatedSettings isolatedSettings;

    // Makes a record dated daysAgo days before now in UTC and hands ownership to the context. A
    // larger daysAgo means an older record: add("B", "Zed", 2) is older than add("A", "Abe", 1),
    // and the newest-first tests rely on that.
    Record *add(const QString &title, const QString &artist, int daysAgo = 0)
    {
        auto record = std::make_unique<Record>();
        record->setTitle(title);
        record->setArtist(artist);
        record->setBarcode(QStringLiteral("123"));
        record->setDateAdded(QDateTime::currentDateTimeUtc().addDays(-daysAgo));
        // Returns the pointer that insert gives back, so tests can read the record's id or edit it
        // later.
        return context.insert(std::move(record));
    }
    MainWindow &window()
    {
        // Built lazily, so a test can insert records first or skip the window entirely.
        if (!m_window)
            m_window = std::make_unique<MainWindow>(&context, &appState, &refresher);
        return *m_window;
    }
    // One pass over pending events, so that signals queued by a state change reach the collection
    // views before a check.
    void settle() { QCoreApplication::processEvents(); }
    // What the inspector shows: the detail view's title, the count of several, or the
    // collection's heading.
    QString inspectorHeadline()
    {
        // The cast assumes inspectorView() is an InspectorView. Only the page currently shown is
        // searched.
        auto *inspector = static_cast<InspectorView *>(window().inspectorView());
        QWidget *page = inspector->currentWidget();
        // The names are tried in this order, and the first label found wins. If the page has none
        // of them, the result is an empty string.
        for (const char *name : { "title", "selectionCount", "statsHeading" }) {
            if (auto *label = page->findChild<QLabel *>(QString::fromLatin1(name)))
                return label->text();
        }
        return {};
    }

    ModelContext context;
    AppState appState;
    QList<QString> looked;
    // The factory hands out a lookup that ignores every argument and returns nullopt, so a refresh
    // run ends with no new data and no network use.
    MetadataRefresher refresher { [this] {
        return [this](std::optional<qint64>, std::optional<QString>, QString barcode,
                   std::stop_token) -> std::optional<RecordDraft> {
            Q_UNUSED(barcode);
            return std::nullopt;
        };
    } };

private:
    // Declared last, so it is destroyed first, while the context, app state and refresher it
    // points to still exist.
    std::unique_ptr<MainWindow> m_window;
};

} // namespace

TEST_F(MainWindowTest, HasTheWindowsPartsAndTitle)
{
    MainWindow &w = window();
    w.show();
    // The default size, checked once the window is shown, with no saved geometry to restore.
    EXPECT_EQ(w.size(), QSize(1200, 780));
    EXPECT_EQ(w.objectName(), QStringLiteral("main"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("All Records"));
    ASSERT_NE(w.sidebarView(), nullptr);
    ASSERT_NE(w.inspectorView(), nullptr);
    ASSERT_NE(w.statusBarView(), nullptr);
    EXPECT_TRUE(w.sidebarView()->isVisible());
    EXPECT_TRUE(w.inspectorView()->isVisible());
    EXPECT_TRUE(w.statusBarView()->isVisible());
    EXPECT_GE(w.sidebarView()->width(), 190);
    EXPECT_LE(w.sidebarView()->width(), 300);
    EXPECT_GE(w.inspectorView()->width(), 300);
    EXPECT_LE(w.inspectorView()->width(), 520);
    EXPECT_EQ(w.searchField()->placeholderText(), QStringLiteral("Artist, title, label, cat#…"));

    QStringList menus;
    // Strips mnemonic markers, so "&File" compares as "File".
    for (QAction *menu : w.menuBar()->actions())
        menus.append(menu->text().remove(u'&'));
    EXPECT_EQ(menus, (QStringList { u"File"_s, u"Edit"_s, u"View"_s, u"Help"_s }));

    // The title follows the sidebar: the decade 1970 gives "1970s".
    w.browsingState()->setSidebar(SidebarItem::ofDecade(1970));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("1970s"));
}

TEST_F(MainWindowTest, EveryAddAndImportCommandIsInTheFileMenu)
{
    MainWindow &w = window();
    // The streamed action text names whichever action fails.
    for (QAction *action : { w.commands()->scanBarcode, w.commands()->searchOnline,
             w.commands()->addManually, w.commands()->importList, w.commands()->importPhotos })
        EXPECT_TRUE(action->isVisible()) << action->text().toStdString();
}

TEST_F(MainWindowTest, CollectionAreaFollowsTheRules)
{
    MainWindow &w = window();
    // An empty store shows the empty view even with a search text.
    w.browsingState()->setSearchText(QStringLiteral("zzz"));
    settle();
    // No records at all picks the empty page, ahead of any search-empty page.
    EXPECT_EQ(w.collectionPage(), MainWindow::CollectionPage::empty);

    add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"));
    settle();
    // With one record and no match, the page turns search-empty, its title quotes the text, and
    // the status bar counts only visible records.
    EXPECT_EQ(w.collectionPage(), MainWindow::CollectionPage::searchEmpty);
    EXPECT_EQ(w.searchEmptyView()->titleText(), QStringLiteral("No Results for “zzz”"));
    EXPECT_EQ(
        static_cast<CollectionStatusBar *>(w.statusBarView())->text(), QStringLiteral("0 records"));

    // Typing goes into the field, and the text is passed on untouched, whitespace and tab
    // included. The record still matches, so surrounding whitespace does not stop a match.
    w.searchField()->setText(QStringLiteral("  harbor\t"));
    settle();
    EXPECT_EQ(w.browsingState()->searchText(), QStringLiteral("  harbor\t"));
    EXPECT_EQ(w.collectionPage(), MainWindow::CollectionPage::grid);
    EXPECT_EQ(w.browsingState()->visibleRecords().size(), 1);
    EXPECT_EQ(
        static_cast<CollectionStatusBar *>(w.statusBarView())->text(), QStringLiteral("1 record"));

    w.setViewMode(ViewMode::list);
    settle();
    EXPECT_EQ(w.collectionPage(), MainWindow::CollectionPage::table);
    // List mode maps to the table page and is stored under the viewMode key as "list".
    EXPECT_EQ(QSettings().value(QStringLiteral("viewMode")).toString(), QStringLiteral("list"));
    w.browsingState()->setSearchText(QStringLiteral("nothing like it"));
    settle();
    // A search with no match swaps out the table as well as the grid.
    EXPECT_EQ(w.collectionPage(), MainWindow::CollectionPage::searchEmpty);
}

TEST_F(MainWindowTest, ViewAndSortControlsWriteTheSettings)
{
    MainWindow &w = window();
    // Counts sortChanged, to show that each sort action emits once and switching the view emits
    // none.
    QSignalSpy sorted(w.browsingState(), &BrowsingState::sortChanged);
    QToolBar *bar = w.findChild<QToolBar *>();
    ASSERT_NE(bar, nullptr);
    auto *list = w.findChild<QAction *>(u"viewList"_s);
    auto *year = w.findChild<QAction *>(u"sortBy.year"_s);
    auto *descending = w.findChild<QAction *>(u"sortDescending"_s);
    ASSERT_TRUE(list && year && descending);
    list->trigger();
    EXPECT_EQ(w.viewMode(), ViewMode::list);
    year->trigger();
    descending->trigger();
    EXPECT_EQ(w.browsingState()->sortKey(), SortKey::year);
    EXPECT_FALSE(w.browsingState()->sortAscending());
    // The key and the direction each emitted one signal: two triggers, two signals.
    EXPECT_EQ(sorted.count(), 2);
    // A change made elsewhere (another window, the table header) shows in the menus.
    AppSettings::shared().setSortKey(SortKey::title);
    auto *title = w.findChild<QAction *>(u"sortBy.title"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isChecked());
}

// A screen reader toggles the toolbar's view buttons rather than pressing them.
TEST_F(MainWindowTest, TogglingAViewButtonSwitchesTheView)
{
    MainWindow &w = window();
    QToolBar *bar = w.findChild<QToolBar *>();
    ASSERT_NE(bar, nullptr);
    // Finds a toolbar button by its accessible name, since that is the name a screen reader uses.
    // Returns null if none matches.
    const auto button = [bar](const QString &name) -> QToolButton * {
        for (auto *button : bar->findChildren<QToolButton *>()) {
            if (button->accessibleName() == name)
                return button;
        }
        return nullptr;
    };
    QToolButton *grid = button(u"Grid"_s);
    QToolButton *list = button(u"List"_s);
    ASSERT_TRUE(grid && list);
    // Acts through the accessibility action interface rather than clicking. A failed ASSERT in
    // this lambda ends only the lambda, not the test.
    const auto toggle = [](QToolButton *button) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle(list);
    EXPECT_EQ(w.viewMode(), ViewMode::list);
    EXPECT_TRUE(list->isChecked());
    EXPECT_FALSE(grid->isChecked());
    // Toggling the checked one off leaves it as it was: one view always shows.
    toggle(list);
    EXPECT_EQ(w.viewMode(), ViewMode::list);
    EXPECT_TRUE(list->isChecked());
    toggle(grid);
    EXPECT_EQ(w.viewMode(), ViewMode::grid);
    EXPECT_TRUE(grid->isChecked());
}

TEST_F(MainWindowTest, SortsVisibleRecordsByTheChosenKey)
{
    // Zed is two days old and Abe one day old, so Abe is the newer record.
    add(QStringLiteral("B"), QStringLiteral("Zed"), 2);
    add(QStringLiteral("A"), QStringLiteral("Abe"), 1);
    MainWindow &w = window();
    settle();
    ASSERT_EQ(w.browsingState()->visibleRecords().size(), 2);
    EXPECT_EQ(w.browsingState()->visibleRecords().first()->artist(), QStringLiteral("Abe"));
    // The reference newest-first order agrees with the default shown order.
    EXPECT_EQ(
        newestFirst(context.records()).first()->artist(), QStringLiteral("Abe")); // newest first
    // Ascending date added puts the oldest record, Zed, first.
    w.browsingState()->setSort(SortKey::dateAdded, true);
    settle();
    EXPECT_EQ(w.browsingState()->visibleRecords().first()->artist(), QStringLiteral("Zed"));
}

TEST_F(MainWindowTest, InspectorFollowsTheSelection)
{
    Record *a = add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"));
    Record *b = add(QStringLiteral("Glasshouse"), QStringLiteral("Juniper"));
    MainWindow &w = window();
    w.show();
    // One record shows its title, two show a count, and none shows the collection heading.
    w.browsingState()->setSelection({ a->id() });
    EXPECT_EQ(inspectorHeadline(), QStringLiteral("Harbor Lights"));
    w.browsingState()->setSelection({ a->id(), b->id() });
    EXPECT_EQ(inspectorHeadline(), QStringLiteral("2 records selected"));
    w.browsingState()->setSelection({});
    EXPECT_EQ(inspectorHeadline(), QStringLiteral("Your Collection"));

    // A selected record that is deleted simply drops out.
    w.browsingState()->setSelection({ a->id(), b->id() });
    // Removes b from the store while it is still selected.
    context.remove(b->id());
    settle();
    // After the removal the selection has shrunk to a alone, so the inspector goes back to a
    // single title.
    EXPECT_EQ(w.browsingState()->selectedRecords().size(), 1);
    EXPECT_EQ(inspectorHeadline(), QStringLiteral("Harbor Lights"));

    auto *toggle = w.findChild<QAction *>(u"toggleInspector"_s);
    ASSERT_NE(toggle, nullptr);
    // The toggle action hides the inspector and clears the showInspector flag together.
    toggle->trigger();
    EXPECT_FALSE(w.showInspector());
    EXPECT_FALSE(w.inspectorView()->isVisible());
}

TEST_F(MainWindowTest, RecordActionsOnlyChangeStateOrQueueWork)
{
    Record *a = add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"));
    MainWindow &w = window();
    RecordActions actions = w.recordActions();
    // Edit opens a window-modal sheet bound to the record's id.
    actions.edit(a->id());
    ASSERT_NE(w.editorSheet(), nullptr);
    EXPECT_EQ(w.editorSheet()->recordID(), a->id());
    EXPECT_EQ(w.editorSheet()->windowModality(), Qt::WindowModal);
    // One sheet at a time.
    RecordEditorSheet *sheet = w.editorSheet();
    actions.edit(a->id());
    // A second edit while a sheet is open returns the same sheet instead of stacking another.
    EXPECT_EQ(w.editorSheet(), sheet);
    sheet->reject();
    // Rejecting the sheet leaves the record untouched.
    EXPECT_EQ(a->title(), QStringLiteral("Harbor Lights"));
    actions.deleteRecords({ a->id() });
    // Delete only stages the ids for confirmation, so the store still holds the record.
    EXPECT_EQ(w.browsingState()->pendingDelete(), QList<QUuid> { a->id() });
    EXPECT_EQ(context.records().size(), 1);
    // One real id and one unknown one. The run's total is 1, so the unknown id is dropped before
    // work is queued.
    actions.refresh({ a->id(), QUuid::createUuid() });
    EXPECT_TRUE(refresher.isRunning());
    EXPECT_EQ(refresher.total(), 1);
    // Waits up to five seconds for the run to end, so it does not outlive the fixture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRunning(); }, 5000));
}

TEST_F(MainWindowTest, StagedActionsSelectAndList)
{
    MainWindow &w = window();
    w.applyDebugAction(QStringLiteral("select"));
    // Select picks nothing from an empty store.
    EXPECT_TRUE(w.browsingState()->selection().isEmpty()); // empty store

    add(QStringLiteral("Old"), QStringLiteral("A"), 5);
    Record *newest = add(QStringLiteral("New"), QStringLiteral("B"), 0);
    w.applyDebugAction(QStringLiteral("select"));
    // Select picks the newest record: New, added today, rather than Old, five days back.
    EXPECT_EQ(w.browsingState()->selection(), QSet<QUuid> { newest->id() });

    w.applyDebugAction(QStringLiteral("List"));
    // "List" does not match "list", so the view mode stays grid.
    EXPECT_EQ(w.viewMode(), ViewMode::grid);
    w.applyDebugAction(QStringLiteral("list"));
    EXPECT_EQ(w.viewMode(), ViewMode::list);
    w.applyDebugAction(std::nullopt);
    // A nullopt action changes nothing.
    EXPECT_EQ(w.browsingState()->selection(), QSet<QUuid> { newest->id() });
}

TEST_F(MainWindowTest, PlacedViewsReplaceTheBrowsersViews)
{
    add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"));
    MainWindow &w = window();
    w.show();
    // Created without a parent and handed to the window, which lays each one out in place of the
    // browser's own view.
    auto *grid = new QWidget;
    auto *table = new QWidget;
    auto *sidebar = new QWidget;
    auto *status = new QWidget;
    w.setGridView(grid);
    w.setTableView(table);
    w.setSidebarView(sidebar);
    w.setStatusBarView(status);
    settle();
    EXPECT_EQ(w.gridView(), grid);
    EXPECT_TRUE(grid->isVisible());
    // In grid mode only the grid view shows. After switching to list below, only the table does.
    EXPECT_FALSE(table->isVisible());
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_TRUE(status->isVisible());
    EXPECT_GE(sidebar->width(), 190);
    w.setViewMode(ViewMode::list);
    settle();
    EXPECT_TRUE(table->isVisible());
    EXPECT_FALSE(grid->isVisible());
}

TEST_F(MainWindowTest, TypingOnShowsWhatAFreshSearchShows)
{
    Record *harbor = add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"), 1);
    add(QStringLiteral("Harvest"), QStringLiteral("Neil"), 40);
    Record *glass = add(QStringLiteral("Glasshouse"), QStringLiteral("Juniper"), 2);
    add(QStringLiteral("Ha ha"), QStringLiteral("Kestrel"), 3);
    MainWindow &w = window();
    // The titles the window shows now, in order.
    const auto titles = [&w] {
        QStringList list;
        for (const Record *record : w.browsingState()->visibleRecords())
            list.append(record->title());
        return list;
    };
    // The same result computed from scratch with filterRecords and the reference display order,
    // using the current search, sidebar and sort. Incremental updates must match it after every
    // step.
    const auto fresh = [&w, this] {
        QStringList list;
        const QList<Record *> kept
            = filterRecords(context.records(), w.browsingState()->searchText(),
                w.browsingState()->sidebar(), QDateTime::currentDateTimeUtc());
        for (const Record *record : reference::displayOrder(
                 kept, w.browsingState()->sortKey(), w.browsingState()->sortAscending()))
            list.append(record->title());
        return list;
    };
    // Sets the search text, lets the update run, and compares. The streamed message names the text
    // on failure.
    const auto type = [&](const QString &text) {
        w.browsingState()->setSearchText(text);
        settle();
        EXPECT_EQ(titles(), fresh()) << text.toStdString();
    };

    // Narrows letter by letter, widens again and changes case, so each incremental path is checked
    // against a fresh result.
    type(QStringLiteral("h"));
    type(QStringLiteral("ha"));
    type(QStringLiteral("har"));
    type(QStringLiteral("harb"));
    type(QStringLiteral("har"));
    type(QStringLiteral("HAR"));
    // Edits while the text stays: a renamed record leaves the result, another joins it.
    harbor->setTitle(QStringLiteral("Lights"));
    harbor->setArtist(QStringLiteral("Quill"));
    glass->setTitle(QStringLiteral("Harmony"));
    settle();
    EXPECT_EQ(titles(), fresh());
    EXPECT_TRUE(titles().contains(QStringLiteral("Harmony")));
    type(QStringLiteral("harv"));
    // Switches the sidebar while the text is kept, so the filter is re-applied under the new
    // sidebar.
    w.browsingState()->setSidebar(SidebarItem::recent());
    settle();
    EXPECT_EQ(titles(), fresh());
    type(QStringLiteral("h"));
    w.browsingState()->setSort(SortKey::title, false);
    settle();
    EXPECT_EQ(titles(), fresh());
    type(QStringLiteral("ha"));
    // At "ha", under recent and title descending, Harvest (added 40 days ago) is absent. "Harmony"
    // sorts above "Ha ha" because 'r' comes after a space.
    EXPECT_EQ(titles(), (QStringList { u"Harmony"_s, u"Ha ha"_s }));
}

TEST_F(MainWindowTest, DoubleClickEditAndSettingsOpenTheirWindows)
{
    Record *a = add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"));
    MainWindow &w = window();
    w.show();
    w.setViewMode(ViewMode::list);
    settle();
    auto *table = qobject_cast<CollectionTableView *>(w.tableView());
    ASSERT_NE(table, nullptr);
    // Sized so that row 0 is laid out before its rectangle is read.
    table->resize(800, 400);
    const QRect row = table->visualRect(table->model()->index(0, 1));
    // Click first to select the row, then double-click the same point to open the editor.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_NE(w.editorSheet(), nullptr);
    EXPECT_EQ(w.editorSheet()->recordID(), a->id());
    EXPECT_TRUE(w.editorSheet()->isVisible());
    w.editorSheet()->reject();
    settle();

    QAction *settings = w.findChild<QAction *>(QStringLiteral("editSettings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->text(), QStringLiteral("Settings…"));
    settings->trigger();
    SettingsWindow *first = w.settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // Settings opens as a non-modal window.
    EXPECT_FALSE(first->isModal());
    first->close();
    settings->trigger();
    // Closing Settings keeps the object: triggering the action again shows the same window.
    EXPECT_EQ(w.settingsWindow(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(MainWindowTest, InspectorsEditButtonOpensTheEditor)
{
    Record *a = add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"));
    MainWindow &w = window();
    w.show();
    w.browsingState()->setSelection({ a->id() });
    auto *inspector = static_cast<InspectorView *>(w.inspectorView());
    ASSERT_NE(inspector->detailView(), nullptr);
    // The edit button inside the detail view goes through the same path as the editor action.
    inspector->detailView()->findChild<QPushButton *>(QStringLiteral("editButton"))->click();
    ASSERT_NE(w.editorSheet(), nullptr);
    EXPECT_EQ(w.editorSheet()->recordID(), a->id());
}

TEST_F(MainWindowTest, EditMenuDeletesTheVisibleSelection)
{
    Record *shown = add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"));
    Record *hidden = add(QStringLiteral("Glasshouse"), QStringLiteral("Juniper"));
    MainWindow &w = window();
    auto *remove = w.findChild<QAction *>(QStringLiteral("editDelete"));
    ASSERT_NE(remove, nullptr);
    settle();
    // With nothing selected, Delete starts out disabled.
    EXPECT_FALSE(remove->isEnabled());

    w.browsingState()->setSearchText(QStringLiteral("harbor"));
    // The selection includes Glasshouse, which the "harbor" search hides.
    w.browsingState()->setSelection({ shown->id(), hidden->id() });
    settle();
    ASSERT_TRUE(remove->isEnabled());
    remove->trigger();
    // Only what is shown, and only as far as the confirmation.
    EXPECT_EQ(w.browsingState()->pendingDelete(), QList<QUuid> { shown->id() });
    EXPECT_EQ(context.records().size(), 2);
}

TEST_F(MainWindowTest, SizePlaceAndColumnsComeBackNextRun)
{
    add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"));
    QList<int> columns;
    {
        // Scoped, so this window is closed and destroyed before the next one is built and reads
        // what it saved.
        MainWindow first(&context, &appState, &refresher);
        first.resize(1000, 700);
        first.show();
        settle();
        auto *splitter = first.findChild<QSplitter *>();
        ASSERT_NE(splitter, nullptr);
        QList<int> sizes = splitter->sizes();
        // Moves 40 pixels from the second splitter pane into the first.
        sizes[0] += 40;
        sizes[1] -= 40;
        splitter->setSizes(sizes);
        // Read back after setSizes, since the splitter may adjust the requested sizes. What it
        // actually applied is what must come back.
        columns = splitter->sizes();
        first.close();
    }
    MainWindow next(&context, &appState, &refresher);
    next.show();
    settle();
    // The next window restores the size and the pane sizes of the one before, not the 1200 by 780
    // default.
    EXPECT_EQ(next.size(), QSize(1000, 700));
    EXPECT_EQ(next.findChild<QSplitter *>()->sizes(), columns);
}

TEST_F(MainWindowTest, ANewFilterOrSortShowsTheTop)
{
    // Sixty records, so the grid has something to scroll (asserted below).
    for (int i = 0; i < 60; ++i)
        add(QStringLiteral("Record %1").arg(i), QStringLiteral("Artist %1").arg(i), i);
    MainWindow &w = window();
    w.resize(1000, 600);
    w.show();
    settle();
    auto *grid = static_cast<QAbstractScrollArea *>(w.gridView());
    QScrollBar *bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Scrolls to the bottom, applies the change, lets it settle, and returns where the scroll bar
    // ended up.
    const auto scrolledAfter = [&](const std::function<void()> &change) {
        bar->setValue(bar->maximum());
        change();
        settle();
        return bar->value();
    };
    // A new sidebar, search or sort each jump back to the top, position 0.
    EXPECT_EQ(scrolledAfter([&] { w.browsingState()->setSidebar(SidebarItem::recent()); }), 0);
    EXPECT_EQ(scrolledAfter([&] { w.browsingState()->setSearchText(QStringLiteral("record")); }), 0);
    EXPECT_EQ(scrolledAfter([&] { w.browsingState()->setSort(SortKey::title, false); }), 0);
    // An edit keeps the place.
    EXPECT_EQ(scrolledAfter([&] { context.records().first()->setRating(4); }), bar->maximum());
}

TEST_F(MainWindowTest, RefreshProgressTextIsNotCutWhileThereIsRoom)
{
    Record *a = add(QStringLiteral("Harbor Lights"), QStringLiteral("Marta Quill"));
    MainWindow &w = window();
    w.resize(1200, 700);
    w.show();
    settle();
    w.recordActions().refresh({ a->id() });
    ASSERT_TRUE(refresher.isRunning());
    // Forces the status bar's layout now, so the label's width is final before it is compared.
    w.statusBarView()->layout()->activate();
    auto *text = w.statusBarView()->findChild<QLabel *>(u"progressText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisibleTo(w.statusBarView()));
    // At 1200 wide the label is at least as wide as its size hint, so the progress text is not cut
    // short.
    EXPECT_GE(text->width(), text->sizeHint().width()) << text->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRunning(); }, 5000));
}

TEST_F(MainWindowTest, ARecordAddedThroughTheSheetStaysShownSelectedAndInView)
{
    for (int i = 0; i < 60; ++i)
        add(QStringLiteral("Record %1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("Artist"), i + 1);
    MainWindow &w = window();
    w.resize(1000, 600);
    w.show();
    w.browsingState()->setSort(SortKey::title, true);
    settle();
    auto *grid = qobject_cast<QAbstractItemView *>(w.gridView());
    ASSERT_NE(grid, nullptr);
    // Waits until the grid is laid out tall enough to scroll, then checks that it starts at the
    // top.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->verticalScrollBar()->maximum() > 0; }, 5000));
    ASSERT_EQ(grid->verticalScrollBar()->value(), 0);

    w.applyDebugAction(QStringLiteral("manual"));
    auto *sheet = w.findChild<AddRecordSheet *>();
    ASSERT_NE(sheet, nullptr);
    RecordDraft draft;
    // "Zz" sorts after every "Record" title, so the new record lands on row 60, the 61st and last.
    draft.title = QStringLiteral("Zz, sorted last");
    sheet->state()->setDraft(draft);
    sheet->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    ASSERT_EQ(w.browsingState()->selection().size(), 1);
    const QUuid id = *w.browsingState()->selection().begin();
    CollectionModel *model = w.browser()->model();
    // Waits until the model holds the new row, then lets the view follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowOf(id) >= 0; }, 5000));
    settle();
    const int row = model->rowOf(id);
    EXPECT_EQ(row, 60);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(row));
    // The new last row is selected and scrolled into the viewport.
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(model->index(row, 0))));

    // A search typed next resets the rows again; the ring stays on the record.
    w.browsingState()->setSearchText(QStringLiteral("Zz"));
    // Filtered down to the one match, the new record is row 0 and stays selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 1; }, 5000));
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(0));
    w.browsingState()->setSearchText(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 61; }, 5000));
    // Cleared again to all 61 rows, the selection follows the record to its new row, and only that
    // row is selected.
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(model->rowOf(id)));
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
}

TEST_F(MainWindowTest, StagedManualAddSelectsTheNewRecord)
{
    MainWindow &w = window();
    w.show();
    w.applyDebugAction(QStringLiteral("manual"));
    // The debug action goes through the app state's add mode, which opens the sheet.
    EXPECT_EQ(appState.addMode(), AddMode::manual);
    auto *sheet = w.findChild<AddRecordSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->state()->mode(), AddMode::manual);
    RecordDraft draft;
    draft.title = QStringLiteral("Added by hand");
    sheet->state()->setDraft(draft);
    sheet->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    settle();
    ASSERT_EQ(w.browsingState()->selection().size(), 1);
    EXPECT_EQ(context.record(*w.browsingState()->selection().begin())->title(), QStringLiteral("Added by hand"));
    // Adding from the sheet selects the new record and clears the add mode.
    EXPECT_EQ(appState.addMode(), std::nullopt);

    // The word is compared exactly.
    w.applyDebugAction(QStringLiteral("Scan"));
    EXPECT_EQ(appState.addMode(), std::nullopt);

    // A token problem in the sheet leads to the settings window.
    appState.setAddMode(AddMode::search);
    settle();
    auto *search = w.findChild<AddRecordSheet *>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->state()->mode(), AddMode::search);
    // Emitted directly, standing in for the sheet's own button.
    emit search->openSettingsRequested();
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Settings is found among the top-level widgets by its qualified class name and must be
    // visible.
    EXPECT_TRUE(std::any_of(windows.begin(), windows.end(), [](QWidget *window) {
        return window->inherits("vorla::SettingsWindow") && window->isVisible();
    }));
    search->reject();
}
