#pragma once

#include "DataSet.h"
#include "framework_global.h"

#include <QAbstractTableModel>

// Shows a DataSet in a grid, read-only; null cells show as empty.
class TARVO_FRAMEWORK_EXPORT DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DataSetModel(QObject *parent = nullptr);

    void setDataSet(DataSet dataSet);
    const DataSet &dataSet() const { return m_dataSet; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    DataSet m_dataSet;
};
