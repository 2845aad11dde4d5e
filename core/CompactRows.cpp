#include "CompactRows.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Tarvo {

namespace {

enum class Kind : quint8 {
    Unset,
    Null,
    Int,
    UInt,
    Double,
    Bool,
    Text,
    Bytes,
    Date,
    Time,
    LocalDateTime,
    Other
};

// Rows per page: small enough that a page's spare capacity is negligible, large enough that the
// per-page bookkeeping is too.
constexpr int kPageRows = 1024;
// A local date and time in one slot: the Julian day above the milliseconds of the day.
constexpr int kTimeBits = 27; // 86,400,000 < 2^27
constexpr qint64 kMaxPackedDay = qint64(1) << (63 - kTimeBits);

} // namespace

struct CompactRows::Page
{
    struct Column
    {
        // A slot per cell, in one of two widths. Narrow (4 bytes) while every cell of the page
        // column has the type `kind` and fits: whole numbers of 32 bits, nulls, bools, and texts
        // and blobs as where they end in `bytes` (each starts where the one before it ends).
        // Wide (8 bytes) from the first cell that does not, for the rest of the page.
        std::vector<quint32> narrow;
        std::vector<quint64> cells;
        bool wide = false;
        // Empty while every cell of the page column has the type `kind`.
        std::vector<quint8> kinds;
        Kind kind = Kind::Unset;
        // UTF-8 of the texts and the bytes of the blobs; a slot holds offset and length.
        QByteArray bytes;
        // Values of any other type; a slot holds the index.
        std::vector<QVariant> others;

        size_t size() const { return wide ? cells.size() : narrow.size(); }
        Kind kindAt(size_t row) const { return kinds.empty() ? kind : Kind(kinds[row]); }
        quint64 slotAt(size_t row) const;
        // The cell as a narrow slot, when it can be one after the cells before it.
        bool narrowed(Kind cellKind, quint64 slot, quint32 *into) const;
        void widen();
    };

    explicit Page(int columnCount)
        : columns(columnCount)
    {
        for (Column &column : columns)
            column.narrow.reserve(kPageRows);
    }

    void append(int columnIndex, const QVariant &value);
    bool storeBytes(int columnIndex, QByteArrayView data, quint64 *slot);
    void store(int columnIndex, Kind kind, quint64 slot);
    void dropLast(int columnIndex);
    QVariant value(int row, int columnIndex) const;
    void seal();
    qsizetype bytesHeld() const;

    int rows = 0;
    bool sealed = false;
    std::vector<Column> columns;
};

quint64 CompactRows::Page::Column::slotAt(size_t row) const
{
    if (wide)
        return cells[row];
    const quint32 slot = narrow[row];
    switch (kind) {
    case Kind::Int:
        return quint64(qint64(qint32(slot)));
    case Kind::Text:
    case Kind::Bytes: {
        const quint32 start = row > 0 ? narrow[row - 1] : 0;
        return (quint64(start) << 32) | quint64(slot - start);
    }
    default:
        return slot;
    }
}

bool CompactRows::Page::Column::narrowed(Kind cellKind, quint64 slot, quint32 *into) const
{
    if (wide || cellKind != kind || !kinds.empty())
        return false;
    switch (cellKind) {
    case Kind::Null:
    case Kind::Bool:
    case Kind::UInt:
        *into = quint32(slot);
        return slot <= 0xFFFFFFFFu;
    case Kind::Int: {
        const qint64 number = qint64(slot);
        *into = quint32(number);
        return number >= std::numeric_limits<qint32>::min()
               && number <= std::numeric_limits<qint32>::max();
    }
    case Kind::Text:
    case Kind::Bytes: {
        const quint64 start = slot >> 32;
        const quint64 end = start + (slot & 0xFFFFFFFFu);
        *into = quint32(end);
        return start == (narrow.empty() ? 0 : narrow.back()) && end <= 0xFFFFFFFFu;
    }
    default:
        return false;
    }
}

void CompactRows::Page::Column::widen()
{
    if (wide)
        return;
    cells.reserve(std::max<size_t>(kPageRows, narrow.size() + 1));
    for (size_t row = 0; row < narrow.size(); ++row)
        cells.push_back(slotAt(row));
    wide = true;
    std::vector<quint32>().swap(narrow);
}

