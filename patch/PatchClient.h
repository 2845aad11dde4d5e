#pragma once

#include <QDeadlineTimer>
#include <QString>

class QIODevice;

namespace Tarvo::Patch {

// The workstation's side of the patch exchange (see PatchProtocol.h): asks the patch service
// for the newest client version. Synchronous — it blocks the calling thread — and bounded: the
// connection must stand within the connect time-out, and everything after it (every wait for
// the service's bytes together) must be done within the read time-out.
//
// Plain TCP over IPv4. A value object: each query opens its own connection and closes it
// before it returns, so one client may be used from any thread, one query at a time.
class PatchClient final
{
public:
    static constexpr int DefaultConnectTimeoutMs = 5000;
    static constexpr int DefaultReadTimeoutMs = 5000;

    struct Outcome
    {
        QString version; // the announced version; empty when the service announced none
        QString failure; // why the exchange ended early, for the log; empty when it did not
    };

    QString host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int readTimeoutMs() const { return m_readTimeoutMs; }
    void setReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }

    // Runs the exchange for a client at `clientVersion`. Never throws: every failure (no
    // service, refused, a reply with another code, a length out of range, a connection closed
    // early, a time-out) ends the exchange with whatever version was read by then.
    Outcome exchange(const QString &clientVersion) const;
    // The same exchange on a connection that stands, every wait for the service's bytes ending
    // by `deadline`; the caller closes the connection. A device that cannot wait for more bytes
    // (waitForReadyRead() false) counts as a connection that ended.
    static Outcome
    converse(QIODevice &connection, const QString &clientVersion, QDeadlineTimer deadline);
    // The announced version, or empty.
    QString queryVersion(const QString &clientVersion) const
    {
        return exchange(clientVersion).version;
    }

private:
    QString m_host;
    int m_port = 0;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    int m_readTimeoutMs = DefaultReadTimeoutMs;
};

} // namespace Tarvo::Patch
