#include "MidTierLog.h"

Q_LOGGING_CATEGORY(lcMidTierLogin, "tarvo.midtier", QtWarningMsg)
