#pragma once

#include "ChannelTypes.h"
#include "channel_global.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace Tarvo::Channel {

class PageWriter;

// The rows of one query as the server reads them, a part at a time.
class TARVO_CHANNEL_EXPORT ResultCursor
{
public:
    virtual ~ResultCursor();

    virtual QStringList columns() const = 0;
    // Appends at most `maxRows` rows of columns().size() values to `rows`; an error ends the
    // cursor. Afterwards atEnd() tells whether rows remain.
    virtual std::expected<void, QString> fetch(qsizetype maxRows, QList<Row> &rows) = 0;
    virtual bool atEnd() const = 0;

    // Writes the next rows into `page` while it takes them; a row it leaves for the next page
    // stays with the cursor. This one goes through fetch() a row at a time; a cursor that
    // holds its rows in another form writes them straight from there. An error ends the
    // cursor.
    virtual std::expected<void, QString> writeRows(PageWriter &page);
    // No row is left, neither in the query nor kept back for the next page.
    bool finished() const { return !m_keptBack && atEnd(); }

private:
    std::optional<Row> m_keptBack;
};

} // namespace Tarvo::Channel
