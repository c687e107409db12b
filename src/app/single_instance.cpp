#include "app/single_instance.h"

#include "core/quoted_file_name.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorla {

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";
// Between two looks at a lock or a socket that is not there yet.
constexpr int kRetryMs = 20;
// A link to a link to … is followed this far, as the system does.
constexpr int kMaxLinks = 40;
// More than any lock holds; a bigger file is not a lock.
constexpr qint64 kMaxLockSize = 4096;

QString runtimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

QString keyed(const QByteArray &key)
{
    return runtimeFolder() + QStringLiteral("/vorla-")
        + QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

// The device and inode of a regular file, the same for every name it has.
std::optional<QByteArray> fileIdentity(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return QByteArray("inode:") + QByteArray::number(quint64(status.st_dev)) + ':'
        + QByteArray::number(quint64(status.st_ino));
}

// What a lock file says of the process that holds it.
struct LockContent
{
    enum State {
        missing, // gone between two looks
        unreadable, // empty, being written, or not a lock at all
        live, // a live process on this host, of the program that wrote it
        dead, // a process on this host that is gone, or a number reused by another program
        foreign, // written on another host
    };
    State state = missing;
    qint64 pid = 0;
    QString host;
};

// The name of the program a process runs, or nothing when it cannot be told.
std::optional<QString> programOf(qint64 pid)
{
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/exe";
    char buffer[4096];
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer);
    if (size <= 0)
        return std::nullopt;
    QByteArray path(buffer, size);
    constexpr char deleted[] = " (deleted)";
    if (path.endsWith(deleted))
        path.chop(qsizetype(sizeof deleted) - 1);
    return QFileInfo(QFile::decodeName(path)).fileName();
}

// As QLockFile tells a live holder: the process exists and runs the program named in the lock.
bool isRunning(qint64 pid, const QString &program)
{
    if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
        return false;
    // Without /proc nothing more can be told.
    if (!programOf(QCoreApplication::applicationPid()))
        return true;
    const std::optional<QString> running = programOf(pid);
    return running && *running == QFileInfo(program).fileName();
}

LockContent readLock(const QString &fileName)
{
    LockContent content;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        content.state = file.exists() ? LockContent::unreadable : LockContent::missing;
        return content;
    }
    content.state = LockContent::unreadable;
    if (file.size() > kMaxLockSize)
        return content;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // pid, program, host name, host id, boot id; the last two since Qt 5.10.
    if (lines.size() < 3)
        return content;
    bool isNumber = false;
    content.pid = lines[0].toLongLong(&isNumber);
    if (!isNumber || content.pid <= 0) {
        content.pid = 0;
        return content;
    }
    const QString program = QString::fromUtf8(lines[1]);
    content.host = QString::fromUtf8(lines[2]);
    const QByteArray hostID = lines.value(3);
    const QByteArray bootID = lines.value(4);

    bool sameHost = content.host.isEmpty() || content.host == QSysInfo::machineHostName();
    const QByteArray ourHostID = QSysInfo::machineUniqueId();
    if (!hostID.isEmpty() && !ourHostID.isEmpty())
        sameHost = hostID == ourHostID;
    if (!sameHost) {
        content.state = LockContent::foreign;
        return content;
    }
    const bool rebooted = !bootID.isEmpty() && bootID != QSysInfo::bootUniqueId();
    content.state
        = !rebooted && isRunning(content.pid, program) ? LockContent::live : LockContent::dead;
    return content;
}

