#include "UpgraderLog.h"

namespace Tarvo::Upgrader {

Q_LOGGING_CATEGORY(lcUpgrader, "tarvo.upgrader", QtWarningMsg)

} // namespace Tarvo::Upgrader
