#include "QueryCursor.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QVarLengthArray>

#include <limits>
#include <utility>

namespace Tarvo::Database {

void OpenCursors::drainAll()
{
    // Draining releases the query, which takes the cursor off the list.
    const QList<QueryCursor *> cursors = m_cursors;
    for (QueryCursor *cursor : cursors)
        cursor->drain();
}

void OpenCursors::finishAll()
{
    const QList<QueryCursor *> cursors = m_cursors;
    for (QueryCursor *cursor : cursors)
        cursor->finish();
}

QueryCursor::QueryCursor(std::shared_ptr<QSqlQuery> query,
                         const std::shared_ptr<OpenCursors> &registry,
                         DatabaseConnection::ValueReader read)
    : m_query(std::move(query))
    , m_registry(registry)
    , m_read(read)
{
    const QSqlRecord record = m_query->record();
    for (int i = 0; i < record.count(); ++i) {
        m_columns << record.fieldName(i);
        m_types << record.field(i).metaType();
    }
    m_drained = CompactRows(int(m_columns.size()));
    registry->add(this);
}

QueryCursor::~QueryCursor()
{
    finish();
}

bool QueryCursor::atEnd() const
{
    return !m_query && m_drained.isEmpty() && m_error.isEmpty();
}

Result<qsizetype> QueryCursor::fetch(qsizetype maxRows, CompactRows &rows)
{
    if (!m_drained.isEmpty())
        return m_drained.moveFrontTo(rows, maxRows);
    if (!m_error.isEmpty())
        return failure(std::exchange(m_error, {}));
    if (!m_query)
        return 0;
    const qsizetype count = read(maxRows, rows);
    if (!m_error.isEmpty())
        return failure(std::exchange(m_error, {}));
    return count;
}

qsizetype QueryCursor::read(qsizetype maxRows, CompactRows &rows)
{
    QVarLengthArray<QVariant, 16> values(m_columns.size());
    qsizetype count = 0;
    while (count < maxRows) {
        if (!m_query->next()) {
            if (m_query->lastError().isValid()) {
                const QSqlError error = m_query->lastError();
                m_error = error.databaseText().trimmed().isEmpty() ? error.text().trimmed()
                                                                   : error.databaseText().trimmed();
            }
            release();
            break;
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            Result<QVariant> value = m_read(*m_query, int(i), m_types.at(i));
            if (!value) {
                m_error = value.error();
                release();
                return count;
            }
            values[i] = std::move(*value);
        }
        rows.appendRow(values.constData());
        ++count;
    }
    return count;
}

void QueryCursor::drain()
{
    if (m_query)
        read(std::numeric_limits<qsizetype>::max(), m_drained);
}

void QueryCursor::finish()
{
    release();
    m_drained.clear();
    m_error.clear();
}

void QueryCursor::release()
{
    if (!m_query)
        return;
    // Resets the engine's statement: it holds no read transaction open once let go, whether
    // the connection keeps it for the next run or it is finalised with its last holder.
    m_query->finish();
    m_query.reset();
    if (const auto registry = m_registry.lock())
        registry->remove(this);
}

} // namespace Tarvo::Database
