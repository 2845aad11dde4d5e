#pragma once

#include <QLoggingCategory>

namespace Tarvo::Login {

// The login's logging category: refusals and their reasons, never a password.
Q_DECLARE_LOGGING_CATEGORY(lcLogin) // "tarvo.login"

} // namespace Tarvo::Login
