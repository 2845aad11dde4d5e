#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace Tarvo::Patch {

// The service side of the patch exchange (see PatchProtocol.h): tells every workstation that
// asks the newest client version it has been given. Runs on the event loop of the thread it
// lives on; never blocks.
//
// A workstation that asks while no version is set gets 303 (nothing announced). A workstation
// that breaks the exchange (another command, a length out of range, a marker other than 128, a
// line too long) gets 500 and is closed; one that does not finish within the exchange time-out
// is closed. At most MaxConnections exchanges run at a time; further connections are closed
// at once.
class PatchService final : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultExchangeTimeoutMs = 10000;
    static constexpr int MaxConnections = 64;

    explicit PatchService(const QString &newestVersion, QObject *parent = nullptr);
    ~PatchService() override;

    // Starts listening; false with errorString() when the port cannot be had. Port 0 takes a
    // free port (serverPort() tells which).
    bool listen(const QHostAddress &address = QHostAddress::Any, quint16 port = 0);
    void close();
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const;

    QString newestVersion() const { return m_newestVersion; }
    // Takes effect for the exchanges that start afterwards.
    void setNewestVersion(const QString &version) { m_newestVersion = version; }

    int exchangeTimeoutMs() const { return m_exchangeTimeoutMs; }
    void setExchangeTimeoutMs(int ms) { m_exchangeTimeoutMs = ms; }
    int connectionCount() const { return m_connections; }

signals:
    // A workstation at `clientVersion` was told `announced`.
    void versionAnnounced(const QString &clientVersion, const QString &announced);

private:
    void accept();
    void serve(QTcpSocket *socket);

    QTcpServer *m_server;
    QString m_newestVersion;
    int m_exchangeTimeoutMs = DefaultExchangeTimeoutMs;
    int m_connections = 0;
};

} // namespace Tarvo::Patch
