#pragma once

#include "channel_global.h"

#include <QByteArrayView>
#include <QDateTime>

namespace Tarvo::Channel {

// What the values of a page's rows are decoded into, one at a time in row order, without a
// QVariant or a CBOR value for each: the SQL console's compact rows take texts as the UTF-8
// they travel in. endRow() follows the last value of each row; after a failure in the middle
// of a row, dropPartialRow() says to forget the values of that row given so far.
class TARVO_CHANNEL_EXPORT RowSink
{
public:
    virtual ~RowSink();

    virtual void appendNull() = 0;
    virtual void appendBool(bool value) = 0;
    virtual void appendInteger(qint64 number) = 0;
    virtual void appendDouble(double number) = 0;
    virtual void appendText(QByteArrayView utf8) = 0;
    virtual void appendBytes(QByteArrayView bytes) = 0;
    virtual void appendDateTime(const QDateTime &dateTime) = 0;
    virtual void endRow() {}
    virtual void dropPartialRow() = 0;
};

} // namespace Tarvo::Channel