bool CompactRows::Page::storeBytes(int columnIndex, QByteArrayView data, quint64 *slot)
{
    Column &column = columns[size_t(columnIndex)];
    const qsizetype offset = column.bytes.size();
    if (offset > 0xFFFFFFFFLL || data.size() > 0xFFFFFFFFLL)
        return false;
    column.bytes.append(data.data(), data.size());
    *slot = (quint64(offset) << 32) | quint64(data.size());
    return true;
}

void CompactRows::Page::append(int columnIndex, const QVariant &value)
{
    quint64 slot = 0;
    Kind kind = Kind::Other;
    if (value.isNull()) {
        kind = Kind::Null;
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::SChar:
            kind = Kind::Int;
            slot = quint64(value.toLongLong());
            break;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::ULong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            kind = Kind::UInt;
            slot = value.toULongLong();
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            kind = Kind::Double;
            const double number = value.toDouble();
            std::memcpy(&slot, &number, sizeof slot);
            break;
        }
        case QMetaType::Bool:
            kind = Kind::Bool;
            slot = value.toBool() ? 1 : 0;
            break;
        case QMetaType::QString: {
            const QByteArray utf8 = value.toString().toUtf8();
            if (storeBytes(columnIndex, utf8, &slot))
                kind = Kind::Text;
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray data = value.toByteArray();
            if (storeBytes(columnIndex, data, &slot))
                kind = Kind::Bytes;
            break;
        }
        case QMetaType::QDate:
            kind = Kind::Date;
            slot = quint64(value.toDate().toJulianDay());
            break;
        case QMetaType::QTime:
            kind = Kind::Time;
            slot = quint64(value.toTime().msecsSinceStartOfDay());
            break;
        case QMetaType::QDateTime: {
            // Other time specs keep their zone only as a QVariant.
            const QDateTime dateTime = value.toDateTime();
            const qint64 day = dateTime.date().toJulianDay();
            if (dateTime.timeSpec() == Qt::LocalTime && day >= 0 && day < kMaxPackedDay) {
                kind = Kind::LocalDateTime;
                slot
                    = (quint64(day) << kTimeBits) | quint64(dateTime.time().msecsSinceStartOfDay());
            }
            break;
        }
        default:
            break;
        }
    }
    if (kind == Kind::Other) {
        Column &column = columns[size_t(columnIndex)];
        slot = column.others.size();
        column.others.push_back(value);
    }
    store(columnIndex, kind, slot);
}

void CompactRows::Page::store(int columnIndex, Kind kind, quint64 slot)
{
    Column &column = columns[size_t(columnIndex)];
    if (column.size() == 0 && column.kinds.empty())
        column.kind = kind;
    quint32 narrowSlot = 0;
    if (column.narrowed(kind, slot, &narrowSlot)) {
        column.narrow.push_back(narrowSlot);
        return;
    }
    // Wide before the kinds change: the narrow slots are read by the column's one kind.
    column.widen();
    if (!column.kinds.empty()) {
        column.kinds.push_back(quint8(kind));
    } else if (kind != column.kind) {
        column.kinds.reserve(kPageRows);
        column.kinds.assign(column.cells.size(), quint8(column.kind));
        column.kinds.push_back(quint8(kind));
    }
    column.cells.push_back(slot);
}

void CompactRows::Page::dropLast(int columnIndex)
{
    Column &column = columns[size_t(columnIndex)];
    const size_t last = column.size() - 1;
    const quint64 slot = column.slotAt(last);
    const Kind kind = column.kindAt(last);
    if (kind == Kind::Text || kind == Kind::Bytes)
        column.bytes.truncate(qsizetype(slot >> 32));
    else if (kind == Kind::Other)
        column.others.pop_back();
    if (column.wide)
        column.cells.pop_back();
    else
        column.narrow.pop_back();
    if (!column.kinds.empty())
        column.kinds.pop_back();
}

