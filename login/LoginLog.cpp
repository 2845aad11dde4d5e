#include "LoginLog.h"

namespace Tarvo::Login {

Q_LOGGING_CATEGORY(lcLogin, "tarvo.login", QtInfoMsg)

} // namespace Tarvo::Login
