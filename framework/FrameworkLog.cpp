#include "FrameworkLog.h"

namespace Tarvo {

Q_LOGGING_CATEGORY(lcPackages, "tarvo.packages", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRights, "tarvo.rights", QtWarningMsg)
Q_LOGGING_CATEGORY(lcErrors, "tarvo.errors", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStartup, "tarvo.startup", QtWarningMsg)

} // namespace Tarvo
