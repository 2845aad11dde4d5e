#include "QueryCursor.h"

#include "SqliteRowReader.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QVarLengthArray>

#include <limits>
#include <utility>

namespace Tarvo::Database {

namespace {
// About what a value costs held in CompactRows: its text as UTF-8 (at least one byte a
// character), its bytes, or a slot.
qint64 heldBytes(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return 8 + static_cast<const QString *>(value.constData())->size();
    case QMetaType::QByteArray:
        return 8 + static_cast<const QByteArray *>(value.constData())->size();
    default:
        return 8;
    }
}
} // namespace

void OpenCursors::drainAll(qint64 maxBytes)
{
    // Draining releases the query, which takes the cursor off the list.
    const QList<QueryCursor *> cursors = m_cursors;
    qint64 held = 0;
    for (QueryCursor *cursor : cursors)
        held += cursor->drainedBytes();
    for (QueryCursor *cursor : cursors) {
        const qint64 before = cursor->drainedBytes();
        cursor->drain(maxBytes > 0 ? qMax<qint64>(1, maxBytes - held + before) : 0);
        held += cursor->drainedBytes() - before;
    }
}

void OpenCursors::finishAll()
{
    const QList<QueryCursor *> cursors = m_cursors;
    for (QueryCursor *cursor : cursors)
        cursor->finish();
}

QueryCursor::QueryCursor(std::shared_ptr<QSqlQuery> query,
                         const std::shared_ptr<OpenCursors> &registry,
                         DatabaseConnection::ValueReader read,
                         qint64 maxValueBytes)
    : m_query(std::move(query))
    , m_registry(registry)
    , m_read(read)
    , m_maxValueBytes(maxValueBytes)
{
    const QSqlRecord record = m_query->record();
    for (int i = 0; i < record.count(); ++i) {
        m_columns << record.fieldName(i);
        m_types << record.field(i).metaType();
    }
    m_drained = CompactRows(int(m_columns.size()));
    // Only where values are read as the driver gives them: an engine with a reader of its own
    // (ODBC) keeps it.
    if (read == DatabaseConnection::driverValueReader())
        m_direct = SqliteRowReader::of(*m_query);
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

qsizetype QueryCursor::read(qsizetype maxRows, CompactRows &rows, qint64 maxBytes)
{
    QVarLengthArray<QVariant, 16> values(m_columns.size());
    qsizetype count = 0;
    qint64 bytes = 0;
    while (count < maxRows && (maxBytes <= 0 || bytes <= maxBytes)) {
        if (m_readsDirectly) {
            if (!m_direct->appendNext(rows, bytes)) {
                m_error = m_direct->error();
                release();
                break;
            }
            ++count;
            continue;
        }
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
            Result<QVariant> value = m_read(*m_query, int(i), m_types.at(i), m_maxValueBytes);
            if (!value) {
                m_error = value.error();
                release();
                return count;
            }
            values[i] = std::move(*value);
            if (maxBytes > 0)
                bytes += heldBytes(values[i]);
        }
        rows.appendRow(values.constData());
        ++count;
        // The driver read the first row when the query ran; the statement is now the reader's.
        m_readsDirectly = m_direct != nullptr;
    }
    return count;
}

void QueryCursor::drain(qint64 maxBytes)
{
    if (!m_query)
        return;
    if (maxBytes <= 0) {
        read(std::numeric_limits<qsizetype>::max(), m_drained);
        return;
    }
    // Stops at the row that passes the limit: never more than one row beyond it.
    read(std::numeric_limits<qsizetype>::max(),
         m_drained,
         qMax<qint64>(1, maxBytes - m_drained.bytesHeld()));
    if (m_query && m_error.isEmpty()) {
        m_drained.clear();
        m_error = QStringLiteral("查询结果太大（超过 %1 MB），执行其他语句前无法保留，查询已关闭。")
                      .arg(maxBytes / (1024 * 1024));
        release();
    }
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
    m_direct.reset();
    m_readsDirectly = false;
    if (const auto registry = m_registry.lock())
        registry->remove(this);
}

} // namespace Tarvo::Database
