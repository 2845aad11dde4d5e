#pragma once

#include "CompactRows.h"
#include "RowCursor.h"
#include "framework_global.h"

#include <QAbstractTableModel>

#include <memory>

namespace Tarvo {

// Shows the rows of a RowCursor in a grid, read-only, reading one chunk when it gets the cursor
// and further chunks as the view asks for them (canFetchMore/fetchMore), i.e. as the user
// scrolls down. Rows read are kept compactly (CompactRows). The cursor is finished when it is
// replaced, cleared, or the model goes. Null cells show as empty, numbers right-aligned.
class TARVO_FRAMEWORK_EXPORT RowCursorModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit RowCursorModel(QObject *parent = nullptr);
    ~RowCursorModel() override;

    // Shows `cursor`'s rows, reading its first chunk now. When that read fails the model stays
    // as it was.
    Tarvo::Result<> setCursor(std::unique_ptr<RowCursor> cursor);
    // Finishes the cursor and shows nothing.
    void clear();
    // Finishes the cursor; the rows read so far stay.
    void finishCursor();
    bool hasOpenCursor() const { return m_cursor != nullptr; }

    qsizetype chunkRows() const { return m_chunkRows; }
    void setChunkRows(qsizetype rows) { m_chunkRows = qMax<qsizetype>(1, rows); }
    const CompactRows &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // Reading further rows failed; the rows read before the failure stay.
    void fetchFailed(const QString &message);

private:
    std::unique_ptr<RowCursor> m_cursor;
    QStringList m_columns;
    CompactRows m_rows;
    // Rows the view has been told about; the store may briefly hold more.
    int m_shownRows = 0;
    qsizetype m_chunkRows = 256;
};

} // namespace Tarvo
