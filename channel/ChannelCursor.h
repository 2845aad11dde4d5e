#pragma once

#include "ChannelTypes.h"
#include "RowSink.h"
#include "channel_global.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace Tarvo::Channel {

class ChannelClient;
class ReceivedPage;

// The rows of one query on the server, fetched a page at a time as the caller asks for them.
// The first page comes with the cursor. Once the caller has asked the server for a further page,
// the cursor is being read through: from then on the page after the one just received is asked
// for at once, so that the server reads it while the caller takes in this one (one page ahead,
// never more). Closing (or destroying) it before the end lets the server go of the query and
// drops the page asked ahead. A cursor dies with the connection it was opened on.
class TARVO_CHANNEL_EXPORT ChannelCursor final
{
public:
    ~ChannelCursor();
    ChannelCursor(const ChannelCursor &) = delete;
    ChannelCursor &operator=(const ChannelCursor &) = delete;

    const QStringList &columns() const { return m_columns; }
    // Up to `maxRows` next rows: what is already here, or else one page asked of the server.
    // Empty once atEnd().
    std::expected<QList<Row>, QString> fetch(qsizetype maxRows);
    // The same, decoded straight into `sink`; how many rows.
    std::expected<qsizetype, QString> fetch(qsizetype maxRows, RowSink &sink);
    bool atEnd() const { return !hasRows() && m_serverAtEnd; }
    void close();

private:
    friend class ChannelClient;
    ChannelCursor(ChannelClient *client, quint64 id, quint64 generation, QStringList columns);
    bool hasRows() const;
    static QString unreadable();
    // A page with rows to take, asked of the server when none is left here.
    std::expected<ReceivedPage *, QString> page(qsizetype maxRows);

    QPointer<ChannelClient> m_client;
    quint64 m_id = 0;
    quint64 m_generation = 0;
    QStringList m_columns;
    std::shared_ptr<ReceivedPage> m_page; // its rows not taken yet
    bool m_serverAtEnd = false;
    std::optional<quint64> m_ahead; // the id of the fetch sent ahead
};

} // namespace Tarvo::Channel
