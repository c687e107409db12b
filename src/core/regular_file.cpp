#include "core/regular_file.h"

#include "core/quoted_file_name.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorla {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FileReadError", text);
}

// Reads are asked of the system a piece at a time; a reader that asks for less is served
// from the rest of the piece.
constexpr qint64 kPieceBytes = 1024 * 1024;

std::stop_source &quitSource()
{
    static std::stop_source source;
    return source;
}

// An open descriptor, closed by whoever lets go of it last: the reader, or a read that
// returned after its reader stopped waiting.
struct Descriptor
{
    int fd = -1;
    qint64 size = 0; // as the file was opened
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens a regular file without ever waiting: the type is checked before the open, the open
// does not wait for a FIFO's writer, and the descriptor is checked again in case the name
// was swapped in between. Fills `opened` or throws FileReadError.
void openRegular(const QByteArray &name, const QString &path, qint64 maxBytes, Descriptor &opened)
{
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0) {
        const int error = errno;
        throw FileReadError(error == ENOENT || error == ENOTDIR ? FileReadError::Cause::missing
                                                                : FileReadError::Cause::unreadable,
            path, error);
    }
    if (S_ISDIR(status.st_mode))
        throw FileReadError(FileReadError::Cause::folder, path);
    if (!S_ISREG(status.st_mode))
        throw FileReadError(FileReadError::Cause::notRegularFile, path);
    if (status.st_size > maxBytes)
        throw FileReadError(FileReadError::Cause::tooLarge, path);

    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        throw FileReadError(FileReadError::Cause::unreadable, path, error);
    }
    Descriptor owned { fd };
    if (::fstat(fd, &status) != 0)
        throw FileReadError(FileReadError::Cause::unreadable, path, errno);
    if (!S_ISREG(status.st_mode))
        throw FileReadError(FileReadError::Cause::notRegularFile, path);
    // Regular files ignore the flag, but reads must not fail with EAGAIN on a system where
    // they would not.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        throw FileReadError(FileReadError::Cause::unreadable, path, errno);
    owned.fd = -1;
    opened.fd = fd;
    opened.size = status.st_size;
}

// A sequential device over a descriptor whose every read runs detached.
class RegularFileDevice : public QIODevice
{
public:
    RegularFileDevice(
        std::shared_ptr<Descriptor> descriptor, QString path, qint64 maxBytes, std::stop_token stop)
        : m_descriptor(std::move(descriptor))
        , m_path(std::move(path))
        , m_maxBytes(maxBytes)
        , m_stop(std::move(stop))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    std::exception_ptr failure() const { return m_failure; }
    // The file's size when it was opened.
    qint64 openedSize() const { return m_descriptor->size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_failure)
            return -1;
        if (m_offset == m_piece.size() && !m_atEnd && !fill())
            return -1;
        const qint64 count = std::min<qint64>(maxSize, m_piece.size() - m_offset);
        std::copy_n(m_piece.constData() + m_offset, count, data);
        m_offset += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The next piece from the system; false with the failure kept when there is none.
    bool fill()
    {
        struct Result
        {
            QByteArray bytes;
            int error = 0;
        };
        auto result = std::make_shared<Result>();
        // One byte past the limit tells a file that is too large from one that just fits.
        const qint64 want = std::min(kPieceBytes, m_maxBytes - m_delivered + 1);
        try {
            RegularFile::runDetached(
                [result, descriptor = m_descriptor, want] {
                    result->bytes.resize(want);
                    ssize_t count = 0;
                    do {
                        count = ::read(descriptor->fd, result->bytes.data(), size_t(want));
                    } while (count < 0 && errno == EINTR);
                    if (count < 0) {
                        result->error = errno;
                        result->bytes.clear();
                    } else {
                        result->bytes.truncate(count);
                    }
                },
                m_stop);
        } catch (...) {
            m_failure = std::current_exception();
            return false;
        }
        if (result->error) {
            m_failure = std::make_exception_ptr(
                FileReadError(FileReadError::Cause::unreadable, m_path, result->error));
            return false;
        }
        m_delivered += result->bytes.size();
        if (m_delivered > m_maxBytes) {
            m_failure
                = std::make_exception_ptr(FileReadError(FileReadError::Cause::tooLarge, m_path));
            return false;
        }
        m_atEnd = result->bytes.isEmpty();
        m_piece = std::move(result->bytes);
        m_offset = 0;
        return true;
    }

