#pragma once

#include "Protocol.h"

#include <QString>

namespace Tarvo::Channel {

// Where a workstation's channel goes and as whom it signs on.
struct ClientSettings
{
    QString host;
    quint16 port = Protocol::DefaultPort;
    QString organisation;
    QString pass;
    // TLS: the server's certificate must chain to the CA in `caFile` (PEM), or to the system's
    // store when it is empty, and name `host`.
    bool tls = false;
    QString caFile;

    int connectTimeoutMs = Protocol::ConnectTimeout;
    int signOnTimeoutMs = Protocol::DefaultSignOnTimeout;
    int requestTimeoutMs = Protocol::DefaultRequestTimeout;
    // Largest frame accepted from the server after sign-on.
    qint64 maxFrameSize = Protocol::DefaultFrameLimit;
    // Rows per page that query() asks for.
    int pageRows = Protocol::DefaultPageRows;
};

} // namespace Tarvo::Channel
