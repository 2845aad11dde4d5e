#include "SqliteAuthorizer.h"

#include "CoreLog.h"

#include <QSqlDriver>
#include <QVariant>

#ifdef TARVO_HAVE_SQLITE3
#include <sqlite3.h>

#include <cstring>
#endif

namespace Tarvo::Database {

#ifdef TARVO_HAVE_SQLITE3

namespace {

// Pragmas that only read the layout of a table or an index.
bool isReadingPragma(const char *name)
{
    static const char *const allowed[] = {
        "table_info", "table_xinfo", "index_list", "index_info", "index_xinfo", "foreign_key_list"};
    for (const char *pragma : allowed) {
        if (name && sqlite3_stricmp(name, pragma) == 0)
            return true;
    }
    return false;
}

int authorize(void *, int action, const char *first, const char *second, const char *, const char *)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        // Only the layout readers pass (their argument is a table or an index).
        Q_UNUSED(second)
        return isReadingPragma(first) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return second && sqlite3_stricmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

} // namespace

bool SqliteAuthorizer::install(const QSqlDatabase &database)
{
    if (!database.isOpen() || !database.driver())
        return false;
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection)
        return false;
    // Extensions stay off whatever the library's default.
    sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    return sqlite3_set_authorizer(connection, authorize, nullptr) == SQLITE_OK;
}

bool SqliteAuthorizer::isAvailable()
{
    return true;
}

#else

// A build without the SQLite library to call (the Windows build, whose Qt carries SQLite
// inside its driver) cannot confine; it says so once and serves unconfined.
bool SqliteAuthorizer::install(const QSqlDatabase &)
{
    static const bool warned
        =
            [] {
                qCWarning(lcEngine)
                    << "this build cannot confine embedded connections: no SQLite authorizer";
                return true;
            }();
    Q_UNUSED(warned)
    return true;
}

bool SqliteAuthorizer::isAvailable()
{
    return false;
}

#endif

} // namespace Tarvo::Database
