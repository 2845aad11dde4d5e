#pragma once

#include "ChannelTypes.h"
#include "RowSink.h"
#include "channel_global.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCborMap>
#include <QStringList>

#include <memory>
#include <optional>

class QCborStreamReader;

namespace Tarvo::Channel {

// A "page" answer as the workstation received it: its fields, and its rows still in the
// frame's CBOR, decoded once, straight into what the reader of the cursor holds (RowSink), as
// it takes them.
//
// scan() reads a payload in one pass with QCborStreamReader and takes it only when it is a
// page in every respect the message schema asks (unique text keys, the page's fields of their
// types, every value one of the channel's values, text valid UTF-8) and written in the plain
// form (definite lengths, a date-time as tag 0 and its text); anything else is left to the
// general decoding, which says what is wrong with it or hands back the page as a map, which
// fromMessage() takes. A page is no deeper than the stream's nesting limit by its shape.
class TARVO_CHANNEL_EXPORT ReceivedPage final
{
public:
    static std::optional<ReceivedPage> scan(QByteArrayView payload);
    // A page that came decoded as a map (already checked against the schema).
    static std::optional<ReceivedPage> fromMessage(const QCborMap &message);

    ReceivedPage(ReceivedPage &&other) noexcept;
    ReceivedPage &operator=(ReceivedPage &&other) noexcept;
    ~ReceivedPage();

    quint64 id() const { return m_id; }
    quint64 cursor() const { return m_cursor; }
    bool atEnd() const { return m_atEnd; }
    const std::optional<QStringList> &columns() const { return m_columns; }
    // The page's fields but its rows, as the map the client routes answers by.
    QCborMap fields() const;

    qsizetype rowCount() const { return m_rowCount; }
    qsizetype rowsLeft() const { return m_rowsLeft; }
    // The number of values of a row that does not have `columnCount` (the first such), if any.
    std::optional<int> widthOtherThan(int columnCount) const;

    // Decodes the next rows, at most `maxRows`, into `sink`; how many. Nothing when the rows
    // cannot be read (the page is then spent).
    std::optional<qsizetype> readRows(qsizetype maxRows, RowSink &sink);
    // The next rows as the channel's rows.
    std::optional<QList<Row>> takeRows(qsizetype maxRows);

private:
    ReceivedPage();

    QByteArray m_payload;
    // Where the rows are read, once the first are taken: inside the rows' array.
    std::unique_ptr<QCborStreamReader> m_reader;
    quint64 m_id = 0;
    quint64 m_cursor = 0;
    bool m_atEnd = false;
    std::optional<QStringList> m_columns;
    qsizetype m_rowCount = 0;
    qsizetype m_rowsLeft = 0;
    int m_firstWidth = -1; // values in the first row
    int m_otherWidth = -1; // values in the first row that has not as many as the first
};

} // namespace Tarvo::Channel
