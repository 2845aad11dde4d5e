#pragma once

#include "ChannelTypes.h"

#include <QLoggingCategory>
#include <QString>

namespace Tarvo::Channel {

// Faults of the channel (malformed frames, dropped connections, TLS failures).
Q_DECLARE_LOGGING_CATEGORY(lcChannel)
// One line per sign-on, sign-off and refusal on the server; on by default at info level.
Q_DECLARE_LOGGING_CATEGORY(lcChannelAudit)

// `text` from a peer made fit for a log line: control characters replaced, length bounded, so a
// peer cannot forge or flood lines.
QString logSafe(const QString &text);
// A client identifier as log lines name it: a short digest, so that a log reader cannot take
// the identifier itself (which a notice listener once presented) from the log.
QString clientDigest(const QByteArray &clientId);
// A session as log lines name it: number, peer, and what is known of it so far.
QString describeSession(const SessionInfo &info);

} // namespace Tarvo::Channel
