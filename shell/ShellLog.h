#pragma once

#include <QLoggingCategory>

// The main window's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcShell) // "tarvo.shell"
