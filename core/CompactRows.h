#pragma once

#include "core_global.h"

#include <QByteArrayView>
#include <QVariant>

#include <memory>
#include <vector>

namespace Tarvo {

// Rows of one result held compactly for a grid: column by column in pages of rows, each cell a
// slot, texts as UTF-8 in one buffer per page column. A QVariant per cell would cost about five
// times the data itself; this costs the data plus a slot per cell: 4 bytes in a page column of
// 32-bit whole numbers, or of texts or blobs (the slot is where the text ends), 8 bytes where a
// cell does not fit in 4 (a real, a larger number) or the cells differ in type (and one byte
// more per cell then). Values come back as they went in, except that
// whole numbers come back as qlonglong or qulonglong, floating-point ones as double, and a null
// of any type as a null QVariant.
class TARVO_CORE_EXPORT CompactRows
{
public:
    explicit CompactRows(int columnCount = 0);
    CompactRows(CompactRows &&other) noexcept;
    CompactRows &operator=(CompactRows &&other) noexcept;
    ~CompactRows();

    int columnCount() const { return m_columnCount; }
    qsizetype rowCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }

    // Appends one row of columnCount() values.
    void appendRow(const QVariant *values);
    QVariant value(qsizetype row, int column) const;

    // A row a value at a time, for readers that have no QVariant to give (the channel's pages
    // hold texts as UTF-8): each call fills the next column of the row under way, and the row
    // is complete with its last column. dropPartialRow() forgets a row left half-filled.
    void appendNull();
    void appendInteger(qint64 number);
    void appendDouble(double number);
    void appendBool(bool value);
    void appendText(QByteArrayView utf8);
    void appendBytes(QByteArrayView bytes);
    void appendValue(const QVariant &value);
    void dropPartialRow();

    // A value as it is held, for writers that need no QVariant either. Dates, times and values
    // of other types are `Other`: value() gives them.
    enum class CellType : quint8 { Null, Int, UInt, Double, Bool, Text, Bytes, Other };
    struct TARVO_CORE_EXPORT Cell
    {
        CellType type = CellType::Null;
        quint64 slot = 0;     // Int, UInt, Bool; Double's bits (real())
        QByteArrayView bytes; // Text as UTF-8, Bytes; valid while the rows are unchanged
        double real() const;
    };
    Cell cell(qsizetype row, int column) const;

    // Moves whole pages from the front of this set to the end of `target` until at least
    // `minRows` rows have moved or this set is empty; returns how many rows moved. Nothing is
    // copied, so handing rows on costs no extra memory.
    qsizetype moveFrontTo(CompactRows &target, qsizetype minRows);

    void clear();
    // Heap bytes held, counted by capacity: what the rows really cost.
    qsizetype bytesHeld() const;

private:
    struct Page;
    Page &writablePage();
    void sealLastPage();
    template<typename Store> void appendCell(Store store);
    const Page *pageOf(qsizetype row, qsizetype *first) const;

    int m_columnCount = 0;
    qsizetype m_rowCount = 0;
    int m_nextColumn = 0; // of the row under way
    std::vector<std::unique_ptr<Page>> m_pages;
    // First row of each page, for finding a row's page by binary search.
    std::vector<qsizetype> m_pageStarts;
};

} // namespace Tarvo
