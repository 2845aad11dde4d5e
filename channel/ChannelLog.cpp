#include "ChannelLog.h"

namespace Tarvo::Channel {

Q_LOGGING_CATEGORY(lcChannel, "tarvo.channel", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChannelAudit, "tarvo.channel.audit", QtInfoMsg)

} // namespace Tarvo::Channel
