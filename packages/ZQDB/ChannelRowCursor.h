#pragma once

#include "ChannelCursor.h"
#include "RowCursor.h"

#include <memory>

namespace Tarvo::MidTier {

// The rows of a query on the application server as the SQL console's grid reads them: pages of
// the channel's cursor appended to the grid's compact rows. At least `pageRows` rows are asked of
// the server at a time, so a grid reading in small chunks does not pay a round trip for each.
class ChannelRowCursor final : public RowCursor
{
public:
    ChannelRowCursor(std::unique_ptr<Tarvo::Channel::ChannelCursor> cursor, qsizetype pageRows);
    ~ChannelRowCursor() override;

    QStringList columns() const override;
    // Fails with the reason when the page cannot be had; the cursor is at its end afterwards.
    Tarvo::Result<qsizetype> fetch(qsizetype maxRows, CompactRows &rows) override;
    bool atEnd() const override;
    void finish() override;

private:
    std::unique_ptr<Tarvo::Channel::ChannelCursor> m_cursor;
    qsizetype m_pageRows;
};

} // namespace Tarvo::MidTier
