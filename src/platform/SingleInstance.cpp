#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr char kRaise[] = "raise\n";
}

TSingleInstance::TSingleInstance(const QString& appDir, QObject* parent)
    : QObject(parent), m_name(ServerName(appDir)) {}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::ServerName(const QString& appDir) {
    const QByteArray key = QDir::cleanPath(QDir(appDir).absolutePath()).toUtf8();
    return QStringLiteral("Lotbook-") +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

bool TSingleInstance::SignalRunningCopy() {
    QLocalSocket socket;
#ifdef Q_OS_LINUX
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
#endif
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(500)) return false;
    socket.write(kRaise);
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return true;
}

bool TSingleInstance::Listen() {
    m_server = new QLocalServer(this);
#ifdef Q_OS_LINUX
    // An abstract socket leaves no file behind, even after a crash.
    m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
#else
    QLocalServer::removeServer(m_name);
#endif
    if (!m_server->listen(m_name)) return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            emit BringToFront();
        }
    });
    return true;
}