QVariant CompactRows::Page::value(int row, int columnIndex) const
{
    const Column &column = columns[size_t(columnIndex)];
    const quint64 slot = column.slotAt(size_t(row));
    const Kind kind = column.kindAt(size_t(row));
    switch (kind) {
    case Kind::Unset:
    case Kind::Null:
        return {};
    case Kind::Int:
        return qlonglong(slot);
    case Kind::UInt:
        return qulonglong(slot);
    case Kind::Double: {
        double number;
        std::memcpy(&number, &slot, sizeof number);
        return number;
    }
    case Kind::Bool:
        return slot != 0;
    case Kind::Text:
        return QString::fromUtf8(column.bytes.constData() + (slot >> 32),
                                 qsizetype(slot & 0xFFFFFFFFu));
    case Kind::Bytes:
        return QByteArray(column.bytes.constData() + (slot >> 32), qsizetype(slot & 0xFFFFFFFFu));
    case Kind::Date:
        return QDate::fromJulianDay(qint64(slot));
    case Kind::Time:
        return QTime::fromMSecsSinceStartOfDay(int(slot));
    case Kind::LocalDateTime:
        return QDateTime(
            QDate::fromJulianDay(qint64(slot >> kTimeBits)),
            QTime::fromMSecsSinceStartOfDay(int(slot & ((quint64(1) << kTimeBits) - 1))));
    case Kind::Other:
        return column.others[size_t(slot)];
    }
    return {};
}

void CompactRows::Page::seal()
{
    if (sealed)
        return;
    sealed = true;
    for (Column &column : columns) {
        if (rows < kPageRows) {
            column.narrow.shrink_to_fit();
            column.cells.shrink_to_fit();
            column.kinds.shrink_to_fit();
        }
        column.bytes.squeeze();
        column.others.shrink_to_fit();
    }
}

qsizetype CompactRows::Page::bytesHeld() const
{
    qsizetype total = qsizetype(sizeof(Page) + columns.capacity() * sizeof(Column));
    for (const Column &column : columns) {
        total += qsizetype(column.narrow.capacity() * sizeof(quint32)
                           + column.cells.capacity() * sizeof(quint64) + column.kinds.capacity()
                           + column.others.capacity() * sizeof(QVariant));
        if (column.bytes.capacity() > 0)
            total += column.bytes.capacity() + 16; // the array's header
    }
    return total;
}

CompactRows::CompactRows(int columnCount)
    : m_columnCount(columnCount)
{}

CompactRows::CompactRows(CompactRows &&other) noexcept = default;
CompactRows &CompactRows::operator=(CompactRows &&other) noexcept = default;
CompactRows::~CompactRows() = default;

CompactRows::Page &CompactRows::writablePage()
{
    if (m_pages.empty() || m_pages.back()->sealed) {
        m_pageStarts.push_back(m_rowCount);
        m_pages.push_back(std::make_unique<Page>(m_columnCount));
    }
    return *m_pages.back();
}

void CompactRows::sealLastPage()
{
    if (!m_pages.empty())
        m_pages.back()->seal();
}

void CompactRows::appendRow(const QVariant *values)
{
    Q_ASSERT(m_nextColumn == 0);
    Page &page = writablePage();
    for (int column = 0; column < m_columnCount; ++column)
        page.append(column, values[column]);
    ++page.rows;
    ++m_rowCount;
    if (page.rows == kPageRows)
        page.seal();
}

const CompactRows::Page *CompactRows::pageOf(qsizetype row, qsizetype *first) const
{
    const auto next = std::upper_bound(m_pageStarts.begin(), m_pageStarts.end(), row);
    const size_t page = size_t(next - m_pageStarts.begin()) - 1;
    *first = m_pageStarts[page];
    return m_pages[page].get();
}

QVariant CompactRows::value(qsizetype row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columnCount)
        return {};
    qsizetype first = 0;
    const Page *page = pageOf(row, &first);
    return page->value(int(row - first), column);
}

CompactRows::Cell CompactRows::cell(qsizetype row, int column) const
{
    Cell cell;
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columnCount)
        return cell;
    qsizetype first = 0;
    const Page *page = pageOf(row, &first);
    const Page::Column &data = page->columns[size_t(column)];
    const size_t index = size_t(row - first);
    cell.slot = data.slotAt(index);
    const Kind kind = data.kindAt(index);
    switch (kind) {
    case Kind::Unset:
    case Kind::Null:
        cell.slot = 0;
        break;
    case Kind::Int:
        cell.type = CellType::Int;
        break;
    case Kind::UInt:
        cell.type = CellType::UInt;
        break;
    case Kind::Double:
        cell.type = CellType::Double;
        break;
    case Kind::Bool:
        cell.type = CellType::Bool;
        break;
    case Kind::Text:
    case Kind::Bytes:
        cell.type = kind == Kind::Text ? CellType::Text : CellType::Bytes;
        cell.bytes = QByteArrayView(data.bytes.constData() + (cell.slot >> 32),
                                    qsizetype(cell.slot & 0xFFFFFFFFu));
        break;
    default:
        cell.type = CellType::Other;
        break;
    }
    return cell;
}

