// The application's main window over a library of sample records, shown on a real display so
// that the accessibility bridge publishes it, for the screen-reader tests to read over AT-SPI.
// Nothing reaches the network: lookups find nothing.
//
// Usage: atspi_target <library folder>. Prints "ready" once the window is shown, then reads
// one command a line from standard input and answers "done" (or "error: ...") for each:
//   stage <action>           a staged screen: manual, scan, batch, batch-review, select
//   edit                     opens the record editor for the selected record
//   settings                 opens the settings window
//   context-menu             opens the record context menu on the current record of the grid
//                            or the table, whichever shows
//   close-popup              closes the open popup menus or list
//   choose <name> <index>    picks row <index> of the visible picker named <name>, as a click would
//   tab <window title>       presses Tab in that window
//   quit                     closes everything and ends
#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/batch/batch_matcher.h"
#include "app/demo_data.h"
#include "app/metadata_refresher.h"
#include "models/model_context.h"
#include "models/record.h"
#include "views/browsing_state.h"
#include "views/collection/collection_grid_view.h"
#include "views/collection/collection_table_view.h"
#include "views/components/popup_accessibility.h"
#include "views/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace vorla;

namespace {

void answer(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

template <typename T> T *visibleChild(const QString &name)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (T *found : window->findChildren<T *>(name)) {
            if (found->isVisible())
                return found;
        }
    }
    return nullptr;
}

QString run(MainWindow &window, const QStringList &words)
{
    const QString command = words.value(0);
    if (command == u"stage" && words.size() == 2) {
        window.applyDebugAction(words.at(1));
    } else if (command == u"edit") {
        const QSet<QUuid> selection = window.browsingState()->selection();
        if (selection.isEmpty())
            return QStringLiteral("nothing selected");
        window.editRecord(*selection.cbegin());
    } else if (command == u"settings") {
        window.showSettings();
    } else if (command == u"context-menu") {
        // The grid or the table, whichever shows.
        QAbstractItemView *view = visibleChild<CollectionGridView>({});
        if (!view)
            view = visibleChild<CollectionTableView>({});
        if (!view)
            return QStringLiteral("no collection view");
        if (!view->currentIndex().isValid())
            view->setCurrentIndex(view->model()->index(0, 0));
        const QPoint at = view->visualRect(view->currentIndex()).center();
        // The menu runs its own event loop: open it once this command has been answered.
        QTimer::singleShot(0, view, [view, at] {
            QContextMenuEvent event(
                QContextMenuEvent::Keyboard, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &event);
        });
    } else if (command == u"close-popup") {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return QStringLiteral("no popup");
        // A submenu first, then the menu it opened from.
        while (popup && popup->close())
            popup = QApplication::activePopupWidget();
    } else if (command == u"choose" && words.size() == 3) {
        auto *picker = visibleChild<QComboBox>(words.at(1));
        if (!picker)
            return QStringLiteral("no picker ") + words.at(1);
        const int index = words.at(2).toInt();
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    } else if (command == u"tab" && words.size() >= 2) {
        const QString title = words.mid(1).join(u' ');
        QWidget *window = nullptr;
        for (QWidget *candidate : QApplication::topLevelWidgets()) {
            if (candidate->isVisible() && candidate->windowTitle() == title)
                window = candidate;
        }
        if (!window)
            return QStringLiteral("no window ") + title;
        // There is no window manager to hand the keyboard over.
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
        QWidget *focus = window->focusWidget();
        QWidget *target = focus ? focus : window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    } else if (command == u"quit") {
        QApplication::closeAllWindows();
        QApplication::quit();
    } else {
        return QStringLiteral("unknown command");
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: atspi_target <library folder>\n");
        return 2;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Vorla"));
    QCoreApplication::setApplicationName(QStringLiteral("VorlaAccessibilityTarget"));
    QApplication app(argc, argv);
    installPopupAccessibility();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    ModelContext context(QDir(folder).filePath(QStringLiteral("Vorla.store")));
    DemoData::seedIfEmpty(context);
    AppState appState;
    MetadataRefresher refresher([] {
        return [](std::optional<qint64>, std::optional<QString>, QString,
                   std::stop_token) -> std::optional<RecordDraft> { return std::nullopt; };
    });
    BatchMatcher::Backend backend;
    backend.analyze
        = [](const QUrl &, PhotoLayout, std::stop_token) { return QList<PhotoEvidence>(); };
    backend.lookups = [] {
        BatchMatcher::Lookups lookups;
        lookups.search
            = [](const ReleaseQuery &, std::stop_token) { return QList<ReleaseCandidate>(); };
        return lookups;
    };
    BatchMatcher matcher(backend);
    matcher.setContext(&context);
    matcher.setRefresher(&refresher);

    MainWindow window(&context, &appState, &refresher);
    window.setBatchMatcher(&matcher);
    window.show();

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&window, &input] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            QApplication::closeAllWindows();
            QApplication::quit();
            return;
        }
        const QStringList words = QString::fromStdString(line).split(u' ', Qt::SkipEmptyParts);
        const QString error = run(window, words);
        answer(error.isEmpty() ? QStringLiteral("done") : QStringLiteral("error: ") + error);
    });
    QTimer::singleShot(0, &window, [] { answer(QStringLiteral("ready")); });
    return app.exec();
}
