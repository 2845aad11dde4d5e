#pragma once

#include "CompactRows.h"

#include <QSqlQuery>
#include <QString>

#include <memory>

struct sqlite3_stmt;

namespace Tarvo::Database {

// Reads a query's rows straight from the SQLite statement behind Qt's driver into CompactRows.
// The driver would make a QVariant of every value and a UTF-16 copy of every text, which the
// rows then turn back into UTF-8; here each value goes from SQLite into the rows as it is held.
// Values are what the driver gives: whole numbers as 64-bit integers, reals as doubles, texts,
// blobs and nulls.
//
// The driver steps to the first row when the query runs and keeps it, so that row is read
// through the driver; the reader takes the statement from the second row on.
class SqliteRowReader final
{
public:
    // A reader of `query`'s statement; null when the query runs on another engine, or this
    // build cannot reach SQLite's own interface.
    static std::unique_ptr<SqliteRowReader> of(const QSqlQuery &query);

    // Steps to the next row and appends it to `rows`, adding to `bytes` about what the row
    // costs held there. False at the end of the rows, and when the step fails: error() then
    // gives the engine's reason.
    bool appendNext(CompactRows &rows, qint64 &bytes);
    const QString &error() const { return m_error; }

private:
    SqliteRowReader(sqlite3_stmt *statement, int columns);

    sqlite3_stmt *m_statement;
    int m_columns;
    QString m_error;
};

} // namespace Tarvo::Database
