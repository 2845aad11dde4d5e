#include "CoreLog.h"

namespace Tarvo {

Q_LOGGING_CATEGORY(lcDatabase, "tarvo.database", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "tarvo.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConfiguration, "tarvo.configuration", QtWarningMsg)

} // namespace Tarvo
