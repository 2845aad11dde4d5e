#include "AppServerLog.h"

namespace Tarvo::AppServer {

// Info by default: an operator wants to see the server start, stop and deliver.
Q_LOGGING_CATEGORY(lcAppServer, "tarvo.appserver", QtInfoMsg)

} // namespace Tarvo::AppServer
