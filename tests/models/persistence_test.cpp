/*
 * Checks where the library file is placed and how a bad location is refused. VORLA_STORE picks the
 * file: empty means Vorla/Vorla.store under the generic data folder, and storeURL creates that
 * folder; a relative value resolves against the working folder; a value ending in a slash is
 * refused, and makeContainer throws StoreError. The last test runs the whole program against a
 * file of junk bytes and reads its exit status and its error output.
 */
#include "app/vorla_process.h"
#include "core/error.h"
#include "models/model_context.h"
#include "models/persistence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorla;

namespace {

// Sets VORLA_STORE for its own lifetime and then unsets it, so no test leaves the variable behind
// for the next one.
struct ScopedStoreVariable
{
    explicit ScopedStoreVariable(const QByteArray &value) { qputenv("VORLA_STORE", value); }
    ~ScopedStoreVariable() { qunsetenv("VORLA_STORE"); }
};

} // namespace

TEST(Persistence, StoreLocation)
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    {
        ScopedStoreVariable empty("");
        // Taken before storeURL runs, because that call makes the folder; the permission check
        // below only means something for a folder this run created.
        const bool existed = QFileInfo::exists(dataFolder + QStringLiteral("/Vorla"));
        EXPECT_EQ(Persistence::storeURL().toLocalFile(), dataFolder + QStringLiteral("/Vorla/Vorla.store"));
        EXPECT_TRUE(QFileInfo(dataFolder + QStringLiteral("/Vorla")).isDir());
        // The folder made for the library is its owner's alone.
        if (!existed) {
            // Masking must leave nothing: no group read, other read or other execute bit.
            EXPECT_EQ(QFileInfo(dataFolder + QStringLiteral("/Vorla")).permissions()
                    & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
                QFileDevice::Permissions());
        }
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("elsewhere/My.store"));
    ScopedStoreVariable set(file.toUtf8());
    EXPECT_EQ(Persistence::storeURL(), QUrl::fromLocalFile(file));
    // No folder is made for a chosen location.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
    // The missing folder "elsewhere" is not made, so the container cannot be created there.
    EXPECT_THROW(Persistence::makeContainer(), StoreError);
}

TEST(Persistence, RelativeStorePathResolvesAgainstWorkingFolder)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Asserted so that nothing below runs against the wrong working folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        ScopedStoreVariable relative("lib.store");
        EXPECT_EQ(Persistence::storeURL().toLocalFile(), QDir(dir.path()).filePath(QStringLiteral("lib.store")));
        EXPECT_NO_THROW(Persistence::makeContainer());
    }
    QDir::setCurrent(previous);
    // makeContainer made the file at the resolved path, in the temporary folder.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("lib.store"))));
}

// "…/lib.store/" names no file: refused, rather than read as "…/lib.store" by one part and
// as something else by another.
TEST(Persistence, APathThatEndsInASlashIsNoLibrary)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lib.store"));
    ScopedStoreVariable set((file + u'/').toUtf8());
    EXPECT_EQ(Persistence::storePathProblem(),
        QStringLiteral("\u201c%1/\u201d ends in a slash, but a library is a file: name it without "
                       "the slash.")
            .arg(file));
    EXPECT_THROW(Persistence::makeContainer(), StoreError);
    // The refusal creates nothing, neither a file nor a folder by that name.
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(Persistence, DamagedLibraryStopsTheApplication)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Vorla.store"));
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Junk bytes with no library in them.
    file.write(QByteArray(2048, 'z'));
    file.close();
    // The offscreen platform lets the program start without a display.
    const test::VorlaRun run = test::runVorla({{QStringLiteral("VORLA_STORE"), store},
                                               {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_TRUE(run.standardError.contains("Could not open the Vorla library: The library file"))
        << run.standardError.constData();
}
