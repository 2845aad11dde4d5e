#include "DbToolsLog.h"

namespace Tarvo::DbTools {

Q_LOGGING_CATEGORY(lcDbTools, "tarvo.dbtools", QtWarningMsg)

} // namespace Tarvo::DbTools
