#include "app/SingleInstance.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

constexpr int kConnectMs = 2000;
constexpr int kWriteMs = 5000;
constexpr int kLockMs = 10000;
// How often a handed-over file looks again whether the box or dialog in its way has closed.
constexpr int kIdleRetryMs = 50;

bool busy()
{
    return QApplication::activeModalWidget() || vcl::dialogOpen();
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, OpenFile open)
    : m_socketPath(std::move(socketPath)), m_open(std::move(open))
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::receive);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    QString name = qEnvironmentVariable("ORVANE_INSTANCE_NAME");
    if (name.startsWith(QLatin1Char('/')))
        return name;
    if (name.isEmpty()) {
        // The runtime folder is the user's own; the display tells two desks of one user apart.
        QString display = qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
        name = QStringLiteral("orvane-") + display.replace(QLatin1Char('/'), QLatin1Char('_'));
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + name;
}

SingleInstance::Role SingleInstance::start(const QString& file, const QString& activationToken)
{
    // Two starts at once must not both find the socket stale and both listen.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockMs))
        qWarning("orvane: %s stays locked; starting without a check for a running Orvane",
                 qPrintable(lock.fileName()));
    if (handOver(file, activationToken))
        return Role::HandedOver;
    listen();
    if (!file.isEmpty())
        queue(file);
    return Role::Running;
}

bool SingleInstance::handOver(const QString& file, const QString& activationToken)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    QDataStream out(&socket);
    out << file << activationToken;
    socket.flush();
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kWriteMs))
            return false;
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen()
{
    // Nobody answered: what is left at the path is a crashed Orvane's socket.
    QLocalServer::removeServer(m_socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath))
        qWarning("orvane: cannot listen on %s (%s); a second start will open a second window",
                 qPrintable(m_socketPath), qPrintable(m_server.errorString()));
}

void SingleInstance::receive()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        auto read = [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            QString path;
            QString activationToken;
            in >> path >> activationToken;
            if (in.commitTransaction()) {
                socket->disconnectFromServer();
                Application->BringToFront(activationToken);
                queue(path);
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            read();
    }
}

void SingleInstance::queue(const QString& path)
{
    m_pending.append(path);
    if (!m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &SingleInstance::openWhenIdle);
    }
}

void SingleInstance::openWhenIdle()
{
    if (busy()) {
        QTimer::singleShot(kIdleRetryMs, this, &SingleInstance::openWhenIdle);
        return;
    }
    const QString path = m_pending.takeFirst();
    if (m_pending.isEmpty())
        m_scheduled = false;
    else
        QTimer::singleShot(0, this, &SingleInstance::openWhenIdle); // the next one after this
    vcl::dispatchEvent(m_open, path);
}
