#pragma once

#include "ResultCursor.h"

namespace Tarvo::Channel {

// A cursor over rows already in memory, for handlers whose results are small.
class TARVO_CHANNEL_EXPORT RowSetCursor final : public ResultCursor
{
public:
    explicit RowSetCursor(RowSet rows);

    QStringList columns() const override { return m_rows.columns; }
    std::expected<void, QString> fetch(qsizetype maxRows, QList<Row> &rows) override;
    bool atEnd() const override { return m_next >= m_rows.rows.size(); }

private:
    RowSet m_rows;
    qsizetype m_next = 0;
};

} // namespace Tarvo::Channel
