#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalSocket;

// One Orvane per user and display, so that no unit can be lent from two windows: the first
// start listens on a local socket; a later one hands its file to it over that socket and ends.
// The socket lives in a folder private to the user, and each end talks only to the same user.
class SingleInstance : public QObject {
public:
    enum class Role { Running, HandedOver, AlreadyRunning };

    // What a later start hands over. Unknown fields are passed over by the reader, so that a
    // newer start can add some without a new version.
    struct Message {
        QString path;            // absolute, or empty: only the window is asked for
        QString activationToken; // the later start's token from its launcher, or empty
    };
    // A message longer than this, or slower than the deadline, is dropped unread.
    static constexpr qsizetype kMaxMessageBytes = 16 * 1024;
    static constexpr int kMessageDeadlineMs = 3000;

    // Opens a file handed over; an empty path only asks for the window.
    using OpenFile = std::function<void(const QString& path)>;

    explicit SingleInstance(QString socketPath, OpenFile open);
    ~SingleInstance() override;

    // This user's socket on this display, in the runtime folder, or where that is not private
    // to the user, in a private folder under the user's cache folder; ORVANE_INSTANCE_NAME names
    // another socket there (a bare name). Empty when no private folder can be had, or the name
    // is a path.
    static QString defaultSocketPath();

    // Hands the file (absolute, or empty) to the Orvane already running, with this start's
    // activation token for its window, and returns HandedOver; with none running, listens from
    // now on and returns Running, the file then opened here once the event loop runs. Where the
    // socket's folder is not private to the user, runs without listening and says so on
    // standard error. With mayHandOver false (a start that asks for what the running one cannot
    // change, such as its store), nothing is handed over: AlreadyRunning when one runs.
    Role start(const QString& file, const QString& activationToken = {}, bool mayHandOver = true);

private:
    bool connectToRunning(QLocalSocket& socket);
    bool handOver(const Message& message);
    void listen();
    void receive();
    // The message's bytes on the wire, and back: one function each way.
    static bool writeMessage(QLocalSocket& socket, const Message& message);
    void readMessage(QLocalSocket& socket, QByteArray& received);
    void queue(const QString& path);
    void openWhenIdle();

    QString m_socketPath;
    OpenFile m_open;
    QLocalServer m_server;
    QStringList m_pending;
    bool m_scheduled = false;
};
