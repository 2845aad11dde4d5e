#pragma once

#include <QLoggingCategory>

// The login's logging category: refusals and their reasons, never a password.
Q_DECLARE_LOGGING_CATEGORY(lcLogin) // "tarvo.login"
