// The collection browser in the main window, answered through the window's own panels and
// alerts: the requests of the application state reach the operations, and the answers
// reach the records.
#include "views/collection/collection_browser.h"
#include "views/browsing_state.h"

#include "isolated_settings.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/metadata_refresher.h"
#include "models/model_context.h"
#include "models/record.h"
#include "models/record_draft.h"
#include "services/collection_csv.h"
#include "views/collection/collection_grid_view.h"
#include "views/collection/collection_model.h"
#include "views/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

using namespace vorla;

namespace {

class CollectionBrowserTest : public testing::Test
{
protected:
    test::IsolatedSettings isolatedSettings;
    QTemporaryDir dir;
    ModelContext context;
    AppState appState;
    std::atomic<int> lookups = 0;
    // Finds every record it is asked about.
    MetadataRefresher refresher { [this] {
        return [this](std::optional<qint64>, std::optional<QString>, QString, std::stop_token) {
            ++lookups;
            RecordDraft draft;
            draft.label = QStringLiteral("Looked Up");
            return std::optional<RecordDraft>(draft);
        };
    } };
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        window = std::make_unique<MainWindow>(&context, &appState, &refresher);
        window->show();
    }
    Record *add(const QString &title, const QString &barcode = {})
    {
        auto record = std::make_unique<Record>();
        record->setTitle(title);
        record->setBarcode(barcode);
        Record *added = context.insert(std::move(record));
        QCoreApplication::processEvents();
        return added;
    }
    template <typename Dialog> Dialog *shown()
    {
        QCoreApplication::processEvents();
        for (Dialog *dialog : window->findChildren<Dialog *>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    // The alert's title and message, closing it.
    QStringList answerAlert()
    {
        QMessageBox *box = shown<QMessageBox>();
        if (!box)
            return {};
        const QStringList texts { box->text(), box->informativeText() };
        box->button(QMessageBox::Ok)->click();
        return texts;
    }
    // The toolbar's List button, clicked.
    void clickListButton()
    {
        for (QToolButton *button : window->findChildren<QToolButton *>()) {
            if (button->defaultAction() && button->defaultAction()->objectName() == u"viewList"_s)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    // Answers the open file panel as a user choosing `path` would.
    void answerFileDialog(QFileDialog::AcceptMode mode, const QString &path)
    {
        QFileDialog *dialog = shown<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), mode);
        EXPECT_TRUE(dialog->isModal());
        emit dialog->fileSelected(path);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(CollectionBrowserTest, DeleteConfirmationCancelsOrDeletes)
{
    Record *kept = add(QStringLiteral("Harbor Lights"));
    window->browsingState()->setSelection({ kept->id() });
    window->recordActions().deleteRecords({ kept->id() });
    QMessageBox *box = shown<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Delete “Harbor Lights”?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("This can't be undone."));
    QPushButton *remove = nullptr;
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            remove = qobject_cast<QPushButton *>(button);
    }
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Delete"));
    box->button(QMessageBox::Cancel)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->browsingState()->pendingDelete().isEmpty());
    EXPECT_NE(context.record(kept->id()), nullptr);

    window->recordActions().deleteRecords({ kept->id() });
    box = shown<QMessageBox>();
    ASSERT_NE(box, nullptr);
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(context.records().isEmpty());
    EXPECT_TRUE(window->browsingState()->selection().isEmpty());
    EXPECT_TRUE(window->browsingState()->pendingDelete().isEmpty());
    EXPECT_EQ(window->collectionPage(), MainWindow::CollectionPage::empty);
}

TEST_F(CollectionBrowserTest, ImportAndExportGoThroughTheWindowsFilePanels)
{
    const QString importPath = dir.filePath(QStringLiteral("in.csv"));
    QFile file(importPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Artist,Title,Barcode\nMarta Quill,Harbor Lights,0724\n");
    file.close();
    appState.setShowImporter(true);
    answerFileDialog(QFileDialog::AcceptOpen, importPath);
    EXPECT_FALSE(appState.showImporter());
    // The file is read on a worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context.records().isEmpty(); }, 20000));
    EXPECT_EQ(answerAlert(),
        (QStringList { u"Imported 1 record"_s,
            u"Choose File \u25B8 Fetch Missing Metadata & Artwork to download covers and tracklists "_s
            u"for 1 of them."_s }));
    ASSERT_EQ(context.records().size(), 1);

    // The export holds every record, also those the search hides, in display order.
    add(QStringLiteral("Another"));
    window->browsingState()->setSearchText(QStringLiteral("harbor"));
    QCoreApplication::processEvents();
    ASSERT_EQ(window->browsingState()->visibleRecords().size(), 1);
    appState.setShowExporter(true);
    const QString exportPath = dir.filePath(QStringLiteral("out.csv"));
    answerFileDialog(QFileDialog::AcceptSave, exportPath);
    EXPECT_FALSE(appState.showExporter());
    EXPECT_TRUE(answerAlert().isEmpty());
    window->browsingState()->setSearchText({});
    QCoreApplication::processEvents();
    QFile written(exportPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
        CollectionCSV::exportRecords(window->browsingState()->visibleRecords()));
}

// Re-sorting or filtering keeps the selected record in sight, wherever the new order puts it;
// the user changes the order with the toolbar's Sort menu in the grid and with the column
// headers in the table, and the filter by typing a search.
TEST_F(CollectionBrowserTest, TheSelectedRecordStaysInViewAfterASortOrFilterChange)
{
    // Artist order and title order are each other's reverse; the newest record is first
    // by artist.
    for (int i = 0; i < 60; ++i) {
        auto record = std::make_unique<Record>();
        record->setArtist(u"Artist %1"_s.arg(i, 2, 10, QChar(u'0')));
        record->setTitle(u"Record %1"_s.arg(59 - i, 2, 10, QChar(u'0')));
        record->setDateAdded(QDateTime::currentDateTimeUtc().addDays(-i));
        context.insert(std::move(record));
    }
    window->resize(1000, 600);
    window->browsingState()->setSort(SortKey::artist, true);
    QCoreApplication::processEvents();
    window->browsingState()->update();
    QCoreApplication::processEvents();
    CollectionModel *model = window->browser()->model();
    const QUuid picked = model->idAt(0);
    const auto inView = [&](QWidget *widget) {
        auto *view = static_cast<QAbstractItemView *>(widget);
        const QRect rect = view->visualRect(model->index(model->rowOf(picked), 1));
        return rect.top() >= 0 && rect.bottom() <= view->viewport()->height();
    };
    const auto offset = [](QWidget *view) {
        return static_cast<QAbstractItemView *>(view)->verticalScrollBar()->value();
    };
    const auto settled = [&] {
        QTest::qWait(1);
        window->browsingState()->update();
        QCoreApplication::processEvents();
    };

    // The grid: the first tile clicked, then both sort choices of the toolbar's menu.
    QWidget *grid = window->gridView();
    QTest::mouseClick(static_cast<QAbstractItemView *>(grid)->viewport(), Qt::LeftButton, {},
        static_cast<QAbstractItemView *>(grid)->visualRect(model->index(0, 0)).center());
    ASSERT_EQ(window->browsingState()->selection(), QSet<QUuid> { picked });
    QToolButton *sort = nullptr;
    for (QToolButton *button : window->findChildren<QToolButton *>()) {
        if (button->text() == u"Sort"_s)
            sort = button;
    }
    ASSERT_NE(sort, nullptr);
    const auto chooseInSortMenu = [&](const char *name) {
        // The menu runs its own loop while it is open: it is answered from inside it.
        QTimer::singleShot(0, [name] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction *action = nullptr;
            for (QAction *candidate : menu->actions()) {
                if (candidate->objectName() == QLatin1String(name))
                    action = candidate;
            }
            ASSERT_NE(action, nullptr) << name;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        });
        QTest::mouseClick(sort, Qt::LeftButton);
        settled();
    };
    chooseInSortMenu("sortDescending");
    EXPECT_EQ(model->rowOf(picked), 59);
    EXPECT_GT(offset(grid), 0);
    EXPECT_TRUE(inView(grid));
    chooseInSortMenu("sortBy.title");
    EXPECT_EQ(model->rowOf(picked), 0);
    EXPECT_EQ(offset(grid), 0);
    EXPECT_TRUE(inView(grid));
    chooseInSortMenu("sortBy.dateAdded");
    EXPECT_EQ(model->rowOf(picked), 0);
    chooseInSortMenu("sortAscending");
    EXPECT_EQ(model->rowOf(picked), 59);
    EXPECT_TRUE(inView(grid));

    // A search that keeps the record finds it again from wherever the grid was scrolled.
    static_cast<QAbstractItemView *>(grid)->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(inView(grid));
    QTest::keyClicks(window->searchField(), u"artist"_s);
    settled();
    EXPECT_TRUE(inView(grid));
    // One that hides it shows the first records.
    QTest::keyClicks(window->searchField(), u" 5"_s);
    settled();
    EXPECT_EQ(model->rowOf(picked), -1);
    EXPECT_EQ(offset(grid), 0);
    window->searchField()->clear();
    settled();
    EXPECT_TRUE(inView(grid));

    // The table: a header click sorts by its column, a second one flips the order.
    clickListButton();
    settled();
    QWidget *table = window->tableView();
    ASSERT_TRUE(table->isVisible());
    QHeaderView *header = static_cast<QTableView *>(table)->horizontalHeader();
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->height() / 2));
        settled();
    };
    clickHeader(CollectionModel::artist);
    EXPECT_EQ(model->rowOf(picked), 0);
    EXPECT_TRUE(inView(table));
    clickHeader(CollectionModel::artist);
    EXPECT_EQ(model->rowOf(picked), 59);
    EXPECT_GT(offset(table), 0);
    EXPECT_TRUE(inView(table));
    clickHeader(CollectionModel::title);
    EXPECT_EQ(model->rowOf(picked), 59);
    EXPECT_TRUE(inView(table));
    clickHeader(CollectionModel::title);
    EXPECT_EQ(model->rowOf(picked), 0);
    EXPECT_EQ(offset(table), 0);
    EXPECT_TRUE(inView(table));
    static_cast<QAbstractItemView *>(table)->verticalScrollBar()->setValue(
        static_cast<QAbstractItemView *>(table)->verticalScrollBar()->maximum());
    ASSERT_FALSE(inView(table));
    QTest::keyClicks(window->searchField(), u"record"_s);
    settled();
    EXPECT_TRUE(inView(table));
    EXPECT_EQ(window->browsingState()->selection(), QSet<QUuid> { picked });
}

