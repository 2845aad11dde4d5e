#pragma once

#include <QSqlDatabase>
#include <QtGlobal>

namespace Tarvo::Database {

class StatementInterrupt;

// Settings of an open SQLite connection that Qt's driver does not offer, made through SQLite's
// own interface on the connection behind the driver.
class SqliteControl final
{
public:
    // The largest text or byte value (and row) the connection may make, in bytes: a statement
    // that would make a larger one fails ("string or blob too big") instead of taking the memory.
    static bool setLengthLimit(const QSqlDatabase &database, qint64 bytes);
    // Statements on the connection fail ("interrupted") while `interrupt` is set; null: never.
    // `interrupt` must outlive the connection or be replaced first.
    static bool watchInterrupt(const QSqlDatabase &database, const StatementInterrupt *interrupt);
    // Whether this build can do either (it links the SQLite library its Qt driver runs on).
    static bool isAvailable();
};

} // namespace Tarvo::Database
