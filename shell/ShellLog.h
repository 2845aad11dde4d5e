#pragma once

#include <QLoggingCategory>

namespace Tarvo::Shell {

// The main window's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcShell) // "tarvo.shell"

} // namespace Tarvo::Shell
