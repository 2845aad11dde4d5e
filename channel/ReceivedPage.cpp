#include "ReceivedPage.h"

#include "Protocol.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>

#include <limits>

namespace Tarvo::Channel {

RowSink::~RowSink() = default;

namespace {

constexpr quint64 MaxInt64 = quint64(std::numeric_limits<qint64>::max());

// The bytes of the definite-length string the reader is on (`data` being what the reader
// reads), moving past it. Text is not converted: it is handed on as the UTF-8 it came in.
bool takeString(QCborStreamReader &reader, const char *data, QByteArrayView *out)
{
    if (!reader.isLengthKnown())
        return false;
    const quint64 size = reader.length();
    if (!reader.next())
        return false;
    const qint64 end = reader.currentOffset();
    if (quint64(end) < size)
        return false;
    *out = QByteArrayView(data + end - qint64(size), qsizetype(size));
    return true;
}

bool takeUInt(QCborStreamReader &reader, quint64 *out)
{
    if (!reader.isUnsignedInteger())
        return false;
    *out = reader.toUnsignedInteger();
    return *out <= MaxInt64 && reader.next();
}

QDateTime dateTimeOf(QByteArrayView text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// One value of a row: checked (sink null) or decoded into `sink`. False when it is not one of
// the channel's values in the plain form.
bool readValue(QCborStreamReader &reader, const char *data, RowSink *sink)
{
    switch (reader.type()) {
    case QCborStreamReader::UnsignedInteger: {
        const quint64 n = reader.toUnsignedInteger();
        if (n > MaxInt64)
            return false;
        if (sink)
            sink->appendInteger(qint64(n));
        return reader.next();
    }
    case QCborStreamReader::NegativeInteger: {
        // The absolute value: -1 is 1.
        const quint64 n = quint64(reader.toNegativeInteger());
        if (n == 0 || n > MaxInt64 + 1)
            return false;
        if (sink)
            sink->appendInteger(n == MaxInt64 + 1 ? std::numeric_limits<qint64>::min()
                                                  : -qint64(n));
        return reader.next();
    }
    case QCborStreamReader::Float16:
        if (sink)
            sink->appendDouble(double(float(reader.toFloat16())));
        return reader.next();
    case QCborStreamReader::Float:
        if (sink)
            sink->appendDouble(double(reader.toFloat()));
        return reader.next();
    case QCborStreamReader::Double:
        if (sink)
            sink->appendDouble(reader.toDouble());
        return reader.next();
    case QCborStreamReader::SimpleType:
        if (reader.isNull()) {
            if (sink)
                sink->appendNull();
        } else if (reader.isBool()) {
            if (sink)
                sink->appendBool(reader.toBool());
        } else {
            return false;
        }
        return reader.next();
    case QCborStreamReader::TextString: {
        QByteArrayView text;
        if (!takeString(reader, data, &text))
            return false;
        if (sink)
            sink->appendText(text);
        else if (!text.isValidUtf8())
            return false;
        return true;
    }
    case QCborStreamReader::ByteString: {
        QByteArrayView bytes;
        if (!takeString(reader, data, &bytes))
            return false;
        if (sink)
            sink->appendBytes(bytes);
        return true;
    }
    case QCborStreamReader::Tag: {
        if (reader.toTag() != QCborTag(QCborKnownTags::DateTimeString) || !reader.next()
            || !reader.isString())
            return false;
        QByteArrayView text;
        if (!takeString(reader, data, &text))
            return false;
        const QDateTime dateTime = dateTimeOf(text);
        if (!dateTime.isValid())
            return false;
        if (sink)
            sink->appendDateTime(dateTime);
        return true;
    }
    default:
        return false;
    }
}

enum Field : unsigned {
    TypeField = 1,
    IdField = 2,
    CursorField = 4,
    ColumnsField = 8,
    RowsField = 16,
    AtEndField = 32,
};

unsigned fieldOf(QByteArrayView key)
{
    if (key == "type")
        return TypeField;
    if (key == "id")
        return IdField;
    if (key == "cursor")
        return CursorField;
    if (key == "columns")
        return ColumnsField;
    if (key == "rows")
        return RowsField;
    if (key == "atEnd")
        return AtEndField;
    return 0;
}

// The rows of a page as the channel's rows.
class RowListSink final : public RowSink
{
public:
    explicit RowListSink(QList<Row> &rows)
        : m_rows(rows)
    {}
    void appendNull() override { m_row.append(QVariant()); }
    void appendBool(bool value) override { m_row.append(QVariant(value)); }
    void appendInteger(qint64 number) override { m_row.append(QVariant(qlonglong(number))); }
    void appendDouble(double number) override { m_row.append(QVariant(number)); }
    void appendText(QByteArrayView utf8) override { m_row.append(QString::fromUtf8(utf8)); }
    void appendBytes(QByteArrayView bytes) override { m_row.append(bytes.toByteArray()); }
    void appendDateTime(const QDateTime &dateTime) override { m_row.append(dateTime); }
    void endRow() override { m_rows.append(std::exchange(m_row, {})); }
    void dropPartialRow() override { m_row.clear(); }

private:
    QList<Row> &m_rows;
    Row m_row;
};

} // namespace

ReceivedPage::ReceivedPage() = default;
ReceivedPage::ReceivedPage(ReceivedPage &&other) noexcept = default;
ReceivedPage &ReceivedPage::operator=(ReceivedPage &&other) noexcept = default;
ReceivedPage::~ReceivedPage() = default;

std::optional<ReceivedPage> ReceivedPage::scan(QByteArrayView payload)
{
    const char *data = payload.data();
    QCborStreamReader reader(payload.data(), payload.size());
    if (!reader.isMap() || !reader.enterContainer())
        return std::nullopt;
    ReceivedPage page;
    unsigned seen = 0;
    while (reader.hasNext()) {
        if (!reader.isString())
            return std::nullopt;
        QByteArrayView key;
        if (!takeString(reader, data, &key))
            return std::nullopt;
        const unsigned field = fieldOf(key);
        if (field == 0 || (seen & field) != 0)
            return std::nullopt;
        seen |= field;
        switch (field) {
        case TypeField: {
            QByteArrayView type;
            if (!reader.isString() || !takeString(reader, data, &type)
                || type != QByteArrayView(Protocol::Msg::Page.data(), Protocol::Msg::Page.size()))
                return std::nullopt;
            break;
        }
        case IdField:
            if (!takeUInt(reader, &page.m_id))
                return std::nullopt;
            break;
        case CursorField:
            if (!takeUInt(reader, &page.m_cursor))
                return std::nullopt;
            break;
        case AtEndField:
            if (!reader.isBool())
                return std::nullopt;
            page.m_atEnd = reader.toBool();
            if (!reader.next())
                return std::nullopt;
            break;
        case ColumnsField: {
            if (!reader.isArray() || !reader.enterContainer())
                return std::nullopt;
            QStringList columns;
            while (reader.hasNext()) {
                QByteArrayView name;
                if (!reader.isString() || !takeString(reader, data, &name) || !name.isValidUtf8())
                    return std::nullopt;
                columns.append(QString::fromUtf8(name));
            }
            if (!reader.leaveContainer())
                return std::nullopt;
            page.m_columns = std::move(columns);
            break;
        }
        case RowsField: {
            if (!reader.isArray() || !reader.enterContainer())
                return std::nullopt;
            while (reader.hasNext()) {
                if (!reader.isArray() || !reader.enterContainer())
                    return std::nullopt;
                int width = 0;
                while (reader.hasNext()) {
                    if (!readValue(reader, data, nullptr))
                        return std::nullopt;
                    ++width;
                }
                if (!reader.leaveContainer())
                    return std::nullopt;
                if (page.m_rowCount == 0)
                    page.m_firstWidth = width;
                else if (width != page.m_firstWidth && page.m_otherWidth < 0)
                    page.m_otherWidth = width;
                ++page.m_rowCount;
            }
            if (!reader.leaveContainer())
                return std::nullopt;
            break;
        }
        }
    }
    if (!reader.leaveContainer() || reader.lastError() != QCborError::NoError
        || reader.currentOffset() != payload.size())
        return std::nullopt;
    constexpr unsigned Required = TypeField | IdField | CursorField | RowsField | AtEndField;
    if ((seen & Required) != Required)
        return std::nullopt;
    page.m_rowsLeft = page.m_rowCount;
    page.m_payload = payload.toByteArray();
    return page;
}

std::optional<ReceivedPage> ReceivedPage::fromMessage(const QCborMap &message)
{
    // Written again in the plain form: integers, doubles, definite lengths, date-times as text.
    return scan(message.toCborValue().toCbor());
}

QCborMap ReceivedPage::fields() const
{
    QCborMap map{{Protocol::Type, QString(Protocol::Msg::Page)},
                 {Protocol::Id, qint64(m_id)},
                 {QLatin1StringView("cursor"), qint64(m_cursor)}};
    if (m_columns) {
        QCborArray names;
        for (const QString &name : *m_columns)
            names.append(name);
        map.insert(QLatin1StringView("columns"), names);
    }
    map.insert(QLatin1StringView("atEnd"), m_atEnd);
    return map;
}

std::optional<int> ReceivedPage::widthOtherThan(int columnCount) const
{
    if (m_rowCount == 0)
        return std::nullopt;
    if (m_firstWidth != columnCount)
        return m_firstWidth;
    if (m_otherWidth >= 0)
        return m_otherWidth;
    return std::nullopt;
}

std::optional<qsizetype> ReceivedPage::readRows(qsizetype maxRows, RowSink &sink)
{
    if (m_rowsLeft == 0 || maxRows <= 0)
        return 0;
    const char *data = m_payload.constData();
    const auto broken = [this, &sink] {
        sink.dropPartialRow();
        m_rowsLeft = 0;
        m_reader.reset();
        return std::optional<qsizetype>();
    };
    if (!m_reader) {
        // To the rows, past the fields before them.
        m_reader = std::make_unique<QCborStreamReader>(m_payload);
        if (!m_reader->enterContainer())
            return broken();
        for (;;) {
            QByteArrayView key;
            if (!m_reader->hasNext() || !takeString(*m_reader, data, &key))
                return broken();
            if (key == "rows")
                break;
            if (!m_reader->next())
                return broken();
        }
        if (!m_reader->enterContainer())
            return broken();
    }
    QCborStreamReader &reader = *m_reader;
    qsizetype taken = 0;
    while (taken < maxRows && m_rowsLeft > 0) {
        if (!reader.isArray() || !reader.enterContainer())
            return broken();
        while (reader.hasNext()) {
            if (!readValue(reader, data, &sink))
                return broken();
        }
        if (!reader.leaveContainer())
            return broken();
        sink.endRow();
        ++taken;
        --m_rowsLeft;
    }
    if (m_rowsLeft == 0) {
        // Every row is taken: nothing more is held.
        m_reader.reset();
        m_payload = QByteArray();
    }
    return taken;
}

std::optional<QList<Row>> ReceivedPage::takeRows(qsizetype maxRows)
{
    QList<Row> rows;
    rows.reserve(qMin(maxRows, m_rowsLeft));
    RowListSink sink(rows);
    if (!readRows(maxRows, sink))
        return std::nullopt;
    return rows;
}

} // namespace Tarvo::Channel
