#include "ChannelCursor.h"

#include "ChannelClient.h"
#include "ReceivedPage.h"

namespace Tarvo::Channel {

ChannelCursor::ChannelCursor(ChannelClient *client,
                             quint64 id,
                             quint64 generation,
                             QStringList columns)
    : m_client(client)
    , m_id(id)
    , m_generation(generation)
    , m_columns(std::move(columns))
{}

ChannelCursor::~ChannelCursor()
{
    close();
}

QString ChannelCursor::unreadable()
{
    return QStringLiteral("查询结果的一页无法读出");
}

bool ChannelCursor::hasRows() const
{
    return m_page && m_page->rowsLeft() > 0;
}

std::expected<ReceivedPage *, QString> ChannelCursor::page(qsizetype maxRows)
{
    if (!hasRows() && !m_serverAtEnd) {
        m_page.reset();
        if (!m_client) {
            m_serverAtEnd = true;
            return std::unexpected(QStringLiteral("打开查询的连接已经断开，查询结果已失效"));
        }
        bool atEnd = false;
        auto page = m_client->fetchPage(
            m_id, m_generation, maxRows, int(m_columns.size()), &atEnd, &m_ahead);
        if (!page) {
            // The server lets go of a cursor whose fetch failed.
            m_serverAtEnd = true;
            return std::unexpected(page.error());
        }
        m_serverAtEnd = atEnd;
        m_page = std::move(*page);
    }
    return m_page.get();
}

std::expected<QList<Row>, QString> ChannelCursor::fetch(qsizetype maxRows)
{
    maxRows = qMax<qsizetype>(1, maxRows);
    const auto current = page(maxRows);
    if (!current)
        return std::unexpected(current.error());
    if (!*current)
        return QList<Row>();
    auto rows = (*current)->takeRows(maxRows);
    if (!rows) {
        m_serverAtEnd = true;
        return std::unexpected(unreadable());
    }
    return std::move(*rows);
}

std::expected<qsizetype, QString> ChannelCursor::fetch(qsizetype maxRows, RowSink &sink)
{
    maxRows = qMax<qsizetype>(1, maxRows);
    const auto current = page(maxRows);
    if (!current)
        return std::unexpected(current.error());
    if (!*current)
        return 0;
    const auto read = (*current)->readRows(maxRows, sink);
    if (!read) {
        m_serverAtEnd = true;
        return std::unexpected(unreadable());
    }
    return *read;
}

void ChannelCursor::close()
{
    if (!m_serverAtEnd && m_client)
        m_client->closeCursor(m_id, m_generation, std::exchange(m_ahead, std::nullopt));
    m_serverAtEnd = true;
    m_page.reset();
}

} // namespace Tarvo::Channel
