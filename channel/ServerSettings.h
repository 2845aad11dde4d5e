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
    // The database engine behind the server, told to every workstation in "signed-on" so that it
    // writes date literals the way that engine reads them: "embedded" or "sqlserver".
    QString engine;
    // TLS on both ports when set.
    std::optional<QSslConfiguration> tls;

    // A TLS configuration from PEM files of the server's certificate (chain) and private key.
    static std::expected<QSslConfiguration, QString> loadTls(const QString &certificateFile,
                                                             const QString &privateKeyFile);
};

} // namespace Tarvo::Channel