double CompactRows::Cell::real() const
{
    double number;
    std::memcpy(&number, &slot, sizeof number);
    return number;
}

template<typename Store> void CompactRows::appendCell(Store store)
{
    Page &page = writablePage();
    store(page, m_nextColumn);
    if (++m_nextColumn < m_columnCount)
        return;
    m_nextColumn = 0;
    ++page.rows;
    ++m_rowCount;
    if (page.rows == kPageRows)
        page.seal();
}

void CompactRows::appendNull()
{
    appendCell([](Page &page, int column) { page.store(column, Kind::Null, 0); });
}

void CompactRows::appendInteger(qint64 number)
{
    appendCell(
        [number](Page &page, int column) { page.store(column, Kind::Int, quint64(number)); });
}

void CompactRows::appendDouble(double number)
{
    quint64 slot;
    std::memcpy(&slot, &number, sizeof slot);
    appendCell([slot](Page &page, int column) { page.store(column, Kind::Double, slot); });
}

void CompactRows::appendBool(bool value)
{
    appendCell([value](Page &page, int column) { page.store(column, Kind::Bool, value ? 1 : 0); });
}

void CompactRows::appendText(QByteArrayView utf8)
{
    appendCell([utf8](Page &page, int column) {
        quint64 slot = 0;
        if (page.storeBytes(column, utf8, &slot))
            page.store(column, Kind::Text, slot);
        else
            page.append(column, QString::fromUtf8(utf8));
    });
}

void CompactRows::appendBytes(QByteArrayView bytes)
{
    appendCell([bytes](Page &page, int column) {
        quint64 slot = 0;
        if (page.storeBytes(column, bytes, &slot))
            page.store(column, Kind::Bytes, slot);
        else
            page.append(column, bytes.toByteArray());
    });
}

void CompactRows::appendValue(const QVariant &value)
{
    appendCell([&value](Page &page, int column) { page.append(column, value); });
}

void CompactRows::dropPartialRow()
{
    if (m_nextColumn == 0)
        return;
    Page &page = *m_pages.back();
    for (int column = 0; column < m_nextColumn; ++column)
        page.dropLast(column);
    m_nextColumn = 0;
}

qsizetype CompactRows::moveFrontTo(CompactRows &target, qsizetype minRows)
{
    Q_ASSERT(target.m_columnCount == m_columnCount);
    size_t pages = 0;
    qsizetype moved = 0;
    while (pages < m_pages.size() && moved < minRows)
        moved += m_pages[pages++]->rows;
    if (pages == 0)
        return 0;
    // The target's last page is no longer its last; it must not take rows behind the new ones.
    target.sealLastPage();
    for (size_t i = 0; i < pages; ++i) {
        m_pages[i]->seal();
        target.m_pageStarts.push_back(target.m_rowCount);
        target.m_rowCount += m_pages[i]->rows;
        target.m_pages.push_back(std::move(m_pages[i]));
    }
    m_pages.erase(m_pages.begin(), m_pages.begin() + qsizetype(pages));
    m_pageStarts.erase(m_pageStarts.begin(), m_pageStarts.begin() + qsizetype(pages));
    for (qsizetype &start : m_pageStarts)
        start -= moved;
    m_rowCount -= moved;
    return moved;
}

void CompactRows::clear()
{
    m_pages.clear();
    m_pages.shrink_to_fit();
    m_pageStarts.clear();
    m_pageStarts.shrink_to_fit();
    m_rowCount = 0;
    m_nextColumn = 0;
}

qsizetype CompactRows::bytesHeld() const
{
    qsizetype total = qsizetype(m_pages.capacity() * sizeof(void *)
                                + m_pageStarts.capacity() * sizeof(qsizetype));
    for (const auto &page : m_pages)
        total += page->bytesHeld();
    return total;
}

} // namespace Tarvo
