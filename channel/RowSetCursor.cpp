#include "RowSetCursor.h"

namespace Tarvo::Channel {

RowSetCursor::RowSetCursor(RowSet rows)
    : m_rows(std::move(rows))
{}

std::expected<void, QString> RowSetCursor::fetch(qsizetype maxRows, QList<Row> &rows)
{
    const qsizetype count = qMin(maxRows, m_rows.rows.size() - m_next);
    for (qsizetype i = 0; i < count; ++i)
        rows.append(m_rows.rows.at(m_next + i));
    m_next += count;
    return {};
}

} // namespace Tarvo::Channel
