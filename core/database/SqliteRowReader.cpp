#include "SqliteRowReader.h"

#include <QSqlResult>
#include <QVariant>

#include <cstring>

#ifdef TARVO_HAVE_SQLITE3
#include <sqlite3.h>
#endif

namespace Tarvo::Database {

SqliteRowReader::SqliteRowReader(sqlite3_stmt *statement, int columns)
    : m_statement(statement)
    , m_columns(columns)
{}

#ifdef TARVO_HAVE_SQLITE3

std::unique_ptr<SqliteRowReader> SqliteRowReader::of(const QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    if (!result)
        return {};
    const QVariant handle = result->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return {};
    sqlite3_stmt *statement = *static_cast<sqlite3_stmt *const *>(handle.constData());
    if (!statement)
        return {};
    return std::unique_ptr<SqliteRowReader>(
        new SqliteRowReader(statement, sqlite3_column_count(statement)));
}

bool SqliteRowReader::appendNext(CompactRows &rows, qint64 &bytes)
{
    const int stepped = sqlite3_step(m_statement);
    if (stepped != SQLITE_ROW) {
        if (stepped != SQLITE_DONE) {
            m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))).trimmed();
            if (m_error.isEmpty())
                m_error = QString::fromUtf8(sqlite3_errstr(stepped));
        }
        return false;
    }
    for (int column = 0; column < m_columns; ++column) {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
            rows.appendInteger(sqlite3_column_int64(m_statement, column));
            bytes += 8;
            break;
        case SQLITE_FLOAT:
            rows.appendDouble(sqlite3_column_double(m_statement, column));
            bytes += 8;
            break;
        case SQLITE_NULL:
            rows.appendNull();
            bytes += 8;
            break;
        case SQLITE_BLOB: {
            // The pointer first, then the length: asking for the length first may convert.
            const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
            const int size = sqlite3_column_bytes(m_statement, column);
            rows.appendBytes(QByteArrayView(data, size));
            bytes += 8 + size;
            break;
        }
        default: {
            const auto *text
                = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
            const int size = sqlite3_column_bytes(m_statement, column);
            rows.appendText(QByteArrayView(text, size));
            bytes += 8 + size;
            break;
        }
        }
    }
    return true;
}

#else

// The Windows build's Qt carries SQLite inside its driver, with nothing to call from outside:
// its rows come through the driver.
std::unique_ptr<SqliteRowReader> SqliteRowReader::of(const QSqlQuery &)
{
    return {};
}

bool SqliteRowReader::appendNext(CompactRows &, qint64 &)
{
    return false;
}

#endif

} // namespace Tarvo::Database
