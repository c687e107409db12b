/*
 * Checks that PrivateFiles makes folders and files that only their owner can reach. New ones get
 * 0700 or 0600, and existing ones are narrowed with their contents kept, while the parent passed
 * in keeps its own mode. A symbolic link, or something of another type in the place, is refused or
 * left untouched rather than followed.
 */
#include "core/private_files.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vorla;
using vorla::test::readFile;
using vorla::test::writeFile;

namespace {

// Uses lstat so a link reports its own mode, not its target's. It gives -1 when the path cannot be
// read, and the mask drops the file-type bits, keeping the permission, setuid, setgid and sticky
// bits.
int modeOf(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// A failing chmod ends only this helper, as fatal gtest assertions do in a void function; the test
// itself goes on.
void setMode(const QString &path, int mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

} // namespace

TEST(PrivateFiles, FoldersAreMadeOrNarrowedToTheOwnerAlone)
{
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("config"));

    // New: the parent is made with the usual mode, each of ours 0700.
    ASSERT_TRUE(PrivateFiles::makeFolders(parent, QStringLiteral("Vorla/http")));
    // Only the folders named relative to the parent are narrowed.
    EXPECT_NE(modeOf(parent), 0700);
    EXPECT_EQ(modeOf(parent + QStringLiteral("/Vorla")), 0700);
    EXPECT_EQ(modeOf(parent + QStringLiteral("/Vorla/http")), 0700);

    // Made wider by an earlier run: narrowed, contents kept; the user's parent keeps its mode.
    setMode(parent, 0755);
    setMode(parent + QStringLiteral("/Vorla"), 0755);
    setMode(parent + QStringLiteral("/Vorla/http"), 0775);
    writeFile(parent + QStringLiteral("/Vorla/http/entry"), "kept");
    ASSERT_TRUE(PrivateFiles::makeFolders(parent, QStringLiteral("Vorla/http")));
    EXPECT_EQ(modeOf(parent), 0755);
    EXPECT_EQ(modeOf(parent + QStringLiteral("/Vorla")), 0700);
    EXPECT_EQ(modeOf(parent + QStringLiteral("/Vorla/http")), 0700);
    EXPECT_EQ(readFile(parent + QStringLiteral("/Vorla/http/entry")), "kept");
}

TEST(PrivateFiles, ALinkOrAFileInAFoldersPlaceIsLeftAlone)
{
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    setMode(elsewhere, 0755);
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath(QStringLiteral("Vorla"))));
    // The call succeeds, yet the folder the link points to keeps 0755, so the link is not followed
    // to change modes.
    EXPECT_TRUE(PrivateFiles::makeFolders(dir.path(), QStringLiteral("Vorla")));
    EXPECT_EQ(modeOf(elsewhere), 0755);

    writeFile(dir.filePath(QStringLiteral("plain")), "x");
    setMode(dir.filePath(QStringLiteral("plain")), 0644);
    // A regular file where a folder is needed fails the call and keeps its mode 0644.
    EXPECT_FALSE(PrivateFiles::makeFolders(dir.path(), QStringLiteral("plain/http")));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("plain"))), 0644);
}

TEST(PrivateFiles, FilesAreCreatedOrNarrowedWithoutLosingWhatTheyHold)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.conf"));
    EXPECT_TRUE(PrivateFiles::makeFile(fresh));
    EXPECT_EQ(modeOf(fresh), 0600);
    EXPECT_EQ(QFileInfo(fresh).size(), 0);

    const QString existing = dir.filePath(QStringLiteral("Vorla.conf"));
    writeFile(existing, "[General]\nviewMode=list\n");
    setMode(existing, 0644);
    EXPECT_FALSE(PrivateFiles::createFile(existing)); // never truncated
    EXPECT_EQ(modeOf(existing), 0644);
    // Where createFile refuses an existing file, makeFile takes it and narrows it from 0644 to
    // 0600.
    EXPECT_TRUE(PrivateFiles::makeFile(existing));
    EXPECT_EQ(modeOf(existing), 0600);
    EXPECT_EQ(readFile(existing), "[General]\nviewMode=list\n");

    // A link in the file's place is not followed: what it points to keeps its mode.
    const QString target = dir.filePath(QStringLiteral("target"));
    writeFile(target, "someone else's");
    setMode(target, 0644);
    const QString link = dir.filePath(QStringLiteral("link.conf"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(PrivateFiles::makeFile(link));
    EXPECT_EQ(modeOf(target), 0644);
    // A folder in the file's place is refused.
    EXPECT_FALSE(PrivateFiles::makeFile(dir.path()));
}
