// Reading the files a person names (photos, lists, covers, collection files), where a FIFO, a
// device or a stalled network mount could keep a read from ever returning: only regular files
// are opened, and whoever waits for a read stops waiting when asked to or when the
// application quits, even if the read itself never returns.
#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

namespace vorla {

// A file that could not be read; what() names the file and the cause.
class FileReadError : public Error
{
public:
    enum class Cause { missing, folder, notRegularFile, unreadable, tooLarge };

    // `systemError` is the errno of an unreadable file.
    FileReadError(Cause cause, const QString &path, int systemError = 0);
    Cause cause() const { return m_cause; }
    int systemError() const { return m_systemError; }

    // The message of a cause, for readers that say it in their own sentence.
    static QString describe(Cause cause, const QString &path, int systemError = 0);

private:
    Cause m_cause;
    int m_systemError;
};

namespace RegularFile {

// Stopped once the application quits (stopWaiting(), or at the latest when the application
// object is destroyed): reads waited for after that end at once.
std::stop_token quitting();
// Called when the last window has closed, before anything waits for its workers.
void stopWaiting();

// Runs `work` on a thread of its own and waits for it until it ends, `stop` is requested or
// the application quits; in the last two cases throws CancelledError and leaves the thread
// to end whenever its call returns. When either is already so, `work` is never started.
// `work` must own everything it touches.
void runDetached(std::function<void()> work, std::stop_token stop);

// The file at `path` opened for reading, sequential. Its type is checked before it is opened
// and again on the open descriptor, and the open cannot wait for a writer, so a FIFO, socket
// or device is refused ("… is not a regular file.") instead of blocking. Reads come from a
// thread of the device's own, a piece ahead: a read that never returns ends the caller's
// wait with CancelledError once `stop` is requested or the application quits. At most
// `maxBytes` are read; the next read after them fails with a tooLarge FileReadError. Throws
// FileReadError when the file cannot be opened.
std::unique_ptr<QIODevice> open(const QString &path, qint64 maxBytes, std::stop_token stop);

// The whole file through open(). Throws FileReadError (tooLarge past `maxBytes`) and
// CancelledError.
QByteArray read(const QString &path, qint64 maxBytes, std::stop_token stop);

// The error a device of open() met, rethrown (FileReadError or CancelledError); nothing when
// it met none.
void rethrowFailure(const QIODevice &device);

} // namespace RegularFile

} // namespace vorla
