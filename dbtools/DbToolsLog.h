#pragma once

#include <QLoggingCategory>

namespace Tarvo::DbTools {

// The database tools' logging category (server browsing, the catalogue preview).
Q_DECLARE_LOGGING_CATEGORY(lcDbTools) // "tarvo.dbtools"

} // namespace Tarvo::DbTools
