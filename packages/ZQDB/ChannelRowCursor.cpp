#include "ChannelRowCursor.h"

#include "RowSink.h"

namespace Tarvo::MidTier {

namespace {

// A page's values straight into the grid's compact rows: texts stay the UTF-8 they came in.
class CompactRowsSink final : public Tarvo::Channel::RowSink
{
public:
    explicit CompactRowsSink(CompactRows &rows)
        : m_rows(rows)
    {}
    void appendNull() override { m_rows.appendNull(); }
    void appendBool(bool value) override { m_rows.appendBool(value); }
    void appendInteger(qint64 number) override { m_rows.appendInteger(number); }
    void appendDouble(double number) override { m_rows.appendDouble(number); }
    void appendText(QByteArrayView utf8) override { m_rows.appendText(utf8); }
    void appendBytes(QByteArrayView bytes) override { m_rows.appendBytes(bytes); }
    void appendDateTime(const QDateTime &dateTime) override { m_rows.appendValue(dateTime); }
    void dropPartialRow() override { m_rows.dropPartialRow(); }

private:
    CompactRows &m_rows;
};

} // namespace

ChannelRowCursor::ChannelRowCursor(std::unique_ptr<Tarvo::Channel::ChannelCursor> cursor,
                                   qsizetype pageRows)
    : m_cursor(std::move(cursor))
    , m_pageRows(qMax<qsizetype>(1, pageRows))
{}

ChannelRowCursor::~ChannelRowCursor() = default;

QStringList ChannelRowCursor::columns() const
{
    return m_cursor->columns();
}

Tarvo::Result<qsizetype> ChannelRowCursor::fetch(qsizetype maxRows, CompactRows &rows)
{
    if (m_cursor->atEnd())
        return 0;
    CompactRowsSink sink(rows);
    const auto read = m_cursor->fetch(qMax(maxRows, m_pageRows), sink);
    if (!read) {
        m_cursor->close();
        return Tarvo::failure(read.error());
    }
    return *read;
}

bool ChannelRowCursor::atEnd() const
{
    return m_cursor->atEnd();
}

void ChannelRowCursor::finish()
{
    m_cursor->close();
}

} // namespace Tarvo::MidTier
