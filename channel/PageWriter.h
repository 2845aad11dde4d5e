#pragma once

#include "channel_global.h"

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QCborStreamWriter>
#include <QStringList>
#include <QVariant>

namespace Tarvo::Channel {

// Writes the frame of one "page" answer as its rows come: each value goes straight into the
// frame's bytes, with no tree of CBOR values in between. The bytes are those of the page built
// as a QCborMap (keys in the same order, definite lengths), so a peer cannot tell the two apart.
//
// Rows are admitted one at a time against the page's limits, by an upper bound of their size
// given before they are written: a page ends when it holds `pageRows` rows or its rows take
// `pageBytes`; a row that would take the frame past `maxFrameSize` waits for the next page, and
// one too large for any frame is refused. So a page holds at most one row beyond `pageBytes`.
class TARVO_CHANNEL_EXPORT PageWriter final
{
public:
    struct Limits
    {
        qint64 maxFrameSize = 0;
        qint64 pageBytes = 0;
        int pageRows = 1;
    };
    enum class Fit {
        Fits,     // write the row's values now
        NextPage, // the row opens the next page
        TooLarge, // no frame can hold the row
    };

    // `columns` go into the page only when `withColumns` (the answer to open-cursor).
    PageWriter(quint64 id,
               quint64 cursor,
               const QStringList &columns,
               bool withColumns,
               const Limits &limits);
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    int columnCount() const { return m_columnCount; }
    int rowCount() const { return m_rows; }
    // Rows the page still takes before it is full (at least 1 while it wants any).
    int rowsWanted() const;
    bool wantsRows() const { return !m_refused && rowsWanted() > 0; }
    // Whether a row was refused as too large for any frame.
    bool rowTooLarge() const { return m_refused; }

    // Admits a row whose values take at most `sizeBound` bytes (its array header included;
    // rowSizeBound() and valueSizeBound() measure). On Fits the caller appends exactly
    // columnCount() values.
    Fit beginRow(qint64 sizeBound);
    void appendNull();
    void appendBool(bool value);
    void appendInteger(qint64 number);
    void appendDouble(double number);
    void appendText(QByteArrayView utf8);
    void appendText(QStringView text);
    void appendBytes(QByteArrayView bytes);
    // Any value, as encodeValue() writes it.
    void appendValue(const QVariant &value);

    // The whole frame (length and payload). The writer is spent afterwards.
    QByteArray finish(bool atEnd);

    // What a row's array header adds to the bound of its values.
    static constexpr qint64 RowHeaderBound = 9;

private:
    void writeRaw(const char *data, qsizetype size);
    void valueWritten();

    Limits m_limits;
    int m_columnCount = 0;
    QByteArray m_frame;
    QBuffer m_buffer;
    QCborStreamWriter m_writer;
    qint64 m_room = 0;  // what the rows may take of the frame
    qint64 m_bytes = 0; // the bounds of the rows admitted
    int m_rows = 0;
    int m_valuesLeft = 0; // of the row being written
    bool m_refused = false;
    qsizetype m_atEndAt = 0; // where the placeholder of "atEnd" lies
    qsizetype m_rowsAt = 0;  // where the placeholder of the rows' array header lies
};

} // namespace Tarvo::Channel
