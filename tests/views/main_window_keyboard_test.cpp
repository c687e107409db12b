// The main window from the keyboard: the Add Record button's menu, and where the focus goes
// after adding, deleting, a View menu change and stopping a refresh.
#include "views/main_window.h"

#include "views/add_record/add_record_sheet.h"
#include "views/browsing_state.h"
#include "views/collection/collection_browser.h"
#include "views/collection/collection_model.h"
#include "views/collection/collection_status_bar.h"
#include "views/inspector/gated_lookup.h"
#include "views/inspector/inspector_view.h"
#include "views/inspector/record_detail_view.h"
#include "views/menu_probe.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/metadata_refresher.h"
#include "models/model_context.h"
#include "models/record.h"

#include "isolated_settings.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace vorla;
using namespace vorla::test;

namespace {

// Five records titled "Record 0" to "Record 4", all with barcode "123" so that each can be
// refreshed. Sorting by title ascending makes the row order follow the numbers. The window is
// built only when first asked for.
class MainWindowKeyboardTest : public testing::Test
{
protected:
    MainWindowKeyboardTest()
    {
        for (int i = 0; i < 5; ++i) {
            auto record = std::make_unique<Record>();
            record->setTitle(u"Record %1"_s.arg(i));
            record->setBarcode(u"123"_s);
            context.insert(std::move(record));
        }
        // Settings are isolated by the member above, so these sort choices last only for this
        // test.
        AppSettings::shared().setSortKey(SortKey::title);
        AppSettings::shared().setSortAscending(true);
    }
    // Built on first use and kept; it waits for activation, because focus checks need the active
    // window.
    MainWindow &window()
    {
        if (!m_window) {
            m_window = std::make_unique<MainWindow>(&context, &appState, &refresher);
            m_window->resize(1100, 700);
            m_window->show();
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        }
        return *m_window;
    }
    QAbstractItemView *grid() { return qobject_cast<QAbstractItemView *>(window().gridView()); }
    QAbstractItemView *table() { return qobject_cast<QAbstractItemView *>(window().tableView()); }
    CollectionModel *model() { return window().browser()->model(); }
    // Linear search by title; a title no record has gives a null QUuid.
    QUuid idOf(const QString &title)
    {
        for (Record *record : context.records()) {
            if (record->title() == title)
                return record->id();
        }
        return {};
    }
    // Maps the view's current row to a record ID through the collection model, then to its title;
    // no current index gives an empty string.
    QString currentTitle(QAbstractItemView *view)
    {
        const QModelIndex current = view->currentIndex();
        return current.isValid() ? context.record(model()->idAt(current.row()))->title()
                                 : QString();
    }
    // The window active again once a menu or a dialog has gone, as the window manager makes
    // it (the offscreen platform may leave a closed popup active).
    void reactivate()
    {
        // A popup's activation may come in after it has closed.
        for (int round = 0; round < 5; ++round) {
            QTest::qWait(20);
            if (QApplication::activeWindow() == &window())
                return;
            window().activateWindow();
            (void)QTest::qWaitForWindowActive(&window());
        }
        FAIL() << "the window does not become active again";
    }
    // Waits for the window to have the keyboard in `view` on the record titled `title`.
    bool focusLandsOn(QAbstractItemView *view, const QString &title)
    {
        // Reactivates first, so focusWidget speaks for this window rather than for a popup or
        // dialog that just closed.
        reactivate();
        return QTest::qWaitFor(
            [&] { return QApplication::focusWidget() == view && currentTitle(view) == title; },
            5000);
    }
    // Answers the delete confirmation with its Delete button, pressed with Space.
    void confirmDelete()
    {
        // Waits for the modal confirmation, then picks its button by the text "Delete" and presses
        // Space on it, as a keyboard user would.
        QMessageBox *box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                return box && box->isVisible();
            },
            5000));
        QAbstractButton *remove = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == u"Delete"_s)
                remove = button;
        }
        ASSERT_NE(remove, nullptr);
        QTest::keyClick(remove, Qt::Key_Space);
    }

    vorla::test::IsolatedSettings isolatedSettings;
    ModelContext context;
    AppState appState;
    GatedLookup lookup;
    MetadataRefresher refresher { lookup.factory() };

private:
    std::unique_ptr<MainWindow> m_window;
};

} // namespace

