#include "ShellLog.h"

namespace Tarvo::Shell {

Q_LOGGING_CATEGORY(lcShell, "tarvo.shell", QtWarningMsg)

} // namespace Tarvo::Shell