// A lock is a regular file. Anything else in its place is no lock, and is cleared away: a
// FIFO would block whoever opens it, a dangling link could never be locked or read. Returns
// false when it cannot be (a folder).
bool clearWhatIsNoLock(const QString &fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    struct stat status = {};
    if (::lstat(name.constData(), &status) != 0 || S_ISREG(status.st_mode))
        return true;
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

// A lock that cannot even be opened was not made by a Vorla of this user, which makes its
// locks readable.
bool cannotBeOpened(const QString &fileName)
{
    const int fd
        = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    ::close(fd);
    return false;
}

// A new library file is made here, by the process that holds its lock, so that it has an
// identity before anyone can link to it; the store writes it from the start as it would.
// Private to its owner, like every library file.
void createLibraryFile(const QString &path)
{
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

// Answers later Vorlas on a thread of its own, so a window that is still being built, a long
// save or a modal dialog never keeps the answer waiting.
class SingleInstanceListener
{
public:
    explicit SingleInstanceListener(SingleInstance *owner)
        : m_owner(owner)
    {
        m_anchor.moveToThread(&m_thread);
        m_thread.setObjectName(QStringLiteral("Vorla single instance"));
        m_thread.start();
    }
    ~SingleInstanceListener()
    {
        // The servers close on their own thread, and the anchor comes home to be destroyed.
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, home] {
                m_servers.clear();
                m_anchor.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    SingleInstanceListener(const SingleInstanceListener &) = delete;
    SingleInstanceListener &operator=(const SingleInstanceListener &) = delete;

    // Listens on every name; returns how many it listens on.
    int listen(const QStringList &names)
    {
        int listening = 0;
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, &names, &listening] {
                for (const QString &name : names)
                    listening += listenOn(name) ? 1 : 0;
            },
            Qt::BlockingQueuedConnection);
        return listening;
    }

private:
    // On the listener's thread.
    bool listenOn(const QString &name)
    {
        auto listening = std::make_unique<QLocalServer>();
        listening->setSocketOptions(QLocalServer::UserAccessOption);
        // We hold the library, so a socket left by a crashed owner is stale.
        QLocalServer::removeServer(name);
        if (!listening->listen(name))
            return false;
        QLocalServer *server = m_servers.emplace_back(std::move(listening)).get();
        SingleInstance *owner = m_owner;
        QObject::connect(server, &QLocalServer::newConnection, server, [server, owner] {
            while (QLocalSocket *socket = server->nextPendingConnection()) {
                QObject::connect(
                    socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, owner] {
                    if (!socket->canReadLine())
                        return;
                    if (socket->readLine() == kShowRequest) {
                        // Shown by the owner's thread once its event loop runs; the window it
                        // shows at the end of its start comes to the front either way.
                        QMetaObject::invokeMethod(
                            owner, [owner] { emit owner->activationRequested(); },
                            Qt::QueuedConnection);
                        socket->write(kShownAnswer);
                        socket->flush();
                    }
                    socket->disconnectFromServer();
                });
            }
        });
        return true;
    }

    SingleInstance *m_owner;
    QThread m_thread;
    // Lives on the thread; the servers are made and destroyed there.
    QObject m_anchor;
    std::vector<std::unique_ptr<QLocalServer>> m_servers;
};

SingleInstance::SingleInstance(const QString &libraryPath, QObject *parent)
    : QObject(parent)
    , m_libraryPath(canonicalLibraryPath(libraryPath))
    , m_lock(m_libraryPath + QStringLiteral(".lock"))
{
    // Only a lock whose process is gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    // Stop answering before the locks go.
    m_listener.reset();
}

