// One Vorla per library: each save writes whole records from its own copy, so two processes
// on one file would overwrite each other's edits. The library is the file, however its path
// is spelled. The first process takes a lock beside it, where its path leads once every link
// is followed, and a second lock in the runtime folder named after the file's device and
// inode, so a hard link under another name is the same library (a new library's empty file
// is made once the first lock is held, so that it has an identity from the start). It
// answers on local sockets named after both, from a thread of its own; a later process asks
// it to show its window instead of opening the library a second time.
#pragma once

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace vorla {

class SingleInstanceListener;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        owner, // this process has the library
        handedOver, // another Vorla has it and showed its window
        busy, // another Vorla has it and did not answer in time, or runs on another host
    };

    // How long a later process waits for the owner to listen and answer.
    static constexpr int kAnswerTimeoutMs = 2000;
    // How long a lock stays unreadable (being written, or not a lock at all) before it is
    // taken for stale.
    static constexpr int kUnreadableLockGraceMs = 250;

    explicit SingleInstance(const QString &libraryPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the library (a lock that names no live Vorla on this host is taken over) or asks
    // its owner to show its window.
    Claim claim();
    // The process holding the library when claim() said busy; 0 when unknown or on another
    // host.
    qint64 owner() const { return m_owner; }
    // The other computer whose Vorla holds the library, when that is why claim() said busy.
    const QString &ownerHost() const { return m_ownerHost; }
    // "The Vorla library “…” is in use by another Vorla (process N).", "… is in use by Vorla
    // on <host>." for a lock written on another computer, or "… is in use by another Vorla."
    // when the holder cannot be told.
    QString busyMessage() const;

    // The library as every spelling of it leads to it: links followed, folders made canonical.
    static QString canonicalLibraryPath(const QString &libraryPath);
    // The local sockets a Vorla holding the library answers on: one keyed by the file's
    // device and inode (while it exists), one by its canonical path.
    static QStringList serverNames(const QString &libraryPath);

signals:
    // A later Vorla on the same library asks for the window. Delivered through the event
    // loop of this object's thread.
    void activationRequested();

private:
    enum class Take { taken, held, unavailable };
    // Takes `lock`, or says who holds it (owner(), ownerHost()); waits for a lock that is
    // being written, and takes over one that names no live Vorla on this host.
    Take take(QLockFile &lock, const QDeadlineTimer &deadline);
    // Asks the Vorla that has the library to show its window; with `waitForOwner` also waits
    // for it to listen.
    bool askOwnerToShow(const QDeadlineTimer &deadline, bool waitForOwner);
    void listen();

    QString m_libraryPath;
    QLockFile m_lock;
    std::unique_ptr<QLockFile> m_identityLock;
    std::unique_ptr<SingleInstanceListener> m_listener;
    qint64 m_owner = 0;
    QString m_ownerHost;
};

} // namespace vorla
