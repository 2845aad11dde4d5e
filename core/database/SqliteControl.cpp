#include "SqliteControl.h"

#include "StatementInterrupt.h"

#include <QSqlDriver>
#include <QVariant>

#include <cstring>
#include <limits>

#ifdef TARVO_HAVE_SQLITE3
#include <sqlite3.h>
#endif

namespace Tarvo::Database {

#ifdef TARVO_HAVE_SQLITE3

namespace {

// Virtual-machine steps between two looks at the interrupt: a few microseconds of work.
constexpr int StepsBetweenChecks = 4096;

sqlite3 *handleOf(const QSqlDatabase &database)
{
    if (!database.isOpen() || !database.driver())
        return nullptr;
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

int checkInterrupt(void *interrupt)
{
    return static_cast<const StatementInterrupt *>(interrupt)->isSet() ? 1 : 0;
}

} // namespace

bool SqliteControl::setLengthLimit(const QSqlDatabase &database, qint64 bytes)
{
    sqlite3 *connection = handleOf(database);
    if (!connection || bytes <= 0)
        return false;
    sqlite3_limit(
        connection, SQLITE_LIMIT_LENGTH, int(qMin<qint64>(bytes, std::numeric_limits<int>::max())));
    return true;
}

bool SqliteControl::watchInterrupt(const QSqlDatabase &database,
                                   const StatementInterrupt *interrupt)
{
    sqlite3 *connection = handleOf(database);
    if (!connection)
        return false;
    // SQLite's progress handler runs on the statement's own thread, between steps: the other
    // thread only flips the flag, so it never touches a connection that may be closing.
    sqlite3_progress_handler(connection,
                             interrupt ? StepsBetweenChecks : 0,
                             interrupt ? &checkInterrupt : nullptr,
                             const_cast<StatementInterrupt *>(interrupt));
    return true;
}

bool SqliteControl::isAvailable()
{
    return true;
}

#else

// The Windows build's Qt carries SQLite inside its driver, with nothing to call from outside.
bool SqliteControl::setLengthLimit(const QSqlDatabase &, qint64)
{
    return false;
}

bool SqliteControl::watchInterrupt(const QSqlDatabase &, const StatementInterrupt *)
{
    return false;
}

bool SqliteControl::isAvailable()
{
    return false;
}

#endif

} // namespace Tarvo::Database
