#pragma once

#include <QLoggingCategory>

namespace Tarvo::Channel {

// Faults of the channel (malformed frames, dropped connections, TLS failures).
Q_DECLARE_LOGGING_CATEGORY(lcChannel)
// One line per sign-on, sign-off and refusal on the server; on by default at info level.
Q_DECLARE_LOGGING_CATEGORY(lcChannelAudit)

} // namespace Tarvo::Channel
