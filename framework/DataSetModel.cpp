#include "DataSetModel.h"

DataSetModel::DataSetModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void DataSetModel::setDataSet(DataSet dataSet)
{
    beginResetModel();
    m_dataSet = std::move(dataSet);
    endResetModel();
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_dataSet.rowCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_dataSet.columnCount();
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant value = m_dataSet.value(index.row(), index.column());
    return value.isNull() ? QVariant() : value;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_dataSet.columns().value(section);
    return section + 1;
}