// The window at its first size with the inspector open: the table shows every column, the
// rating and the date added too, without scrolling sideways.
TEST_F(CollectionBrowserTest, TheTableFitsBesideTheInspectorAtTheWindowsFirstSize)
{
    add(QStringLiteral("Harbor Lights"));
    clickListButton();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->size(), QSize(1200, 780));
    ASSERT_TRUE(window->inspectorView()->isVisible());
    auto *table = static_cast<QTableView *>(window->tableView());
    ASSERT_TRUE(table->isVisible());
    QHeaderView *header = table->horizontalHeader();
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(header->sectionViewportPosition(CollectionModel::added)
            + header->sectionSize(CollectionModel::added),
        table->viewport()->width());
    EXPECT_EQ(header->sectionSize(CollectionModel::rating), 76);
    EXPECT_EQ(header->sectionSize(CollectionModel::added), 90);
    // Every column keeps room for its title, the sorted one for its arrow too.
    const QFontMetrics metrics = header->fontMetrics();
    for (int column = 0; column < CollectionModel::kColumns; ++column) {
        const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(title)) << column;
    }
    EXPECT_GE(header->sectionSize(header->sortIndicatorSection()),
        header->sectionSizeHint(header->sortIndicatorSection()));

    // Wider, the columns grow back to their own widths and past them.
    window->resize(1700, 780);
    QCoreApplication::processEvents();
    EXPECT_GE(header->sectionSize(CollectionModel::artist), 180);
    EXPECT_GE(header->sectionSize(CollectionModel::title), 220);
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
}

