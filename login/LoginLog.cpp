#include "LoginLog.h"

Q_LOGGING_CATEGORY(lcLogin, "tarvo.login", QtInfoMsg)