// Alt+Down, F4 and Shift+F10 each open the same six-item menu ("---" marks the separator), the
// Menu key does too, and opening it starts no add mode. Choosing Enter Manually with the keyboard
// sets manual mode and shows the sheet; rejecting the sheet clears the mode.
TEST_F(MainWindowKeyboardTest, TheAddRecordMenuOpensFromTheKeyboard)
{
    auto *button = window().findChild<QToolButton *>(u"addRecordButton"_s);
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    const QStringList items { u"Scan Barcode"_s, u"Search"_s, u"Enter Manually"_s, u"---"_s,
        u"Import List of Records…"_s, u"Import Photos of Records…"_s };
    for (const auto &[key, modifiers] :
        { std::pair { Qt::Key_Down, Qt::AltModifier }, std::pair { Qt::Key_F4, Qt::NoModifier },
            std::pair { Qt::Key_F10, Qt::ShiftModifier } }) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        EXPECT_EQ(menuOpenedBy([&] { QTest::keyClick(button, key, modifiers); }), items);
        EXPECT_EQ(appState.addMode(), std::nullopt);
        reactivate();
        EXPECT_EQ(QApplication::focusWidget(), button);
    }
    EXPECT_EQ(menuOpenedBy([button] { pressMenuKey(button); }), items);
    reactivate();

    // An item chosen with the keyboard.
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions()) {
            if (action->text() == u"Enter Manually"_s)
                menu->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The zero-delay timer queued above runs once this key press has opened the popup; it makes
    // Enter Manually active and presses Return in the menu.
    QTest::keyClick(button, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState.addMode() == AddMode::manual; }, 5000));
    auto *sheet = window().findChild<AddRecordSheet *>();
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState.addMode() == std::nullopt; }, 5000));

    // Return does what a click does: scan.
    qputenv("VORLA_NO_CAMERA", "1");
    // With the camera turned off through the environment, Return on the button starts scan mode
    // just as a click does; any sheet that opens is rejected, and the variable is removed
    // afterwards.
    reactivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button; }, 5000));
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(appState.addMode(), AddMode::scan);
    if (auto *scan = window().findChild<AddRecordSheet *>())
        scan->reject();
    qunsetenv("VORLA_NO_CAMERA");
}

// Unlike the Add Record button, Space and Return open this menu as well; each of the five keys
// must list "Artist" and leave the focus on the button.
TEST_F(MainWindowKeyboardTest, TheSortMenuOpensFromTheKeyboard)
{
    auto *button = window().findChild<QToolButton *>(u"sortButton"_s);
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    for (const auto &[key, modifiers] :
        { std::pair { Qt::Key_Space, Qt::NoModifier }, std::pair { Qt::Key_Return, Qt::NoModifier },
            std::pair { Qt::Key_Down, Qt::AltModifier }, std::pair { Qt::Key_F4, Qt::NoModifier },
            std::pair { Qt::Key_F10, Qt::ShiftModifier } }) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        const QStringList items = menuOpenedBy([&] { QTest::keyClick(button, key, modifiers); });
        EXPECT_TRUE(items.contains(u"Artist"_s)) << items.join(u", "_s).toStdString();
        reactivate();
        EXPECT_EQ(QApplication::focusWidget(), button);
    }
}

// In each view mode, a record is added through the sheet with Return. Once the sheet is gone, the
// focus must be on the view with the new record current, and the selection must be exactly that
// record. Titles differ per mode, so idOf finds the right record.
TEST_F(MainWindowKeyboardTest, AddToCollectionLeavesTheKeyboardOnTheNewRecord)
{
    for (const ViewMode mode : { ViewMode::grid, ViewMode::list }) {
        SCOPED_TRACE(int(mode));
        window().setViewMode(mode);
        QAbstractItemView *view = mode == ViewMode::grid ? grid() : table();
        view->setFocus(Qt::TabFocusReason);
        const QString title = u"Record %1 new"_s.arg(int(mode));

        appState.setAddMode(AddMode::manual);
        // QPointer turns null if the sheet is deleted, so the wait below covers a sheet that is
        // deleted as well as one that is only hidden.
        QPointer<AddRecordSheet> sheet = window().findChild<AddRecordSheet *>();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
        // The title field has the focus; Return is "Add to Collection".
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return QApplication::focusWidget()
                    && QApplication::focusWidget()->objectName() == u"titleField"_s;
            },
            5000));
        QTest::keyClicks(QApplication::focusWidget(), title);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 5000));

        EXPECT_TRUE(focusLandsOn(view, title))
            << "focus "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none")
            << ", current " << currentTitle(view).toStdString();
        EXPECT_EQ(window().browsingState()->selection(), QSet<QUuid> { idOf(title) });
    }
}