// At its smallest the window still shows covers side by side, the grid no narrower than the
// inspector beside it.
TEST_F(CollectionBrowserTest, TheGridKeepsTwoColumnsAtTheSmallestWindow)
{
    for (int i = 0; i < 12; ++i)
        add(u"Record %1"_s.arg(i));
    window->resize(200, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), window->minimumSizeHint().expandedTo(window->minimumSize()));
    auto *grid = static_cast<CollectionGridView *>(window->gridView());
    ASSERT_TRUE(grid->isVisible());
    EXPECT_GE(grid->geometry().columns, 2);
    EXPECT_GE(grid->width(), window->inspectorView()->width());
}

// File, Import CSV, answered as a user would: the panel offers the files the import reads,
// a file saved with another separator is refused for that, and the answer reads as a
// sentence in a box wide enough for its title.
TEST_F(CollectionBrowserTest, ImportOffersWhatItReadsAndNamesAnotherSeparator)
{
    const auto importThroughThePanel = [&](const QString &path) -> QMessageBox * {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        QFileDialog *dialog = shown<QFileDialog>();
        if (!dialog) {
            ADD_FAILURE() << "no file panel";
            return nullptr;
        }
        EXPECT_EQ(dialog->nameFilters(), QStringList { u"CSV or text files (*.csv *.txt)"_s });
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        EXPECT_NE(name, nullptr);
        if (!name)
            return nullptr;
        QTest::keyClicks(name, path);
        QTest::keyClick(name, Qt::Key_Return);
        // The file is read on a worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown<QMessageBox>() != nullptr; }, 20000));
        return shown<QMessageBox>();
    };
    const QString fixtures = QStringLiteral(VORLA_FIXTURES_DIR "/csv/");
    const struct
    {
        const char *file;
        const char *separator;
    } refused[] = {
        { "semicolon_separated.csv", "semicolons" },
        { "tab_separated.txt", "tabs" },
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.file);
        QMessageBox *box = importThroughThePanel(fixtures + QLatin1String(c.file));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), u"Import Failed"_s);
        EXPECT_EQ(box->informativeText(),
            u"This file's columns are separated by %1; Vorla reads comma-separated files. "_s
            u"Save it as CSV with commas between the columns and import it again."_s.arg(
                QLatin1String(c.separator)));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(context.records().isEmpty());

    QMessageBox *box = importThroughThePanel(fixtures + u"collection.csv"_s);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), u"Imported 4 records"_s);
    // The sentence takes a line or two, not one a few words wide.
    auto *message = box->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s);
    ASSERT_NE(message, nullptr);
    const QFontMetrics metrics = message->fontMetrics();
    EXPECT_LE(message->contentsRect().height(), 2 * metrics.lineSpacing()) << message->width();
    EXPECT_GE(box->width(), 3 * metrics.horizontalAdvance(box->windowTitle()) / 2);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
}

TEST_F(CollectionBrowserTest, FetchMissingMetadataQueuesWhatNeedsItInTheRefresher)
{
    appState.setFetchMissingRequested(true);
    EXPECT_FALSE(appState.fetchMissingRequested());
    EXPECT_EQ(answerAlert(),
        (QStringList { u"Nothing to Fetch"_s,
            u"Every record with a barcode or release ID already has artwork and a tracklist."_s }));
    EXPECT_FALSE(refresher.isRunning());

    Record *first = add(QStringLiteral("One"), QStringLiteral("0724"));
    Record *second = add(QStringLiteral("Two"), QStringLiteral("5099"));
    Record *unknown = add(QStringLiteral("Nothing to go by"));
    appState.setFetchMissingRequested(true);
    EXPECT_TRUE(refresher.isRunning());
    EXPECT_EQ(refresher.total(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refresher.isRunning(); }, 5000));
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(first->label(), QStringLiteral("Looked Up"));
    EXPECT_EQ(second->label(), QStringLiteral("Looked Up"));
    EXPECT_TRUE(unknown->label().isEmpty());
    EXPECT_TRUE(answerAlert().isEmpty());
}
