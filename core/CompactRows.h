#pragma once

#include "core_global.h"

#include <QVariant>

#include <memory>
#include <vector>

namespace Tarvo {

// Rows of one result held compactly for a grid: column by column in pages of rows, numbers as
// 8-byte slots, texts as UTF-8 in one buffer per page column. A QVariant per cell would cost
// about five times the data itself; this costs the data plus 8 bytes per cell (and one more per
// cell in a column whose cells differ in type). Values come back as they went in, except that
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

    int m_columnCount = 0;
    qsizetype m_rowCount = 0;
    std::vector<std::unique_ptr<Page>> m_pages;
    // First row of each page, for finding a row's page by binary search.
    std::vector<qsizetype> m_pageStarts;
};

} // namespace Tarvo
