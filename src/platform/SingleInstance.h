#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running copy per application folder. The first copy listens on a local
// socket named after its folder (on Linux a socket of the abstract namespace,
// with no library beyond the system's; on Windows Qt's local socket, a named
// pipe, beside a mutex of the same name that tells which of two copies
// started at the same moment came first); a later start connects to it, asks
// it to come forward and ends. Nothing is written to the disk on either side.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& appDir, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when another copy runs for the same folder; it has been asked to come forward.
    bool SignalRunningCopy();
    // Starts listening for later starts; false when that is impossible.
    bool Listen();

    static QString ServerName(const QString& appDir);

signals:
    void BringToFront();

private:
    QString m_name;
    int m_fd = -1;                    // the listening socket on Linux
    QLocalServer* m_server = nullptr; // on Windows
    void* m_firstCopy = nullptr;      // the folder's mutex on Windows, held while listening
};
