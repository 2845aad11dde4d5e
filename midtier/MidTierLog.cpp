#include "MidTierLog.h"

namespace Tarvo::MidTier {

Q_LOGGING_CATEGORY(lcMidTierLogin, "tarvo.midtier", QtWarningMsg)

} // namespace Tarvo::MidTier
