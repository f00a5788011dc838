#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <windows.h>

namespace {

constexpr char kRaise[] = "raise\n";

// The folder's mutex: its name is that of the pipe. Any number of servers
// may listen on pipes of one name, but only one process creates the mutex.
QString MutexName(const QString& serverName) {
    return QStringLiteral("Local\\") + serverName;
}

const wchar_t* Wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// Whether a copy holds the folder's mutex: it runs, though it may not listen yet.
bool CopyStarted(const QString& serverName) {
    const QString name = MutexName(serverName);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, Wide(name));
    if (!mutex) return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(mutex);
    return true;
}

} // namespace

TSingleInstance::~TSingleInstance() {
    delete m_server;
    m_server = nullptr;
    if (m_firstCopy) CloseHandle(m_firstCopy);
}

bool TSingleInstance::SignalRunningCopy() {
    // Windows lets a program come to the front only when the operator has
    // just started it (this copy) or such a program lets it: the running copy
    // comes forward as soon as it sees the connection.
    AllowSetForegroundWindow(ASFW_ANY);
    QLocalSocket socket;
    const QDeadlineTimer deadline(3000);
    for (;;) {
        socket.connectToServer(m_name);
        if (socket.waitForConnected(500)) break;
        if (!CopyStarted(m_name) || deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    socket.write(kRaise);
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return true;
}

bool TSingleInstance::Listen() {
    const QString name = MutexName(m_name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide(name));
    if (!mutex) return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    m_server = new QLocalServer(this);
    if (!m_server->listen(m_name)) {
        CloseHandle(mutex);
        return false;
    }
    m_firstCopy = mutex;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            emit BringToFront();
        }
    });
    return true;
}
