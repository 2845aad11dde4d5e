#include "RowCursor.h"

namespace Tarvo {

RowCursor::~RowCursor() = default;

DataSetCursor::DataSetCursor(DataSet rows)
    : m_columns(rows.columns())
    , m_rows(std::move(rows))
{}

Tarvo::Result<qsizetype> DataSetCursor::fetch(qsizetype maxRows, CompactRows &rows)
{
    qsizetype count = 0;
    for (; count < maxRows && m_next < m_rows.rowCount(); ++count)
        rows.appendRow(m_rows.row(m_next++).constData());
    if (atEnd())
        finish();
    return count;
}

void DataSetCursor::finish()
{
    // The rows are copied into the caller's compact store as they are fetched; keeping the
    // originals after the end would double what the grid costs.
    m_rows.clear();
    m_next = 0;
}

} // namespace Tarvo