// The cases share one window and one data set, so each starts from the rows the previous case
// left. Deleting Record 2 gives Record 3, the next row. Deleting Record 4, the last row, gives
// Record 3, the row before. Deleting Records 0 and 1 leaves Record 3 as the only choice.
TEST_F(MainWindowKeyboardTest, AfterADeleteTheKeyboardIsOnTheNeighbour)
{
    const struct
    {
        const char *name;
        ViewMode mode;
        QStringList selected;
        bool fromInspector;
        const char *neighbour;
    } cases[] = {
        // Rows left: 0 1 2 3 4, then 0 1 3 4, then 0 1 3, then 3.
        { "Delete key in the grid", ViewMode::grid, { u"Record 2"_s }, false, "Record 3" },
        { "the inspector's delete, last row", ViewMode::list, { u"Record 4"_s }, true, "Record 3" },
        { "two from the table", ViewMode::list, { u"Record 0"_s, u"Record 1"_s }, false,
            "Record 3" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window().setViewMode(c.mode);
        QAbstractItemView *view = c.mode == ViewMode::grid ? grid() : table();
        QSet<QUuid> ids;
        for (const QString &title : c.selected)
            ids.insert(idOf(title));
        window().browsingState()->setSelection(ids);
        reactivate();
        // Tabbed into from the search field.
        window().searchField()->setFocus(Qt::TabFocusReason);
        view->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(currentTitle(view), c.selected.first());
        if (c.fromInspector) {
            // The inspector is taken as an InspectorView; its detail view must exist because a
            // record is selected.
            auto *inspector = static_cast<InspectorView *>(window().inspectorView());
            ASSERT_NE(inspector->detailView(), nullptr);
            auto *remove = inspector->detailView()->findChild<QPushButton *>(u"deleteButton"_s);
            remove->setFocus(Qt::TabFocusReason);
            QTest::keyClick(remove, Qt::Key_Space);
        } else {
            QTest::keyClick(view, Qt::Key_Delete);
        }
        confirmDelete();
        EXPECT_TRUE(focusLandsOn(view, QString::fromUtf8(c.neighbour)))
            << "current " << currentTitle(view).toStdString();
        // The neighbour has the keyboard, not the selection.
        EXPECT_TRUE(window().browsingState()->selection().isEmpty());
    }
}

// Each View menu action chosen from the keyboard must leave the focus on the collection view then
// shown, with Record 3 still current. toggleInspector keeps the previous mode, hence list after
// viewList and grid after viewGrid.
TEST_F(MainWindowKeyboardTest, AViewMenuChangeGivesTheCollectionTheFocus)
{
    MainWindow &w = window();
    w.browsingState()->setSelection({ idOf(u"Record 3"_s) });
    grid()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(currentTitle(grid()), u"Record 3"_s);

    const struct
    {
        const char *action;
        bool list;
    } cases[] = { { "viewList", true }, { "toggleInspector", true }, { "viewGrid", false },
        { "toggleInspector", false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        reactivate();
        // Alt+V opens the View menu; the item is chosen with Return.
        QTest::keyClick(&w, Qt::Key_V, Qt::AltModifier);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Actions are found by object name anywhere in the window, and chosen with Return as a
        // keyboard user would.
        menu->setActiveAction(w.findChild<QAction *>(QString::fromLatin1(c.action)));
        QTest::keyClick(menu, Qt::Key_Return);
        QAbstractItemView *view = c.list ? table() : grid();
        EXPECT_EQ(QApplication::focusWidget(), view);
        EXPECT_EQ(currentTitle(view), u"Record 3"_s);
    }
}

// In both rounds the stop button has the focus when it goes away. The focus must not fall to the
// status bar's slider; it must return to the grid with Record 1 current.
TEST_F(MainWindowKeyboardTest, StoppingTheRefreshLeavesTheKeyboardInTheCollection)
{
    MainWindow &w = window();
    auto *bar = static_cast<CollectionStatusBar *>(w.statusBarView());
    w.browsingState()->setSelection({ idOf(u"Record 1"_s) });
    // Twice: stopped with Space, and ended by itself while the button has the focus.
    for (const bool stop : { true, false }) {
        SCOPED_TRACE(stop ? "stopped" : "ended");
        // Closing the gate holds the refresh, so the stop button stays up long enough to take the
        // focus.
        lookup.state->open = false;
        w.recordActions().refresh({ idOf(u"Record 1"_s) });
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->stopButton()->isVisible(); }, 5000));
        bar->stopButton()->setFocus(Qt::TabFocusReason);
        if (stop)
            QTest::keyClick(bar->stopButton(), Qt::Key_Space);
        else
            lookup.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRunning(); }, 5000));
        EXPECT_NE(QApplication::focusWidget(), bar->slider());
        EXPECT_TRUE(focusLandsOn(grid(), u"Record 1"_s));
    }
}