QString SingleInstance::canonicalLibraryPath(const QString &libraryPath)
{
    QString path = QFileInfo(libraryPath).absoluteFilePath();
    // A link to a library that does not exist yet leads to where it will be made.
    for (int i = 0; i < kMaxLinks; ++i) {
        const QFileInfo info(path);
        if (!info.isSymLink() || info.exists())
            break;
        path = info.symLinkTarget();
    }
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

QStringList SingleInstance::serverNames(const QString &libraryPath)
{
    const QString path = canonicalLibraryPath(libraryPath);
    QStringList names;
    if (const std::optional<QByteArray> identity = fileIdentity(path))
        names.append(keyed(*identity));
    names.append(keyed(path.toUtf8()));
    return names;
}

SingleInstance::Take SingleInstance::take(QLockFile &lock, const QDeadlineTimer &deadline)
{
    QDeadlineTimer unreadableFor(QDeadlineTimer::Forever);
    for (bool lastLook = false;; lastLook = lastLook || deadline.hasExpired()) {
        if (!clearWhatIsNoLock(lock.fileName()))
            return Take::unavailable;
        // QLockFile takes over a lock whose process on this host is gone by itself.
        if (lock.tryLock(0))
            return Take::taken;
        if (lock.error() != QLockFile::LockFailedError)
            return Take::unavailable;
        const QString fileName = lock.fileName();
        const LockContent content = readLock(fileName);
        m_owner = content.pid;
        m_ownerHost.clear();
        switch (content.state) {
        case LockContent::missing:
            if (!lastLook)
                continue;
            break;
        case LockContent::live:
            return Take::held;
        case LockContent::foreign:
            m_owner = 0;
            m_ownerHost = content.host;
            return Take::held;
        case LockContent::unreadable:
            // A lock is written just after it is made: give its maker a moment.
            if (unreadableFor.isForever())
                unreadableFor.setRemainingTime(kUnreadableLockGraceMs);
            if (!unreadableFor.hasExpired())
                break;
            [[fallthrough]];
        case LockContent::dead:
            // Stale. A process that still holds the file open (the one making it) keeps it.
            if (lock.removeStaleLockFile() || !QFileInfo::exists(fileName))
                continue;
            if (cannotBeOpened(fileName) && QFile::remove(fileName))
                continue;
            // No lock can be removed from a folder that cannot be written; a library there
            // opens read-only.
            if (!QFileInfo(QFileInfo(fileName).absolutePath()).isWritable())
                return Take::unavailable;
            break;
        }
        if (lastLook)
            return Take::held;
        QThread::msleep(kRetryMs);
    }
}

SingleInstance::Claim SingleInstance::claim()
{
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    const Take byPath = take(m_lock, deadline);
    if (byPath == Take::held) {
        // A Vorla on another host cannot be asked.
        if (!m_ownerHost.isEmpty())
            return Claim::busy;
        return askOwnerToShow(deadline, true) ? Claim::handedOver : Claim::busy;
    }

    // The same file under another name (a hard link) has a lock of its own beside it; the
    // lock named after the file's identity is the same for every name.
    if (byPath == Take::taken && !QFileInfo::exists(m_libraryPath)
        && QFileInfo(QFileInfo(m_libraryPath).absolutePath()).isDir()) {
        createLibraryFile(m_libraryPath);
    }
    if (const std::optional<QByteArray> identity = fileIdentity(m_libraryPath)) {
        m_identityLock = std::make_unique<QLockFile>(keyed(*identity) + QStringLiteral(".lock"));
        m_identityLock->setStaleLockTime(0);
        switch (take(*m_identityLock, deadline)) {
        case Take::taken:
            break;
        case Take::held:
            m_identityLock.reset();
            m_lock.unlock();
            return askOwnerToShow(deadline, true) ? Claim::handedOver : Claim::busy;
        case Take::unavailable:
            m_identityLock.reset();
            break;
        }
    }

    // With neither lock (a folder that cannot be written, no runtime folder) the library
    // opens read-only, so nothing can be overwritten; a running Vorla still shows its
    // window rather than have a second one.
    if (!m_lock.isLocked() && !m_identityLock && askOwnerToShow(deadline, false))
        return Claim::handedOver;
    listen();
    return Claim::owner;
}

QString SingleInstance::busyMessage() const
{
    if (!m_ownerHost.isEmpty()) {
        return QCoreApplication::translate(
            "SingleInstance", "The Vorla library %1 is in use by Vorla on %2.")
            .arg(quotedFileName(m_libraryPath), m_ownerHost);
    }
    if (m_owner <= 0) {
        return QCoreApplication::translate(
            "SingleInstance", "The Vorla library %1 is in use by another Vorla.")
            .arg(quotedFileName(m_libraryPath));
    }
    return QCoreApplication::translate(
        "SingleInstance", "The Vorla library %1 is in use by another Vorla (process %2).")
        .arg(quotedFileName(m_libraryPath))
        .arg(m_owner);
}

bool SingleInstance::askOwnerToShow(const QDeadlineTimer &deadline, bool waitForOwner)
{
    for (;;) {
        // Named again on every look: the file may have been made meanwhile.
        for (const QString &name : serverNames(m_libraryPath)) {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(int(deadline.remainingTime())))
                continue;
            socket.write(kShowRequest);
            if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
                return false;
            while (!socket.canReadLine()) {
                if (deadline.hasExpired()
                    || !socket.waitForReadyRead(int(deadline.remainingTime())))
                    return false;
            }
            return socket.readLine() == kShownAnswer;
        }
        // The owner may have its lock and not yet listen: a start at the same instant.
        if (!waitForOwner || deadline.hasExpired())
            return false;
        QThread::msleep(kRetryMs);
    }
}

void SingleInstance::listen()
{
    m_listener = std::make_unique<SingleInstanceListener>(this);
    // Without a socket later processes find no owner to ask and say the library is in use.
    m_listener->listen(serverNames(m_libraryPath));
}

} // namespace vorla
