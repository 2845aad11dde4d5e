#pragma once

#include <QLoggingCategory>

namespace Tarvo::Upgrader {

// The upgrader program: what it starts, and what it could not.
Q_DECLARE_LOGGING_CATEGORY(lcUpgrader)

} // namespace Tarvo::Upgrader
