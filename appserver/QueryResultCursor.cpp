#include "QueryResultCursor.h"

#include "DatabaseConnection.h"
#include "PageWriter.h"
#include "RowCursor.h"
#include "ValueCodec.h"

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

std::expected<bool, QString> QueryResultCursor::refill(qsizetype maxRows)
{
    if (m_next < m_buffer.rowCount())
        return true;
    if (m_cursor->atEnd())
        return false;
    m_buffer.clear();
    m_next = 0;
    if (auto fetched = m_cursor->fetch(maxRows, m_buffer); !fetched) {
        m_failed = true;
        m_cursor->finish();
        return std::unexpected(fetched.error());
    }
    return !m_buffer.isEmpty(); // nothing more now; atEnd() tells whether that was all
}

std::expected<void, QString> QueryResultCursor::writeRows(Channel::PageWriter &page)
{
    using Cell = CompactRows::Cell;
    using Type = CompactRows::CellType;
    const int columns = int(m_columns.size());
    while (page.wantsRows()) {
        const auto more = refill(page.rowsWanted());
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            break;
        qint64 bound = Channel::PageWriter::RowHeaderBound;
        for (int column = 0; column < columns; ++column) {
            const Cell cell = m_buffer.cell(m_next, column);
            switch (cell.type) {
            case Type::Null:
                bound += 1;
                break;
            case Type::Int:
            case Type::Double:
            case Type::Bool:
                bound += 9;
                break;
            case Type::Text:
            case Type::Bytes:
                bound += 9 + cell.bytes.size();
                break;
            case Type::UInt:
            case Type::Other:
                bound += Channel::encodedSizeBound(m_buffer.value(m_next, column));
                break;
            }
        }
        if (page.beginRow(bound) != Channel::PageWriter::Fit::Fits)
            return {}; // the row stays for the next page, or the page refuses it
        for (int column = 0; column < columns; ++column) {
            const Cell cell = m_buffer.cell(m_next, column);
            switch (cell.type) {
            case Type::Null:
                page.appendNull();
                break;
            case Type::Int:
                page.appendInteger(qint64(cell.slot));
                break;
            case Type::Double:
                page.appendDouble(cell.real());
                break;
            case Type::Bool:
                page.appendBool(cell.slot != 0);
                break;
            case Type::Text:
                page.appendText(cell.bytes);
                break;
            case Type::Bytes:
                page.appendBytes(cell.bytes);
                break;
            case Type::UInt:
            case Type::Other:
                page.appendValue(m_buffer.value(m_next, column));
                break;
            }
        }
        ++m_next;
    }
    return {};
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
