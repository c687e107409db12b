#include "core/private_files.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorla::PrivateFiles {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// The folder at `path` with mode 0700: made when missing, narrowed when wider. A link, or
// anything but a folder, is left alone.
bool makeFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), kFolderMode) == 0)
        return true; // the mode is narrowed by the umask only, never widened
    if (errno != EEXIST)
        return false;
    struct stat status = {};
    if (::lstat(path.constData(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode)) {
        // Someone's own arrangement (a cache on another disk): used, not changed.
        struct stat target = {};
        return ::stat(path.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    if (!S_ISDIR(status.st_mode))
        return false;
    if ((status.st_mode & 07777) != kFolderMode && status.st_uid == ::geteuid())
        ::chmod(path.constData(), kFolderMode);
    return true;
}

} // namespace

bool makeFolders(const QString &parent, const QString &relativePath)
{
    if (!QDir().mkpath(parent))
        return false;
    QString path = QDir(parent).absolutePath();
    bool made = false;
    for (const QString &name : relativePath.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + name;
        made = makeFolder(QFile::encodeName(path));
        if (!made)
            return false;
    }
    return made;
}

bool createFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool makeFile(const QString &path)
{
    if (createFile(path))
        return true;
    const QByteArray name = QFile::encodeName(path);
    // Opened without following a link, so only a regular file of ours is narrowed.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status = {};
    bool privateFile = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (privateFile && (status.st_mode & 07777) != kFileMode)
        privateFile = status.st_uid == ::geteuid() && ::fchmod(fd, kFileMode) == 0;
    ::close(fd);
    return privateFile;
}

} // namespace vorla::PrivateFiles
