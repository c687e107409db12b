// Shared entry of every test program: an offscreen application and private settings; a
// QApplication where widgets are tested, a QGuiApplication below them.
#ifdef VORLA_TEST_WIDGETS
#include "views/components/popup_accessibility.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt warns on standard error without a runtime folder, and the processes the tests start
    // inherit it: give them a private one when the caller's environment has none.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Keep tests away from the user's real settings, caches and library.
    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
#ifdef VORLA_TEST_WIDGETS
    // As the application does.
    vorla::installPopupAccessibility();
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("Vorla"));
    QCoreApplication::setApplicationName(QStringLiteral("VorlaTests"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
