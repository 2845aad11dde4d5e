#include "ResultCursor.h"

#include "PageWriter.h"
#include "ValueCodec.h"

namespace Tarvo::Channel {

ResultCursor::~ResultCursor() = default;

std::expected<void, QString> ResultCursor::writeRows(PageWriter &page)
{
    QList<Row> fetched;
    while (page.wantsRows()) {
        Row row;
        if (m_keptBack) {
            row = std::move(*m_keptBack);
            m_keptBack.reset();
        } else {
            if (atEnd())
                break;
            fetched.clear();
            if (auto done = fetch(1, fetched); !done)
                return done;
            if (fetched.isEmpty())
                break;
            row = std::move(fetched.first());
        }
        if (row.size() != page.columnCount()) {
            return std::unexpected(QStringLiteral("查询结果的一行有 %1 个值，而列有 %2 个")
                                       .arg(row.size())
                                       .arg(page.columnCount()));
        }
        qint64 bound = PageWriter::RowHeaderBound;
        for (const QVariant &value : std::as_const(row))
            bound += encodedSizeBound(value);
        switch (page.beginRow(bound)) {
        case PageWriter::Fit::Fits:
            for (const QVariant &value : std::as_const(row))
                page.appendValue(value);
            break;
        case PageWriter::Fit::NextPage:
            m_keptBack = std::move(row);
            return {};
        case PageWriter::Fit::TooLarge:
            return {};
        }
    }
    return {};
}

} // namespace Tarvo::Channel
