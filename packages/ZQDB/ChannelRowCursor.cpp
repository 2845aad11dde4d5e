#include "ChannelRowCursor.h"

namespace Tarvo::MidTier {

ChannelRowCursor::ChannelRowCursor(std::unique_ptr<Tarvo::Channel::ChannelCursor> cursor,
                                   qsizetype pageRows)
    : m_cursor(std::move(cursor))
    , m_pageRows(qMax<qsizetype>(1, pageRows))
{}

ChannelRowCursor::~ChannelRowCursor() = default;

QStringList ChannelRowCursor::columns() const
{
    return m_cursor->columns();
}

Tarvo::Result<qsizetype> ChannelRowCursor::fetch(qsizetype maxRows, CompactRows &rows)
{
    if (m_cursor->atEnd())
        return 0;
    auto page = m_cursor->fetch(qMax(maxRows, m_pageRows));
    if (!page) {
        m_cursor->close();
        return Tarvo::failure(page.error());
    }
    for (const Tarvo::Channel::Row &row : std::as_const(*page))
        rows.appendRow(row.constData());
    return page->size();
}

bool ChannelRowCursor::atEnd() const
{
    return m_cursor->atEnd();
}

void ChannelRowCursor::finish()
{
    m_cursor->close();
}

} // namespace Tarvo::MidTier
