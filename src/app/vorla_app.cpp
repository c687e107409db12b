/*
 * Starts Vorla and runs its event loop. start() refuses a bad store path and claims the library
 * through SingleInstance before opening it. It then builds the model context, app state, metadata
 * refresher, batch matcher and main window, which get the context and services as raw pointers to
 * objects owned here, and shows the window. A failure is reported on standard error and, with a
 * real display, in a message box. run() then returns the exit status instead of entering the event
 * loop.
 */
#include "app/vorla_app.h"

#include "app/app_state.h"
#include "app/batch/batch_matcher.h"
#include "app/commands/debug_hooks.h"
#include "app/demo_data.h"
#include "app/icon_renderer.h"
#include "app/metadata_refresher.h"
#include "app/quit_guard.h"
#include "app/resources.h"
#include "app/single_instance.h"
#include "app/snapshot.h"
#include "core/error.h"
#include "core/regular_file.h"
#include "models/model_context.h"
#include "models/persistence.h"
#include "scanner/text_recognizer.h"
#include "views/library_message_bar.h"
#include "views/main_window.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace vorla {

namespace {

// Scripted runs (offscreen, minimal) must end instead of waiting for a click.
bool hasRealDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

// On standard error, and in a message box where someone can read it.
void reportFatal(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (hasRealDisplay())
        QMessageBox::critical(nullptr, QStringLiteral("Vorla"), message);
}

} // namespace

VorlaApp::VorlaApp() = default;

VorlaApp::~VorlaApp()
{
    if (m_refresher)
        m_refresher->cancel();
}

QString VorlaApp::fatalStoreMessage(const QString &error)
{
    return QStringLiteral("Could not open the Vorla library: ") + error;
}

bool VorlaApp::start()
{
    // "…/Vorla.store/" is no spelling of a library: refused before any lock is taken.
    const QString pathProblem = Persistence::storePathProblem();
    if (!pathProblem.isEmpty()) {
        reportFatal(fatalStoreMessage(pathProblem));
        return false;
    }
    // One Vorla per library, however its path is spelled: a second one shows the first
    // one's window and leaves.
    m_instance = std::make_unique<SingleInstance>(Persistence::storeURL().toLocalFile());
    const SingleInstance::Claim claim = m_instance->claim();
    // A hand-over exits with 0 and no message, since the other Vorla showed its window. Busy exits
    // with 1 and says who holds the library.
    if (claim != SingleInstance::Claim::owner) {
        m_exitStatus = claim == SingleInstance::Claim::handedOver ? 0 : 1;
        if (claim == SingleInstance::Claim::busy)
            reportFatal(m_instance->busyMessage());
        return false;
    }
    try {
        // The library is opened only once this process holds it. Any std::exception thrown while
        // opening becomes a fatal message.
        m_context = Persistence::makeContainer();
    } catch (const std::exception &error) {
        reportFatal(fatalStoreMessage(QString::fromUtf8(error.what())));
        return false;
    }

    const auto &environment = DebugHooks::env();
    const auto seed = environment.constFind(QStringLiteral("VORLA_SEED_DEMO"));
    // Demo records are added only when VORLA_SEED_DEMO is exactly "1".
    if (seed != environment.constEnd() && *seed == u"1")
        DemoData::seedIfEmpty(*m_context);

    m_appState = std::make_unique<AppState>();
    m_refresher = std::make_unique<MetadataRefresher>(MetadataRefresher::facadeLookup());
    m_batchMatcher = std::make_unique<BatchMatcher>();
    m_batchMatcher->setContext(m_context.get());
    m_batchMatcher->setRefresher(m_refresher.get());
    m_window = std::make_unique<MainWindow>(m_context.get(), m_appState.get(), m_refresher.get());
    m_window->setBatchMatcher(m_batchMatcher.get());
    LibraryMessageBar::install(m_window.get(), m_context.get());
    m_quitGuard = std::make_unique<QuitGuard>(m_window.get(), m_context.get());
    // The lambda runs on the window's thread because the window is its context object. It clears
    // only the minimized flag, so a maximized or full-screen state is kept, before it raises the
    // window.
    QObject::connect(m_instance.get(), &SingleInstance::activationRequested, m_window.get(),
                     [window = m_window.get()] {
                         window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                         window->raise();
                         window->activateWindow();
                     });

    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // This is scheduled after show(), so the snapshot timer finds the main window among the
    // visible top-level windows.
    DebugHooks::scheduleSnapshotIfRequested();
    TextRecognizer::warmUpOnce();
    return true;
}

int VorlaApp::run()
{
    initResources();
    QApplication::setApplicationDisplayName(QStringLiteral("Vorla"));
    QApplication::setDesktopFileName(QStringLiteral("vorla"));
    QApplication::setWindowIcon(IconRenderer::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(true);
    // The app object lives only within run(). It is made after the application's name and icon are
    // set, and it is destroyed once the event loop has ended.
    VorlaApp app;
    if (!app.start())
        return app.exitStatus();
    const int status = QApplication::exec();
    // The windows are gone: no worker that the app now waits for may wait on a read.
    RegularFile::stopWaiting();
    return status;
}

} // namespace vorla
