/*
 * Builds the main window's menus, toolbar and a horizontal splitter, then places the widgets a
 * CollectionBrowser makes into the splitter and a stacked collection column. The constructor's
 * order matters. The menus create the view, sort and inspector actions that the toolbar reuses.
 * The central area creates the splitter and stack that the inspector and the set…View() calls
 * fill. Saved geometry is restored last, so it lands on the finished splitter. After that,
 * BrowsingState, AppSettings and AppState signals drive the window: they re-pick the visible
 * collection page, re-check the view and sort actions, retitle the window and open the add-record
 * and batch-import sheets. QPointer fields keep at most one editor, add-record or batch sheet open
 * at a time.
 */
#include "views/main_window.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/batch/batch_matcher.h"
#include "app/batch/sample_batch_items.h"
#include "app/commands/vorla_commands.h"
#include "app/metadata_refresher.h"
#include "app/snapshot.h"
#include "models/model_context.h"
#include "models/record.h"
#include "views/add_record/add_record_sheet.h"
#include "views/batch/batch_import_sheet.h"
#include "views/browsing_state.h"
#include "views/collection/collection_browser.h"
#include "views/collection/collection_filter.h"
#include "views/collection/collection_grid_view.h"
#include "views/collection/collection_model.h"
#include "views/collection/collection_status_bar.h"
#include "views/collection/collection_table_view.h"
#include "views/collection/empty_collection_view.h"
#include "views/collection/search_empty_view.h"
#include "views/collection/sidebar_view.h"
#include "views/components/menu_tool_button.h"
#include "views/components/symbol_icon.h"
#include "views/components/window_shortcuts.h"
#include "views/editor/record_editor_sheet.h"
#include "views/inspector/inspector_view.h"
#include "views/settings/settings_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vorla {

