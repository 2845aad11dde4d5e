#pragma once

#include "Protocol.h"
#include "SignOnThrottle.h"
#include "channel_global.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>

#include <expected>
#include <optional>

namespace Tarvo::Channel {

// What a listening port lets in before a peer has proven anything (each port on its own).
struct ConnectionLimits
{
    // Connections not yet signed on (channel port) or not yet listening (notice port): in all,
    // and from one address (IPv4) or one /64 (IPv6). A connection beyond either is closed at
    // once.
    // Per address enough for a site's workstations behind one NAT address signing on at once
    // (each takes a few hundred milliseconds of PBKDF2 before its proof).
    int maxPending = 256;
    int maxPendingPerAddress = 64;
    // When accepting fails (the process is out of descriptors), the port pauses for this long
    // and then tries again by itself.
    int acceptRetryMs = 200;
};

// How a ChannelServer (and its NoticeServer) listens and what it allows.
struct TARVO_CHANNEL_EXPORT ServerSettings
{
    QHostAddress address = QHostAddress::Any;
    quint16 port = Protocol::DefaultPort;
    // Largest frame accepted after sign-on, and the largest page sent.
    qint64 maxFrameSize = Protocol::DefaultFrameLimit;
    int signOnTimeoutMs = Protocol::DefaultSignOnTimeout; // connection (and TLS) to signed on
    int idleTimeoutMs = Protocol::DefaultIdleTimeout;     // no frame and no request running
    qint64 pageBytes = Protocol::DefaultPageBytes;        // a page ends once its rows reach this
    int maxPageRows = 10000;
    int maxQueuedRequests = 32; // per session: answers not yet taken by the peer
    int maxCursors = 16;        // open cursors per session
    int stopGraceMs = 30000;    // stop(): how long requests in flight may still take
    // How long one request may run before its statement is stopped; 0: no limit.
    int statementTimeoutMs = Protocol::DefaultStatementTimeout;
    int maxSessions = 256; // signed-on sessions at a time; a sign-on beyond is "overloaded"
    ThrottleSettings throttle;
    ConnectionLimits connections;
    // Signed-on sessions of one organisation at a time; a sign-on beyond is "overloaded".
    int maxSessionsPerOrganisation = 500;
    // The database engine behind the server, told to every workstation in "signed-on" so that it
    // writes date literals the way that engine reads them: "embedded" or "sqlserver".
    QString engine;
    // TLS on both ports when set. A port with TLS refuses a peer that does not start a TLS
    // handshake ("tls-required") unless `allowPlain` lets such a peer in unencrypted.
    std::optional<QSslConfiguration> tls;
    bool allowPlain = false;
    // Keys the salts of the challenges for unknown organisations: the same on every server of a
    // site and after a restart (derived from the site key); a random one for this run when empty.
    QByteArray unknownOrganisationKey;

    // A TLS configuration from PEM files of the server's certificate (chain) and private key.
    static std::expected<QSslConfiguration, QString> loadTls(const QString &certificateFile,
                                                             const QString &privateKeyFile);
};

} // namespace Tarvo::Channel
