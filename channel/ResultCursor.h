#pragma once

#include "ChannelTypes.h"
#include "channel_global.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace Tarvo::Channel {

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
};

} // namespace Tarvo::Channel
