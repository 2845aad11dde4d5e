#include "DataSet.h"

#include "ZQException.h"

namespace Tarvo {

void DataSet::clear()
{
    m_columns.clear();
    m_rows.clear();
    m_current = -1;
}

void DataSet::setColumns(const QStringList &columns)
{
    m_columns = columns;
}

void DataSet::appendRow(Row row)
{
    row.resize(m_columns.size());
    m_rows.append(std::move(row));
    if (m_current < 0)
        m_current = 0;
}

QVariant DataSet::value(int row, int column) const
{
    return m_rows.at(row).value(column);
}

int DataSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int DataSet::requireColumn(const QString &name) const
{
    const int column = columnIndex(name);
    if (column < 0)
        throw ZQException(QStringLiteral("数据集中没有字段“%1”。").arg(name));
    return column;
}

QVariant DataSet::fieldByName(const QString &name) const
{
    const int column = requireColumn(name);
    if (m_current < 0)
        return {};
    return m_rows.at(m_current).at(column);
}

bool DataSet::Locate(const QString &name, const QVariant &value)
{
    const int column = requireColumn(name);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariant &cell = m_rows.at(i).at(column);
        if (!cell.isNull() && cell.toString() == value.toString()) {
            m_current = i;
            return true;
        }
    }
    return false;
}

bool DataSet::LocateCaseInsensitive(const QString &name, const QString &value)
{
    const int column = requireColumn(name);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariant &cell = m_rows.at(i).at(column);
        if (!cell.isNull() && cell.toString().compare(value, Qt::CaseInsensitive) == 0) {
            m_current = i;
            return true;
        }
    }
    return false;
}

} // namespace Tarvo
