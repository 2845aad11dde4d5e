#pragma once

#include "CompactRows.h"
#include "DataSet.h"
#include "Result.h"
#include "core_global.h"

#include <QStringList>

namespace Tarvo {

// The rows of one query, read a part at a time, so that a grid only holds what the user has
// scrolled to. fetch() fails with the engine's reason; after an error, or once the rows are
// all read, atEnd() is true. finish() (and the destructor) let the engine go of
// the query; the rows not read by then are not read at all.
class TARVO_CORE_EXPORT RowCursor
{
public:
    virtual ~RowCursor();

    virtual QStringList columns() const = 0;
    // Appends the next rows, up to `maxRows`, to `rows` (which has columns().size() columns)
    // and returns how many. Rows the cursor already holds in memory may come as a larger block.
    virtual Tarvo::Result<qsizetype> fetch(qsizetype maxRows, CompactRows &rows) = 0;
    virtual bool atEnd() const = 0;
    virtual void finish() = 0;
};

// A cursor over rows already read in full, for data-access layers that cannot stream.
class TARVO_CORE_EXPORT DataSetCursor final : public RowCursor
{
public:
    explicit DataSetCursor(DataSet rows);

    QStringList columns() const override { return m_columns; }
    Tarvo::Result<qsizetype> fetch(qsizetype maxRows, CompactRows &rows) override;
    bool atEnd() const override { return m_next >= m_rows.rowCount(); }
    void finish() override;

private:
    QStringList m_columns;
    DataSet m_rows;
    int m_next = 0;
};

} // namespace Tarvo