    std::shared_ptr<Descriptor> m_descriptor;
    QString m_path;
    qint64 m_maxBytes;
    std::stop_token m_stop;
    QByteArray m_piece;
    qsizetype m_offset = 0;
    qint64 m_delivered = 0;
    bool m_atEnd = false;
    std::exception_ptr m_failure;
};

} // namespace

FileReadError::FileReadError(Cause cause, const QString &path, int systemError)
    : Error(describe(cause, path, systemError))
    , m_cause(cause)
    , m_systemError(systemError)
{ }

QString FileReadError::describe(Cause cause, const QString &path, int systemError)
{
    const QString name = quotedFileName(QFileInfo(path).fileName());
    switch (cause) {
    case Cause::missing:
        return tr("The file %1 couldn\u2019t be opened because there is no such file.").arg(name);
    case Cause::folder:
        return tr("The file %1 couldn\u2019t be opened because it is a folder.").arg(name);
    case Cause::notRegularFile:
        return tr("%1 is not a regular file.").arg(name);
    case Cause::tooLarge:
        return tr("The file %1 is too large.").arg(name);
    case Cause::unreadable:
        break;
    }
    if (systemError == EACCES || systemError == EPERM) {
        return tr("The file %1 couldn\u2019t be opened because you don\u2019t have permission to "
                  "view it.")
            .arg(name);
    }
    return tr("The file %1 couldn\u2019t be read (%2).")
        .arg(name, QString::fromStdString(std::generic_category().message(systemError)));
}

namespace RegularFile {

std::stop_token quitting()
{
    static std::once_flag once;
    // Post routines run before the application waits for its thread pools to finish.
    std::call_once(once, [] { qAddPostRoutine(stopWaiting); });
    return quitSource().get_token();
}

void stopWaiting()
{
    quitSource().request_stop();
}

void runDetached(std::function<void()> work, std::stop_token stop)
{
    struct State
    {
        std::mutex mutex;
        std::condition_variable_any finished;
        bool done = false;
        std::exception_ptr error;
    };
    // A wait that is already over starts nothing: the work could otherwise end before the
    // waiter looks and hand back its own result instead of the cancellation.
    if (stop.stop_requested() || quitting().stop_requested())
        throw CancelledError();
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->error = error;
        state->finished.notify_all();
    }).detach();

    std::stop_source either;
    const auto forward = [&either] { either.request_stop(); };
    const std::stop_callback onStop(stop, forward);
    const std::stop_callback onQuit(quitting(), forward);
    std::unique_lock lock(state->mutex);
    if (!state->finished.wait(lock, either.get_token(), [&state] { return state->done; }))
        throw CancelledError();
    if (state->error)
        std::rethrow_exception(state->error);
}

namespace {

std::unique_ptr<RegularFileDevice> openDevice(
    const QString &path, qint64 maxBytes, std::stop_token stop)
{
    // The open is waited for like a read: on a stalled mount even stat may not return.
    auto opened = std::make_shared<Descriptor>();
    runDetached([opened, name = QFile::encodeName(path), path,
                    maxBytes] { openRegular(name, path, maxBytes, *opened); },
        stop);
    return std::make_unique<RegularFileDevice>(opened, path, maxBytes, std::move(stop));
}

} // namespace

std::unique_ptr<QIODevice> open(const QString &path, qint64 maxBytes, std::stop_token stop)
{
    return openDevice(path, maxBytes, std::move(stop));
}

QByteArray read(const QString &path, qint64 maxBytes, std::stop_token stop)
{
    const std::unique_ptr<RegularFileDevice> device = openDevice(path, maxBytes, stop);
    QByteArray bytes;
    // The whole file in one allocation, and the byte that tells whether it grew.
    bytes.reserve(qsizetype(std::min(device->openedSize(), maxBytes)) + 1);
    for (;;) {
        const qsizetype size = bytes.size();
        const qint64 want = std::max<qint64>(bytes.capacity() - size, 1);
        bytes.resize(size + want);
        const qint64 count = device->read(bytes.data() + size, want);
        if (count < 0) {
            rethrowFailure(*device);
            throw FileReadError(FileReadError::Cause::unreadable, path, EIO);
        }
        bytes.truncate(size + std::max<qint64>(count, 0));
        if (count <= 0)
            return bytes;
    }
}

void rethrowFailure(const QIODevice &device)
{
    if (const auto *file = dynamic_cast<const RegularFileDevice *>(&device);
        file && file->failure())
        std::rethrow_exception(file->failure());
}

} // namespace RegularFile

} // namespace vorla
