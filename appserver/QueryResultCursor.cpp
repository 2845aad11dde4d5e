#include "QueryResultCursor.h"

#include "DatabaseConnection.h"
#include "RowCursor.h"

namespace Tarvo::AppServer {

QueryResultCursor::QueryResultCursor(std::unique_ptr<RowCursor> cursor,
                                     std::shared_ptr<Database::DatabaseConnection> connection)
    : m_cursor(std::move(cursor))
    , m_connection(std::move(connection))
    , m_columns(m_cursor->columns())
    , m_buffer(int(m_columns.size()))
{}

QueryResultCursor::~QueryResultCursor()
{
    // The cursor lets go of its query before the connection may go.
    m_cursor.reset();
}

bool QueryResultCursor::atEnd() const
{
    return m_failed || (m_next >= m_buffer.rowCount() && m_cursor->atEnd());
}

std::expected<void, QString> QueryResultCursor::fetch(qsizetype maxRows, QList<Channel::Row> &rows)
{
    const int columns = int(m_columns.size());
    qsizetype taken = 0;
    while (taken < maxRows) {
        if (m_next >= m_buffer.rowCount()) {
            if (m_cursor->atEnd())
                break;
            m_buffer = CompactRows(columns);
            m_next = 0;
            if (auto fetched = m_cursor->fetch(maxRows - taken, m_buffer); !fetched) {
                m_failed = true;
                m_cursor->finish();
                return std::unexpected(fetched.error());
            }
            if (m_buffer.isEmpty())
                break; // nothing more now; atEnd() tells whether that was all

        }
        for (; m_next < m_buffer.rowCount() && taken < maxRows; ++m_next, ++taken) {
            Channel::Row row;
            row.reserve(columns);
            for (int column = 0; column < columns; ++column)
                row.append(m_buffer.value(m_next, column));
            rows.append(std::move(row));
        }
    }
    if (m_next >= m_buffer.rowCount() && !m_buffer.isEmpty()) {
        m_buffer.clear();
        m_next = 0;
    }
    return {};
}

} // namespace Tarvo::AppServer