namespace {

// Minimum and maximum bound the sidebar widget's width; the ideal is its first splitter size. With
// the 1200-pixel starting width, the collection column starts at 1200 - 220 - 360 = 620.
constexpr int kSidebarMinimum = 190;
constexpr int kSidebarIdeal = 220;
constexpr int kSidebarMaximum = 300;
constexpr int kInspectorMinimum = 300;
constexpr int kInspectorIdeal = 360;
constexpr int kInspectorMaximum = 520;

// The button mirrors the action's text, icon, checked and enabled state, and clicking it triggers
// the action, so toolbar and menu stay in step. Auto-raise draws it flat until hovered.
QToolButton *toolButton(QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    return button;
}

// Edit commands act on whichever text field has the focus.
void invokeOnFocus(const char *slot)
{
    // The slot is called by name. If the focus widget has no such slot, QMetaObject::invokeMethod
    // returns false and nothing happens. With no focus widget, nothing is called.
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

} // namespace

MainWindow::MainWindow(
    ModelContext *context, AppState *appState, MetadataRefresher *refresher, QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_appState(appState)
    , m_refresher(refresher)
{
    // The 1200 width is the same figure setSidebarView() divides among the three columns.
    // restoreLayout() replaces this size when a saved geometry exists.
    setObjectName(QStringLiteral("main"));
    resize(1200, 780);
    setUnifiedTitleAndToolBarOnMac(true);
    // The commands and the browsing state must exist before buildMenus(), which adds the commands
    // to File and connects to m_state's signals.
    m_commands = new VorlaCommands(appState, this);
    m_state = new BrowsingState(context, this);

    // Menus come before the toolbar because the toolbar reuses m_gridAction, m_listAction, both
    // sort groups and m_inspectorAction. The central area comes before anything that touches
    // m_splitter or m_collectionStack.
    buildMenus();
    buildToolbar();
    buildCentralArea();

    connect(&AppSettings::shared(), &AppSettings::valueChanged, this, &MainWindow::settingChanged);
    // Before the browser's views hear of it, so the page is right when they are filled.
    connect(
        m_state, &BrowsingState::visibleRecordsChanged, this, &MainWindow::updateCollectionPage);
    // A view-mode change re-picks between the grid and table pages.
    connect(this, &MainWindow::viewModeChanged, this, &MainWindow::updateCollectionPage);
    connect(m_state, &BrowsingState::sidebarChanged, this, &MainWindow::updateTitle);
    // The search field writes into the state on every edit. Writing back only when the text
    // differs stops the round trip from looping and leaves the user's cursor alone while typing.
    connect(m_state, &BrowsingState::searchTextChanged, this, [this] {
        if (m_searchField->text() != m_state->searchText())
            m_searchField->setText(m_state->searchText());
    });
    // Both handlers ignore flags being reset and refuse a second sheet while one is open, so they
    // can safely hear every change.
    connect(m_appState, &AppState::addModeChanged, this, &MainWindow::presentAddRecord);
    connect(m_appState, &AppState::showBatchImportChanged, this, &MainWindow::presentBatchImport);

    updateTitle();
    updateViewControls();

    // installInspector() calls recordActions(), which goes through m_browser, so the browser must
    // exist first. The menu lambdas that reach m_browser run only when triggered, after this
    // point.
    m_browser = new CollectionBrowser(m_state, appState, refresher, this);
    connect(m_browser, &CollectionBrowser::editRequested, this, &MainWindow::editRecord);
    // Beside the collection column before the sidebar goes in front of both.
    installInspector();
    // Inserting the sidebar at index 0 moves the collection column to index 1 and the inspector to
    // index 2, which is the order the stretch factors in setSidebarView() assume.
    setSidebarView(m_browser->sidebar());
    // Each set call adds its view to the stack and re-picks the page. Until all of them have run,
    // some page pointers are still null, which updateCollectionPage() skips.
    setEmptyView(m_browser->emptyView());
    setGridView(m_browser->grid());
    setTableView(m_browser->table());
    setStatusBarView(m_browser->statusBar());
    // The first pick made with every page in place.
    updateCollectionPage();
    // Comes last so a saved splitter state overrides the ideal sizes just set. With nothing saved,
    // the empty byte arrays make both restore calls return false, and the 1200×780 size and ideal
    // column widths stay.
    restoreLayout();
}

void MainWindow::restoreLayout()
{
    const AppSettings &settings = AppSettings::shared();
    restoreGeometry(settings.value(AppSettings::windowGeometryKey).toByteArray());
    m_splitter->restoreState(settings.value(AppSettings::windowSplitterKey).toByteArray());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    AppSettings &settings = AppSettings::shared();
    // Saved before the base handler, which accepts the event and lets the window close.
    settings.setValue(AppSettings::windowGeometryKey, saveGeometry());
    settings.setValue(AppSettings::windowSplitterKey, m_splitter->saveState());
    QMainWindow::closeEvent(event);
}

MainWindow::~MainWindow() = default;

// --- State ---------------------------------------------------------------------------------

void MainWindow::setShowInspector(bool show)
{
    // Returning on an unchanged value avoids a needless signal. setChecked() on the action emits
    // toggled, not triggered, so it does not call back into this method.
    if (m_showInspector == show)
        return;
    m_showInspector = show;
    m_inspectorView->setVisible(show);
    m_inspectorAction->setChecked(show);
    emit showInspectorChanged();
}

ViewMode MainWindow::viewMode() const
{
    // The mode lives only in AppSettings, so every reader sees the same value that is kept across
    // restarts.
    return AppSettings::shared().viewMode();
}

void MainWindow::setViewMode(ViewMode mode)
{
    // Only writes the setting. The window reacts when AppSettings reports viewModeKey through
    // settingChanged().
    AppSettings::shared().setViewMode(mode);
}

void MainWindow::settingChanged(const QString &key)
{
    // Only a view-mode change emits viewModeChanged, and so re-picks the page. Sort changes just
    // re-check the sort actions, and other keys are ignored.
    if (key == AppSettings::viewModeKey) {
        updateViewControls();
        emit viewModeChanged();
    } else if (key == AppSettings::sortKeyKey || key == AppSettings::sortAscendingKey) {
        updateViewControls();
    }
}

RecordActions MainWindow::recordActions() const
{
    // Forwards to the browser, so it can only be called once the constructor has created
    // m_browser.
    return m_browser->recordActions();
}

void MainWindow::editRecord(const QUuid &id)
{
    // m_editor clears itself when the delete-on-close sheet is destroyed, so a second request is
    // ignored only while an editor is actually open. An id with no record opens nothing.
    if (m_editor || !m_context->record(id))
        return;
    m_editor = new RecordEditorSheet(m_context, id, AppSettings::shared(), this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // Gives the sheet the Quit shortcut, so quitting works while the sheet has the focus.
    addWindowShortcuts(m_editor, m_quitAction);
    // QDialog::open() shows the sheet window-modal and returns at once.
    m_editor->open();
}

RecordEditorSheet *MainWindow::editorSheet() const
{
    return m_editor;
}

void MainWindow::showSettings(QWidget *sheet)
{
    // Made once and parented to the main window. The finished connection is made only then, so it
    // never doubles up.
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindow(AppSettings::shared(), {}, {}, this);
        addWindowShortcuts(m_settingsWindow, m_quitAction);
        connect(m_settingsWindow, &QDialog::finished, this, &MainWindow::settingsClosed);
    }
    SettingsWindow *settings = m_settingsWindow;
    // A modal sheet blocks every other window of the main window's, but not its own children:
    // over a sheet, Settings becomes one, modal to it, and the window manager keeps it above.
    QWidget *owner = sheet ? sheet : this;
    // Qt ignores a modality change on a visible window until it is shown again, so the window is
    // hidden before the parent and modality change. Passing its own flags to setParent keeps it a
    // separate window rather than a child widget.
    if (settings->parentWidget() != owner) {
        settings->hide();
        settings->setParent(owner, settings->windowFlags());
        settings->setWindowModality(sheet ? Qt::WindowModal : Qt::NonModal);
    }
    // The header's contract: opened over a sheet, the keyboard goes to the token field.
    if (sheet)
        settings->focusToken();
    // Positions only a hidden window, so one that is already open stays where the user put it.
    if (!settings->isVisible()) {
        // Centred on the main window, also over a sheet the user may have moved, and whole on
        // the main window's screen.
        QRect frame = settings->frameGeometry();
        frame.moveCenter(frameGeometry().center());
        const QRect screen = this->screen()->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1. Example: screen 0…1919 and frame
        // width 600 give an upper bound of 1320, so a centred left edge of 1500 becomes 1320. A
        // frame wider than the screen gets an upper bound of screen.left() and pins to the left
        // edge.
        frame.moveLeft(std::clamp(frame.left(), screen.left(),
            std::max(screen.left(), screen.right() + 1 - frame.width())));
        frame.moveTop(std::clamp(frame.top(), screen.top(),
            std::max(screen.top(), screen.bottom() + 1 - frame.height())));
        settings->move(frame.topLeft());
    }
    // Show, raise and activate together bring an already visible window to the front as well.
    settings->show();
    settings->raise();
    settings->activateWindow();
}

SettingsWindow *MainWindow::settingsWindow() const
{
    return m_settingsWindow;
}

void MainWindow::settingsClosed()
{
    // Only sent by the settings window itself, so it is non-null here. When the main window owns
    // it, the dialog's normal return of focus is left as it is.
    QWidget *owner = m_settingsWindow->parentWidget();
    // Back to the sheet that sent the user here, where the search goes on.
    if (owner != this && owner->isVisible())
        owner->activateWindow();
}

void MainWindow::takeBackSettings(QWidget *sheet)
{
    // Called as a sheet finishes. Acts only when that sheet owns the settings window, because
    // deleting the sheet would delete its children too.
    if (!m_settingsWindow || m_settingsWindow->parentWidget() != sheet)
        return;
    // Hidden first because the modality change needs a hidden window; it goes back to non-modal
    // with the main window as owner.
    m_settingsWindow->hide();
    m_settingsWindow->setParent(this, m_settingsWindow->windowFlags());
    m_settingsWindow->setWindowModality(Qt::NonModal);
}

void MainWindow::showAlert(const QString &title, const QString &message)
{
    // Created on the heap and deleted on close. open() returns immediately, so callers carry on
    // while the alert shows.
    auto *box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// --- Collection area ----------------------------------------------------------------------

void MainWindow::updateCollectionPage()
{
    // The empty collection wins over a search with no matches. Example: 10 records and a search
    // matching none gives searchEmpty; 3 matches in list mode gives table. Any mode other than
    // grid gives table.
    if (m_state->context()->records().isEmpty())
        m_page = CollectionPage::empty;
    else if (m_state->visibleRecords().isEmpty())
        m_page = CollectionPage::searchEmpty;
    else if (viewMode() == ViewMode::grid)
        m_page = CollectionPage::grid;
    else
        m_page = CollectionPage::table;

    // Updated even when another page shows, so the text is current whenever the search-empty page
    // appears.
    m_searchEmptyView->setSearchText(m_state->searchText());
    QWidget *page = nullptr;
    switch (m_page) {
    case CollectionPage::empty:
        page = m_emptyView;
        break;
    case CollectionPage::searchEmpty:
        page = m_searchEmptyView;
        break;
    case CollectionPage::grid:
        page = m_gridView;
        break;
    case CollectionPage::table:
        page = m_tableView;
        break;
    }
    // Null only while the browser's views are being placed.
    if (page)
        m_collectionStack->setCurrentWidget(page);
    // Emitted on every call, even when the page did not change.
    emit collectionPageChanged();
}

void MainWindow::updateTitle()
{
    setWindowTitle(sidebarTitle(m_state->sidebar()));
}

void MainWindow::updateViewControls()
{
    const ViewMode mode = viewMode();
    m_gridAction->setChecked(mode == ViewMode::grid);
    m_listAction->setChecked(mode == ViewMode::list);
    const SortKey key = m_state->sortKey();
    const bool ascending = m_state->sortAscending();
    // Sort-key actions carry the key's raw string in data(), and order actions carry a bool.
    // setChecked() emits toggled but not triggered, so these checks do not write the settings
    // back.
    for (QAction *action : m_sortKeyGroup->actions())
        action->setChecked(action->data().toString() == rawValue(key));
    for (QAction *action : m_sortOrderGroup->actions())
        action->setChecked(action->data().toBool() == ascending);
}

// --- Building ------------------------------------------------------------------------------

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    m_commands->addTo(file);
    file->addSeparator();
    // Close Window closes only this window. Quit calls closeAllWindows, which closes every
    // top-level window.
    QAction *close = file->addAction(tr("Close Window"), this, &QWidget::close);
    close->setShortcuts(closeWindowKeys());
    m_quitAction = file->addAction(tr("Quit"), qApp, &QApplication::closeAllWindows);
    m_quitAction->setObjectName(QStringLiteral("fileQuit"));
    m_quitAction->setShortcuts(quitKeys());
    // QuitRole lets Qt move the item to the application menu on macOS.
    m_quitAction->setMenuRole(QAction::QuitRole);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    // The slots are called by name on whatever widget has the focus, so these items serve any text
    // field without being wired to each one.
    edit->addAction(tr("Cut"), QKeySequence::Cut, this, [] { invokeOnFocus("cut"); });
    edit->addAction(tr("Copy"), QKeySequence::Copy, this, [] { invokeOnFocus("copy"); });
    edit->addAction(tr("Paste"), QKeySequence::Paste, this, [] { invokeOnFocus("paste"); });
    edit->addAction(
        tr("Select All"), QKeySequence::SelectAll, this, [] { invokeOnFocus("selectAll"); });
    edit->addSeparator();
    // The collection's Delete key is handled by the views, so the item carries no shortcut
    // of its own that would take the key from the search field.
    QAction *remove = edit->addAction(tr("Delete"), this, [this] {
        // Only selected records that are still shown are deleted; selected records hidden by the
        // search are left alone.
        const QList<QUuid> ids = m_state->visibleSelection();
        if (!ids.isEmpty())
            recordActions().deleteRecords(ids);
    });
    remove->setObjectName(QStringLiteral("editDelete"));
    // Tracks both signals because a search can hide the selected records without changing the
    // selection. The call below sets the initial state.
    const auto updateRemove
        = [this, remove] { remove->setEnabled(!m_state->visibleSelection().isEmpty()); };
    connect(m_state, &BrowsingState::selectionChanged, remove, updateRemove);
    connect(m_state, &BrowsingState::visibleRecordsChanged, remove, updateRemove);
    updateRemove();
    edit->addSeparator();
    edit->addAction(tr("Find"), QKeySequence::Find, this, [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });
    edit->addSeparator();
    QAction *settings = edit->addAction(tr("Settings…"), this, [this] { showSettings(); });
    settings->setObjectName(QStringLiteral("editSettings"));
    // On macOS, Qt maps CTRL to Command, giving the usual settings shortcut there. PreferencesRole
    // moves the item to the application menu.
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);

    // QActionGroup is exclusive by default, so grid and list behave as a radio pair.
    m_viewGroup = new QActionGroup(this);
    m_gridAction
        = new QAction(symbolIcon(QStringLiteral("square.grid.2x2")), tr("Grid"), m_viewGroup);
    m_gridAction->setObjectName(QStringLiteral("viewGrid"));
    m_gridAction->setCheckable(true);
    m_gridAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    m_gridAction->setToolTip(tr("Switch between cover grid and list"));
    m_listAction = new QAction(symbolIcon(QStringLiteral("list.bullet")), tr("List"), m_viewGroup);
    m_listAction->setObjectName(QStringLiteral("viewList"));
    m_listAction->setCheckable(true);
    m_listAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    m_listAction->setToolTip(tr("Switch between cover grid and list"));
    // Checked, not only triggered: a screen reader's toggle checks the button without
    // triggering its action.
    for (const auto &[action, mode] : { std::pair { m_gridAction, ViewMode::grid },
             std::pair { m_listAction, ViewMode::list } }) {
        // mode = mode copies the structured binding, since a lambda can't capture one directly
        // before C++20. An uncheck that leaves neither action checked is reverted from the
        // setting, so one of them always shows as chosen.
        connect(action, &QAction::toggled, this, [this, mode = mode](bool checked) {
            if (checked)
                setViewMode(mode);
            else if (!m_viewGroup->checkedAction())
                updateViewControls();
        });
    }

    m_sortKeyGroup = new QActionGroup(this);
    for (SortKey key : allSortKeys) {
        QAction *action = new QAction(displayName(key), m_sortKeyGroup);
        action->setObjectName(QStringLiteral("sortBy.") + rawValue(key));
        action->setCheckable(true);
        action->setData(rawValue(key));
        // Connected through triggered, not toggled, so the programmatic checks in
        // updateViewControls() do not write the setting.
        connect(action, &QAction::triggered, this,
            [this, key] { AppSettings::shared().setSortKey(key); });
    }
    m_sortOrderGroup = new QActionGroup(this);
    for (const bool ascending : { true, false }) {
        QAction *action
            = new QAction(ascending ? tr("Ascending") : tr("Descending"), m_sortOrderGroup);
        action->setObjectName(
            ascending ? QStringLiteral("sortAscending") : QStringLiteral("sortDescending"));
        action->setCheckable(true);
        // The bool in data() is what updateViewControls() compares against the current sort order.
        action->setData(ascending);
        connect(action, &QAction::triggered, this,
            [ascending] { AppSettings::shared().setSortAscending(ascending); });
    }

    m_inspectorAction
        = new QAction(symbolIcon(QStringLiteral("sidebar.trailing")), tr("Inspector"), this);
    m_inspectorAction->setObjectName(QStringLiteral("toggleInspector"));
    m_inspectorAction->setCheckable(true);
    // Starts checked to match m_showInspector's initial true.
    m_inspectorAction->setChecked(true);
    m_inspectorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    m_inspectorAction->setToolTip(tr("Show or hide record details"));
    // triggered carries the action's new checked state, which setShowInspector() applies to the
    // inspector widget.
    connect(m_inspectorAction, &QAction::triggered, this,
        [this](bool checked) { setShowInspector(checked); });

    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->addAction(m_gridAction);
    view->addAction(m_listAction);
    view->addSeparator();
    QMenu *sortMenu = view->addMenu(tr("Sort By"));
    sortMenu->addActions(m_sortKeyGroup->actions());
    sortMenu->addSeparator();
    sortMenu->addActions(m_sortOrderGroup->actions());
    view->addSeparator();
    view->addAction(m_inspectorAction);
    // The menu hands the focus back without a word to assistive technology, and a view
    // change may hide the widget that had it.
    connect(view, &QMenu::triggered, this, [this] { m_browser->focusCollection(); });

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    QAction *about = help->addAction(tr("About Vorla"), this, [this] {
        // Heap-allocated, deleted on close and opened without blocking, like showAlert().
        auto *box = new QMessageBox(QMessageBox::NoIcon, tr("About Vorla"),
            tr("<b>Vorla</b><p>Catalogues a collection of vinyl "
               "records.</p>"),
            QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    about->setMenuRole(QAction::AboutRole);
}

void MainWindow::buildToolbar()
{
    QToolBar *bar = addToolBar(tr("Toolbar"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(18, 18));
    // Hiding the toggle action and turning off the window's context menu leave the user no way to
    // hide the toolbar.
    bar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    // Add Record: the click scans, the menu offers the other ways.
    m_addButton = new MenuToolButton(bar);
    m_addButton->setObjectName(QStringLiteral("addRecordButton"));
    m_addButton->setText(tr("Add Record"));
    m_addButton->setIcon(symbolIcon(QStringLiteral("plus")));
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addButton->setToolTip(tr("Scan a barcode (click) or choose another way to add a record"));
    auto *addMenu = new QMenu(m_addButton);
    // QT_TR_NOOP only marks the strings for translation; tr(m.text) below translates them at run
    // time.
    const struct
    {
        AddMode mode;
        const char *text;
        const char *symbol;
    } modes[] = {
        { AddMode::scan, QT_TR_NOOP("Scan Barcode"), "barcode.viewfinder" },
        { AddMode::search, QT_TR_NOOP("Search"), "magnifyingglass" },
        { AddMode::manual, QT_TR_NOOP("Enter Manually"), "square.and.pencil" },
    };
    for (const auto &m : modes) {
        // The mode is copied out so the lambda holds a value rather than a reference into this
        // local table.
        const AddMode mode = m.mode;
        addMenu->addAction(symbolIcon(QString::fromLatin1(m.symbol)), tr(m.text), this,
            [this, mode] { m_appState->setAddMode(mode); });
    }
    addMenu->addSeparator();
    addMenu->addAction(symbolIcon(QStringLiteral("list.bullet.rectangle")),
        tr("Import List of Records…"), this, [this] { m_appState->setShowBatchImport(true); });
    addMenu->addAction(
        symbolIcon(QStringLiteral("photo.stack")), tr("Import Photos of Records…"), this, [this] {
            // Set before the show flag, because changing the show flag runs presentBatchImport(),
            // which reads the photos flag when it builds the sheet.
            m_appState->setBatchImportPicksPhotos(true);
            m_appState->setShowBatchImport(true);
        });
    m_addButton->setMenu(addMenu);
    // A plain click on the button always starts a scan; the other modes come only from its menu.
    connect(m_addButton, &QToolButton::clicked, this,
        [this] { m_appState->setAddMode(AddMode::scan); });
    bar->addWidget(m_addButton);

    auto *viewPicker = new QWidget(bar);
    viewPicker->setToolTip(tr("Switch between cover grid and list"));
    auto *pickerLayout = new QHBoxLayout(viewPicker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    // These buttons share the grid and list actions with the View menu, so both show the same
    // check.
    for (QAction *action : { m_gridAction, m_listAction }) {
        QToolButton *button = toolButton(action, viewPicker);
        button->setAccessibleName(action->text());
        pickerLayout->addWidget(button);
    }
    viewPicker->setAccessibleName(tr("View"));
    bar->addWidget(viewPicker);

    // Its menu is its only action, so every key that opens a menu opens it, Return too.
    auto *sortButton = new MenuToolButton(bar);
    sortButton->setObjectName(QStringLiteral("sortButton"));
    sortButton->setText(tr("Sort"));
    sortButton->setIcon(symbolIcon(QStringLiteral("arrow.up.arrow.down")));
    sortButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sortButton->setToolTip(tr("Sort records"));
    // InstantPopup opens the menu on any press, since the button has no action of its own.
    sortButton->setPopupMode(QToolButton::InstantPopup);
    sortButton->setAutoRaise(true);
    // The whole button opens the menu; the small corner arrow of some styles only clutters it.
    sortButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto *sortMenu = new QMenu(sortButton);
    sortMenu->addSection(tr("Sort By"));
    // The same action objects as View ▸ Sort By, so a check made in either place shows in both.
    sortMenu->addActions(m_sortKeyGroup->actions());
    sortMenu->addSection(tr("Order"));
    sortMenu->addActions(m_sortOrderGroup->actions());
    sortButton->setMenu(sortMenu);
    bar->addWidget(sortButton);

    auto *spacer = new QWidget(bar);
    // The expanding spacer pushes the search field and the inspector button to the right end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    m_searchField = new QLineEdit(bar);
    m_searchField->setPlaceholderText(tr("Artist, title, label, cat#…"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(
        symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    m_searchField->setFixedWidth(260);
    m_searchField->setAccessibleName(tr("Search"));
    // textChanged fires on typing and on programmatic setText(). The echo in the constructor only
    // writes when the texts differ, which breaks the cycle.
    connect(m_searchField, &QLineEdit::textChanged, m_state, &BrowsingState::setSearchText);
    bar->addWidget(m_searchField);

    QToolButton *inspectorButton = toolButton(m_inspectorAction, bar);
    bar->addWidget(inspectorButton);
}

void MainWindow::buildCentralArea()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Non-collapsible children keep each column at least its minimum width.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);

    m_collectionColumn = new QWidget(m_splitter);
    m_collectionLayout = new QVBoxLayout(m_collectionColumn);
    m_collectionLayout->setContentsMargins(0, 0, 0, 0);
    m_collectionLayout->setSpacing(0);
    m_collectionStack = new QStackedWidget(m_collectionColumn);
    // Stretch 1 gives the stack all spare height; the status bar is added below it later at its
    // natural height.
    m_collectionLayout->addWidget(m_collectionStack, 1);
    // The search-empty page belongs to the window; the browser supplies the other pages.
    m_searchEmptyView = new SearchEmptyView(m_collectionStack);
    m_collectionStack->addWidget(m_searchEmptyView);

    setCentralWidget(m_splitter);
}

void MainWindow::installInspector()
{
    // Needs m_browser, through recordActions(), so this runs only after the browser exists.
    auto *inspector = new InspectorView(m_context, AppSettings::shared(), recordActions(),
        MetadataRefresher::facadeLookup(), m_splitter);
    connect(m_state, &BrowsingState::selectionChanged, inspector,
        [this, inspector] { inspector->setSelection(m_state->selection()); });
    // Connected first, then fed the current selection, so the inspector is right from the start.
    inspector->setSelection(m_state->selection());
    m_inspectorView = inspector;
    m_inspectorView->setMinimumWidth(kInspectorMinimum);
    m_inspectorView->setMaximumWidth(kInspectorMaximum);
    // The inspector sits at index 1 only until the sidebar is inserted in front of it. These
    // factors let the collection column take the window's extra width.
    m_splitter->addWidget(m_inspectorView);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
}

void MainWindow::replaceView(QWidget *&slot, QWidget *view)
{
    // The new view is stored even when it is the same widget. Only a different old widget is
    // hidden and then deleted through deleteLater(), which defers deletion to the event loop.
    // Deleting a widget also removes it from the stack or layout that held it.
    QWidget *old = slot;
    slot = view;
    if (old == view)
        return;
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

void MainWindow::setSidebarView(QWidget *view)
{
    view->setMinimumWidth(kSidebarMinimum);
    view->setMaximumWidth(kSidebarMaximum);
    // First call: the sidebar is inserted at index 0. Only the collection column stretches, and
    // the columns start at 220, 620 and 360 pixels.
    if (!m_sidebarView) {
        m_splitter->insertWidget(0, view);
        m_splitter->setStretchFactor(0, 0);
        m_splitter->setStretchFactor(1, 1);
        m_splitter->setStretchFactor(2, 0);
        m_splitter->setSizes(
            { kSidebarIdeal, 1200 - kSidebarIdeal - kInspectorIdeal, kInspectorIdeal });
        m_sidebarView = view;
        return;
    }
    // The sizes are saved and put back so swapping the sidebar widget does not shift the columns
    // the user set.
    const QList<int> sizes = m_splitter->sizes();
    m_splitter->replaceWidget(0, view);
    replaceView(m_sidebarView, view);
    m_splitter->setSizes(sizes);
}

void MainWindow::setEmptyView(QWidget *view)
{
    // The old page leaves the stack when replaceView() deletes it.
    m_collectionStack->addWidget(view);
    replaceView(m_emptyView, view);
    // Re-picked because the current page may have been the widget just replaced.
    updateCollectionPage();
}

void MainWindow::setGridView(QWidget *view)
{
    m_collectionStack->addWidget(view);
    replaceView(m_gridView, view);
    updateCollectionPage();
}

void MainWindow::setTableView(QWidget *view)
{
    m_collectionStack->addWidget(view);
    replaceView(m_tableView, view);
    updateCollectionPage();
}

void MainWindow::setStatusBarView(QWidget *view)
{
    if (!m_statusBarView) {
        // First call: the status bar goes below the stack in the collection column.
        m_collectionLayout->addWidget(view);
        m_statusBarView = view;
        return;
    }
    // The layout hands back the old widget's item, which is ours to free.
    std::unique_ptr<QLayoutItem> old(m_collectionLayout->replaceWidget(m_statusBarView, view));
    // replaceWidget() has already swapped the widgets in the layout; this frees the old widget and
    // records the new one.
    replaceView(m_statusBarView, view);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A staged screen is applied every time the window is shown.
    if (!event->spontaneous())
        applyDebugAction();
}

void MainWindow::presentAddRecord()
{
    const std::optional<AddMode> mode = m_appState->addMode();
    // A reset to no mode, or a sheet already open, opens nothing.
    if (!mode || m_addRecordSheet)
        return;
    auto *sheet = new AddRecordSheet(*mode, m_context, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    addWindowShortcuts(sheet, m_quitAction);
    m_addRecordSheet = sheet;
    // Shared so that both connections see the same flag after this function returns. It lives as
    // long as either connection holds it.
    auto added = std::make_shared<bool>(false);
    connect(sheet, &AddRecordSheet::added, this, [this, added](const QUuid &id) {
        *added = true;
        // The new record is selected and scrolled into view.
        m_state->setSelection({ id });
        m_browser->reveal(id);
    });
    connect(sheet, &QDialog::finished, this, [this, sheet, added] {
        // Runs before the delete-on-close sheet is destroyed, so a settings window opened over it
        // is taken back in time. Resetting the add mode re-enters presentAddRecord(), which
        // returns on the empty mode.
        takeBackSettings(sheet);
        m_appState->setAddMode(std::nullopt);
        // The keyboard goes on from the record just added, not from the button that began it.
        if (*added)
            m_browser->focusCollection();
    });
    connect(sheet, &AddRecordSheet::openSettingsRequested, this,
        [this, sheet] { showSettings(sheet); });
    sheet->open();
}

void MainWindow::presentBatchImport()
{
    // Opens nothing until setBatchMatcher() has given the window a matcher, or while a batch sheet
    // is already open.
    if (!m_appState->showBatchImport() || m_batchImportSheet || !m_batchMatcher)
        return;
    auto *sheet = new BatchImportSheet(m_batchMatcher, m_appState->batchImportPicksPhotos(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    addWindowShortcuts(sheet, m_quitAction);
    m_batchImportSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this] {
        // Both flags are cleared, so a later list import does not inherit the photos choice.
        m_appState->setShowBatchImport(false);
        m_appState->setBatchImportPicksPhotos(false);
    });
    sheet->open();
}

void MainWindow::applyDebugAction()
{
    // Reads the action word from DebugHooks; the header names the VORLA_SNAPSHOT_ACTION
    // environment variable as its source.
    applyDebugAction(DebugHooks::snapshotAction());
}

void MainWindow::applyDebugAction(const std::optional<QString> &action)
{
    if (!action)
        return;
    // An add-mode raw value is tried first; otherwise the fixed words below are checked. Unknown
    // words do nothing, and "photos" and "batch-review" also do nothing without a matcher.
    if (const std::optional<AddMode> mode = addModeFromRawValue(*action)) {
        m_appState->setAddMode(mode);
    } else if (*action == u"select") {
        const QList<Record *> all = newestFirst(m_context->records());
        // Selects the newest record. An empty collection clears the selection instead.
        m_state->setSelection(all.isEmpty() ? QSet<QUuid>() : QSet<QUuid> { all.first()->id() });
        // The staged selection is shown, wherever the display order puts it.
        if (!all.isEmpty())
            m_browser->reveal(all.first()->id());
    } else if (*action == u"list") {
        setViewMode(ViewMode::list);
    } else if (*action == u"batch") {
        m_appState->setShowBatchImport(true);
    } else if (*action == u"photos" && m_batchMatcher) {
        // Queues the staged photos with automatic layout before opening the batch sheet, so the
        // sheet opens on them.
        m_batchMatcher->enqueue(DebugHooks::snapshotPhotos(), PhotoLayout::automatic);
        m_appState->setShowBatchImport(true);
    } else if (*action == u"batch-review" && m_batchMatcher) {
        // Replaces the matcher's items with sample items for a review screen.
        m_batchMatcher->setItems(DebugHooks::sampleBatchItems());
        m_appState->setShowBatchImport(true);
    }
}

} // namespace vorla
