#pragma once

#include <QSqlDatabase>

namespace Tarvo::Database {

// The SQLite authorizer of a confined embedded connection (EmbeddedConnection::Confinement):
// refuses ATTACH and DETACH (VACUUM and VACUUM INTO attach their target, so they are refused
// too), the load_extension() function, and every pragma except those that only read a table's
// layout. Everything else a statement may do inside its one database file stays allowed.
class SqliteAuthorizer final
{
public:
    // Installs the authorizer on the open SQLite connection behind `database`. False when this
    // build cannot (no SQLite library to call, or the driver is not SQLite).
    static bool install(const QSqlDatabase &database);
    // Whether this build can install it.
    static bool isAvailable();
};

} // namespace Tarvo::Database
