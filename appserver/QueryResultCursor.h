#pragma once

#include "ResultCursor.h"

#include "CompactRows.h"

#include <memory>

namespace Tarvo {
class RowCursor;
}

namespace Tarvo::Database {
class DatabaseConnection;
}

namespace Tarvo::AppServer {

// A query open on a session's database, read a page at a time for the channel. Keeps the
// database connection alive while it is open, so that a session selecting another account set
// meanwhile does not cut it short.
class QueryResultCursor final : public Channel::ResultCursor
{
public:
    QueryResultCursor(std::unique_ptr<RowCursor> cursor,
                      std::shared_ptr<Database::DatabaseConnection> connection);
    ~QueryResultCursor() override;

    QStringList columns() const override { return m_columns; }
    std::expected<void, QString> fetch(qsizetype maxRows, QList<Channel::Row> &rows) override;
    bool atEnd() const override;
    // Straight from the engine's compact rows into the page: texts stay UTF-8 all the way.
    std::expected<void, QString> writeRows(Channel::PageWriter &page) override;

private:
    // Reads the next block of rows when the buffer is taken; false at the end.
    std::expected<bool, QString> refill(qsizetype maxRows);

    std::unique_ptr<RowCursor> m_cursor;
    std::shared_ptr<Database::DatabaseConnection> m_connection;
    QStringList m_columns;
    // What the cursor handed out beyond what was asked (it may give whole blocks).
    CompactRows m_buffer;
    qsizetype m_next = 0;
    bool m_failed = false;
};

} // namespace Tarvo::AppServer
