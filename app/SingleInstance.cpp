#include "app/SingleInstance.h"

#include "platform/sysutils/PrivateFolder.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kConnectMs = 2000;
constexpr int kWriteMs = 5000;
constexpr int kLockMs = 10000;
// How often a handed-over file looks again whether the box or dialog in its way has closed.
constexpr int kIdleRetryMs = 50;

// On the wire, a message is a record of fields "name=value", each ended by a NUL byte (which no
// path or environment value holds): first the record's kind and version, then its fields, then
// an empty field.
constexpr char kRecordField[] = "orvane-instance=1";
constexpr char kPathField[] = "path";
constexpr char kTokenField[] = "activation-token";
constexpr char kRecordEnd[] = {'\0', '\0'};

bool busy()
{
    return QApplication::activeModalWidget() || vcl::dialogOpen();
}

bool isPrivateFolder(const QString& path)
{
    return sysutils::isPrivateFolder(QFile::encodeName(path).toStdString());
}

// The other end of a local connection runs as this user.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

// The fields of a record without its end; nullopt for another kind of record or version.
std::optional<SingleInstance::Message> parseMessage(const QByteArray& record)
{
    const QList<QByteArray> fields = record.split('\0');
    if (fields.value(0) != kRecordField)
        return std::nullopt;
    SingleInstance::Message message;
    for (const QByteArray& field : fields.mid(1)) {
        const qsizetype equals = field.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = field.first(equals);
        if (name == kPathField)
            message.path = QFile::decodeName(field.mid(equals + 1));
        else if (name == kTokenField)
            message.activationToken = QString::fromUtf8(field.mid(equals + 1));
    }
    return message;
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
    if (name.isEmpty()) {
        // The display tells two desks of one user apart.
        QString display = qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
        name = QStringLiteral("orvane-") + display.replace(QLatin1Char('/'), QLatin1Char('_'));
    }
    const QString folder = QFile::decodeName(QByteArray::fromStdString(sysutils::privateRuntimeFolder()));
    if (folder.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    return folder + QLatin1Char('/') + name;
}

SingleInstance::Role SingleInstance::start(const QString& file, const QString& activationToken, bool mayHandOver)
{
    // Another account that can reach the folder could take the socket's place or listen on it.
    if (m_socketPath.isEmpty() || !isPrivateFolder(QFileInfo(m_socketPath).path())) {
        qWarning("orvane: no folder of this user's alone for the socket \"%s\"; starting without a "
                 "check for a running Orvane (see ORVANE_INSTANCE_NAME and XDG_RUNTIME_DIR)",
                 qPrintable(m_socketPath));
    } else {
        // Two starts at once must not both find the socket stale and both listen.
        QLockFile lock(m_socketPath + QStringLiteral(".lock"));
        if (!lock.tryLock(kLockMs))
            qWarning("orvane: %s stays locked; starting without a check for a running Orvane",
                     qPrintable(lock.fileName()));
        if (!mayHandOver) {
            QLocalSocket socket;
            if (connectToRunning(socket))
                return Role::AlreadyRunning;
        } else if (handOver({file, activationToken})) {
            return Role::HandedOver;
        }
        listen();
    }
    if (!file.isEmpty())
        queue(file);
    return Role::Running;
}

bool SingleInstance::connectToRunning(QLocalSocket& socket)
{
    socket.connectToServer(m_socketPath);
    // Only an Orvane of this user counts: whatever else listens there learns nothing.
    return socket.waitForConnected(kConnectMs) && peerIsThisUser(socket);
}

bool SingleInstance::handOver(const Message& message)
{
    QLocalSocket socket;
    if (!connectToRunning(socket) || !writeMessage(socket, message))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::writeMessage(QLocalSocket& socket, const Message& message)
{
    QByteArray record(kRecordField, sizeof kRecordField);
    record += kPathField + QByteArray("=") + QFile::encodeName(message.path) + '\0';
    if (!message.activationToken.isEmpty())
        record += kTokenField + QByteArray("=") + message.activationToken.toUtf8() + '\0';
    record += '\0';
    socket.write(record);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kWriteMs))
            return false;
    return true;
}

void SingleInstance::listen()
{
    // Nobody answered: a socket left at the path is a crashed Orvane's; anything else stays.
    const QByteArray path = QFile::encodeName(m_socketPath);
    struct stat left {};
    if (::lstat(path.constData(), &left) == 0 && (!S_ISSOCK(left.st_mode) || ::unlink(path.constData()) != 0)) {
        qWarning("orvane: %s is in the way of the socket; a second start will open a second window",
                 path.constData());
        return;
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath))
        qWarning("orvane: cannot listen on %s (%s); a second start will open a second window",
                 qPrintable(m_socketPath), qPrintable(m_server.errorString()));
}

void SingleInstance::receive()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A slow or silent peer is not waited for.
        QTimer::singleShot(kMessageDeadlineMs, socket, &QLocalSocket::abort);
        auto received = std::make_shared<QByteArray>();
        auto read = [this, socket, received] { readMessage(*socket, *received); };
        connect(socket, &QLocalSocket::readyRead, this, read);
        if (socket->bytesAvailable() > 0)
            read();
    }
}

void SingleInstance::readMessage(QLocalSocket& socket, QByteArray& received)
{
    // Each byte is taken once and looked at once; never more than the cap is held.
    const qsizetype seen = received.size();
    received += socket.read(kMaxMessageBytes + 1 - received.size());
    if (received.size() > kMaxMessageBytes) {
        socket.abort();
        return;
    }
    const qsizetype end = received.indexOf(QByteArrayView(kRecordEnd, sizeof kRecordEnd), std::max<qsizetype>(seen - 1, 0));
    if (end < 0)
        return;
    QObject::disconnect(&socket, nullptr, this, nullptr); // one message a connection
    socket.disconnectFromServer();
    if (const std::optional<Message> message = parseMessage(received.left(end))) {
        Application->BringToFront(message->activationToken);
        queue(message->path);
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
