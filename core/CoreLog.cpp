#include "CoreLog.h"

Q_LOGGING_CATEGORY(lcDatabase, "tarvo.database", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "tarvo.engine", QtWarningMsg)
