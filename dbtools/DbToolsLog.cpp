#include "DbToolsLog.h"

Q_LOGGING_CATEGORY(lcDbTools, "tarvo.dbtools", QtWarningMsg)
