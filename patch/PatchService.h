#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace Tarvo::Patch {

// The service side of the patch exchange (see PatchProtocol.h): tells every workstation that
// asks the newest client version it has been given. Runs on the event loop of the thread it
// lives on; never blocks.
//
// The newest version comes from a version source, asked once for each exchange when the
// workstation's command arrives, on the service's thread: a fixed text, or whatever the server
// reads it from. A workstation that asks while the source gives nothing gets 303 (nothing
// announced). A workstation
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

    // Gives the newest client version; empty when there is none to announce.
    using VersionSource = std::function<QString()>;

    // Announces `newestVersion`, a fixed text.
    explicit PatchService(const QString &newestVersion, QObject *parent = nullptr);
    explicit PatchService(VersionSource source, QObject *parent = nullptr);
    ~PatchService() override;

    // Starts listening; false with errorString() when the port cannot be had. Port 0 takes a
    // free port (serverPort() tells which).
    bool listen(const QHostAddress &address = QHostAddress::Any, quint16 port = 0);
    void close();
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const;

    // What the source gives now.
    QString newestVersion() const { return m_source ? m_source() : QString(); }
    // Both take effect for the exchanges whose command arrives afterwards.
    void setNewestVersion(const QString &version);
    void setVersionSource(VersionSource source) { m_source = std::move(source); }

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
    VersionSource m_source;
    int m_exchangeTimeoutMs = DefaultExchangeTimeoutMs;
    int m_connections = 0;
};

} // namespace Tarvo::Patch
