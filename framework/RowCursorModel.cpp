#include "RowCursorModel.h"

#include <limits>

namespace Tarvo {

RowCursorModel::RowCursorModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

RowCursorModel::~RowCursorModel()
{
    finishCursor();
}

Tarvo::Result<> RowCursorModel::setCursor(std::unique_ptr<RowCursor> cursor)
{
    const QStringList columns = cursor ? cursor->columns() : QStringList();
    CompactRows rows(int(columns.size()));
    if (cursor) {
        if (const auto fetched = cursor->fetch(m_chunkRows, rows); !fetched)
            return std::unexpected(fetched.error());
        if (cursor->atEnd())
            cursor.reset();
    }
    beginResetModel();
    finishCursor();
    m_cursor = std::move(cursor);
    m_columns = columns;
    m_rows = std::move(rows);
    m_shownRows = int(qMin<qsizetype>(m_rows.rowCount(), std::numeric_limits<int>::max()));
    endResetModel();
    return {};
}

void RowCursorModel::clear()
{
    beginResetModel();
    finishCursor();
    m_columns.clear();
    m_rows = CompactRows();
    m_shownRows = 0;
    endResetModel();
}

void RowCursorModel::finishCursor()
{
    if (m_cursor) {
        m_cursor->finish();
        m_cursor.reset();
    }
}

int RowCursorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

int RowCursorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RowCursorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shownRows)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_rows.value(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const QVariant value = m_rows.value(index.row(), index.column());
        switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    default:
        return {};
    }
}

QVariant RowCursorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section);
    return section + 1;
}

bool RowCursorModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_cursor && m_shownRows < std::numeric_limits<int>::max();
}

void RowCursorModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const QString error = Tarvo::errorOf(m_cursor->fetch(m_chunkRows, m_rows));
    // A view may ask again from inside the row announcement; the cursor must be settled first.
    if (!error.isEmpty() || m_cursor->atEnd())
        finishCursor();
    const int total = int(qMin<qsizetype>(m_rows.rowCount(), std::numeric_limits<int>::max()));
    if (total > m_shownRows) {
        beginInsertRows({}, m_shownRows, total - 1);
        m_shownRows = total;
        endInsertRows();
    }
    if (!error.isEmpty())
        emit fetchFailed(error);
}

} // namespace Tarvo
