#pragma once

#include "core_global.h"

#include <QList>
#include <QStringList>
#include <QVariant>

namespace Tarvo {

// The rows of one query, held without a connection: column names and rows of values, with a
// current row (the first after loading) as the windows read them. Null is a null QVariant.
class TARVO_CORE_EXPORT DataSet
{
public:
    using Row = QList<QVariant>;

    void clear();
    void setColumns(const QStringList &columns);
    void appendRow(Row row);

    const QStringList &columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const Row &row(int index) const { return m_rows.at(index); }
    QVariant value(int row, int column) const;

    // Index of the column named `name` without regard to letter case; -1 when absent.
    int columnIndex(const QString &name) const;

    // Current row; -1 when the set is empty.
    int currentRow() const { return m_current; }
    // Value of `name` in the current row; null when there is no row. Throws ZQException when
    // the set has no such column.
    QVariant fieldByName(const QString &name) const;

    // Moves to the first row whose column `name` equals `value` (exact, case-sensitive for
    // text) and returns true; leaves the current row unchanged and returns false otherwise.
    bool Locate(const QString &name, const QVariant &value);
    // As Locate, comparing texts without regard to letter case.
    bool LocateCaseInsensitive(const QString &name, const QString &value);

private:
    int requireColumn(const QString &name) const;

    QStringList m_columns;
    QList<Row> m_rows;
    int m_current = -1;
};

} // namespace Tarvo
