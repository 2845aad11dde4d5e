#include "ChannelCursor.h"

#include "ChannelClient.h"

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

std::expected<QList<Row>, QString> ChannelCursor::fetch(qsizetype maxRows)
{
    maxRows = qMax<qsizetype>(1, maxRows);
    if (m_buffered.isEmpty() && !m_serverAtEnd) {
        if (!m_client) {
            m_serverAtEnd = true;
            return std::unexpected(QStringLiteral("打开查询的连接已经断开，查询结果已失效"));
        }
        bool atEnd = false;
        auto rows = m_client->fetchPage(
            m_id, m_generation, maxRows, int(m_columns.size()), &atEnd, &m_ahead);
        if (!rows) {
            // The server lets go of a cursor whose fetch failed.
            m_serverAtEnd = true;
            return rows;
        }
        m_serverAtEnd = atEnd;
        m_buffered = std::move(*rows);
    }
    if (m_buffered.size() <= maxRows)
        return std::exchange(m_buffered, {});
    QList<Row> rows = m_buffered.first(maxRows);
    m_buffered.remove(0, maxRows);
    return rows;
}

void ChannelCursor::close()
{
    if (!m_serverAtEnd && m_client)
        m_client->closeCursor(m_id, m_generation, std::exchange(m_ahead, std::nullopt));
    m_serverAtEnd = true;
    m_buffered.clear();
}

} // namespace Tarvo::Channel
