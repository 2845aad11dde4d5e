#include "PageWriter.h"

#include "Protocol.h"
#include "ValueCodec.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace Tarvo::Channel {

namespace {

// The most a CBOR array's or map's header takes.
constexpr qint64 ContainerHeaderBound = 9;

constexpr char CborFalse = char(0xf4);
constexpr char CborTrue = char(0xf5);

// The header of a definite-length array of `count` items, as short as CBOR allows (the form
// QCborValue writes).
qsizetype arrayHeader(quint64 count, char *out)
{
    constexpr quint8 Array = 0x80;
    if (count < 24) {
        out[0] = char(Array | count);
        return 1;
    }
    if (count <= 0xff) {
        out[0] = char(Array | 24);
        out[1] = char(count);
        return 2;
    }
    if (count <= 0xffff) {
        out[0] = char(Array | 25);
        qToBigEndian(quint16(count), out + 1);
        return 3;
    }
    if (count <= 0xffffffffu) {
        out[0] = char(Array | 26);
        qToBigEndian(quint32(count), out + 1);
        return 5;
    }
    out[0] = char(Array | 27);
    qToBigEndian(count, out + 1);
    return 9;
}

} // namespace

PageWriter::PageWriter(
    quint64 id, quint64 cursor, const QStringList &columns, bool withColumns, const Limits &limits)
    : m_limits(limits)
    , m_columnCount(int(columns.size()))
    , m_buffer(&m_frame)
    , m_writer(&m_buffer)
{
    m_limits.pageRows = qMax(1, m_limits.pageRows);
    m_frame.reserve(1024);
    m_buffer.open(QIODevice::WriteOnly);
    // The length, filled in by finish().
    writeRaw("\0\0\0\0", Protocol::HeaderSize);
    // The map of a page in the order the message is built: type, id, cursor, [columns],
    // atEnd, rows.
    const char mapHeader = char(0xa0 | (withColumns ? 6 : 5));
    writeRaw(&mapHeader, 1);
    m_writer.append(Protocol::Type);
    m_writer.append(Protocol::Msg::Page);
    m_writer.append(Protocol::Id);
    m_writer.append(qint64(id));
    m_writer.append(QLatin1StringView("cursor"));
    m_writer.append(qint64(cursor));
    if (withColumns) {
        m_writer.append(QLatin1StringView("columns"));
        m_writer.startArray(quint64(columns.size()));
        for (const QString &column : columns)
            m_writer.append(column);
        m_writer.endArray();
    }
    m_writer.append(QLatin1StringView("atEnd"));
    m_atEndAt = qsizetype(m_buffer.pos());
    writeRaw(&CborFalse, 1);
    // What the rows may take of a frame: all of it but the rest of the answer and the headers
    // of "rows" and of its array.
    m_room = m_limits.maxFrameSize - (m_buffer.pos() - Protocol::HeaderSize)
             - 2 * ContainerHeaderBound;
    m_writer.append(QLatin1StringView("rows"));
    m_rowsAt = qsizetype(m_buffer.pos());
    writeRaw("\0\0\0\0\0\0\0\0\0", 9); // the rows' array header, made when their count is known
}

void PageWriter::writeRaw(const char *data, qsizetype size)
{
    m_buffer.write(data, size);
}

int PageWriter::rowsWanted() const
{
    if (m_bytes >= m_limits.pageBytes)
        return 0;
    return m_limits.pageRows - m_rows;
}

PageWriter::Fit PageWriter::beginRow(qint64 sizeBound)
{
    if (sizeBound > m_room) {
        m_refused = true;
        return Fit::TooLarge;
    }
    if (m_bytes + sizeBound > m_room)
        return Fit::NextPage;
    if (m_rows == 0) {
        // Room for the page as its first row suggests, within the frame.
        const qint64 expected = qMin(sizeBound * m_limits.pageRows, m_limits.pageBytes + sizeBound);
        m_frame.reserve(qsizetype(
            qMin(m_buffer.pos() + expected + 16, m_limits.maxFrameSize + Protocol::HeaderSize)));
    }
    m_bytes += sizeBound;
    ++m_rows;
    m_writer.startArray(quint64(m_columnCount));
    m_valuesLeft = m_columnCount;
    if (m_columnCount == 0)
        m_writer.endArray();
    return Fit::Fits;
}

void PageWriter::valueWritten()
{
    // A row is complete with its last value.
    if (--m_valuesLeft == 0)
        m_writer.endArray();
}

void PageWriter::appendNull()
{
    m_writer.append(nullptr);
    valueWritten();
}

void PageWriter::appendBool(bool value)
{
    m_writer.append(value);
    valueWritten();
}

void PageWriter::appendInteger(qint64 number)
{
    m_writer.append(number);
    valueWritten();
}

void PageWriter::appendDouble(double number)
{
    m_writer.append(number);
    valueWritten();
}

void PageWriter::appendText(QByteArrayView utf8)
{
    m_writer.appendTextString(utf8.data(), utf8.size());
    valueWritten();
}

void PageWriter::appendText(QStringView text)
{
    m_writer.append(text);
    valueWritten();
}

void PageWriter::appendBytes(QByteArrayView bytes)
{
    m_writer.appendByteString(bytes.data(), bytes.size());
    valueWritten();
}

void PageWriter::appendValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        appendNull();
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::QString:
        appendText(QStringView(*static_cast<const QString *>(value.constData())));
        return;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        appendInteger(value.toLongLong());
        return;
    case QMetaType::Float:
    case QMetaType::Double:
        appendDouble(value.toDouble());
        return;
    case QMetaType::QByteArray:
        appendBytes(*static_cast<const QByteArray *>(value.constData()));
        return;
    default:
        // The rare kinds (date-times, dates, large unsigned numbers) exactly as the codec has them.
        encodeValue(value).toCbor(m_writer);
        valueWritten();
        return;
    }
}

QByteArray PageWriter::finish(bool atEnd)
{
    Q_ASSERT(m_valuesLeft == 0);
    m_buffer.close();
    char *data = m_frame.data();
    data[m_atEndAt] = atEnd ? CborTrue : CborFalse;
    char header[9];
    const qsizetype headerSize = arrayHeader(quint64(m_rows), header);
    const qsizetype rowsStart = m_rowsAt + 9;
    std::memmove(
        data + m_rowsAt + headerSize, data + rowsStart, size_t(m_frame.size() - rowsStart));
    std::memcpy(data + m_rowsAt, header, size_t(headerSize));
    m_frame.truncate(m_frame.size() - (9 - headerSize));
    qToBigEndian(quint32(m_frame.size() - Protocol::HeaderSize), m_frame.data());
    return std::move(m_frame);
}

} // namespace Tarvo::Channel
