#pragma once

#include <QLoggingCategory>

namespace Tarvo::MidTier {

// The middle-tier login's logging category: connections that failed and why, never a pass or
// a channel string.
Q_DECLARE_LOGGING_CATEGORY(lcMidTierLogin) // "tarvo.midtier"

} // namespace Tarvo::MidTier
