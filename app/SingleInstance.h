#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// One Orvane per user and display, so that no unit can be lent from two windows: the first
// start listens on a local socket; a later one hands its file to it over that socket and ends.
class SingleInstance : public QObject {
public:
    enum class Role { Running, HandedOver };

    // Opens a file handed over; an empty path only asks for the window.
    using OpenFile = std::function<void(const QString& path)>;

    explicit SingleInstance(QString socketPath, OpenFile open);
    ~SingleInstance() override;

    // This user's socket on this display, in the runtime folder; ORVANE_INSTANCE_NAME names
    // another (a bare name is placed in the runtime folder too).
    static QString defaultSocketPath();

    // Hands the file (absolute, or empty) to the Orvane already running, with this start's
    // activation token for its window, and returns HandedOver; with none running, listens from
    // now on and returns Running, the file then opened here once the event loop runs.
    Role start(const QString& file, const QString& activationToken = {});

private:
    bool handOver(const QString& file, const QString& activationToken);
    void listen();
    void receive();
    void queue(const QString& path);
    void openWhenIdle();

    QString m_socketPath;
    OpenFile m_open;
    QLocalServer m_server;
    QStringList m_pending;
    bool m_scheduled = false;
};
