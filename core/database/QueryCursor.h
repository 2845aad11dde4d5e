#pragma once

#include "DatabaseConnection.h"
#include "RowCursor.h"

#include <QList>
#include <QSqlQuery>

#include <memory>

namespace Tarvo::Database {

class QueryCursor;
class SqliteRowReader;

// The cursors open on one connection, so that the connection can end them before it closes
// and read them out before a statement that must not run beside them.
class OpenCursors
{
public:
    void add(QueryCursor *cursor) { m_cursors.append(cursor); }
    void remove(QueryCursor *cursor) { m_cursors.removeOne(cursor); }
    bool isEmpty() const { return m_cursors.isEmpty(); }
    // Drains every cursor, holding at most `maxBytes` of drained rows in all (0: no limit); a
    // cursor whose rows would pass it fails instead.
    void drainAll(qint64 maxBytes);
    void finishAll();

private:
    QList<QueryCursor *> m_cursors;
};

// A forward-only query kept open on its connection, read a chunk at a time.
class QueryCursor final : public RowCursor
{
public:
    // `query` has been executed and is positioned on its result with columns, whose values
    // `read` reads (none larger than `maxValueBytes`, when above 0). The connection may keep the
    // same query to run again once the cursor has let it go.
    QueryCursor(std::shared_ptr<QSqlQuery> query,
                const std::shared_ptr<OpenCursors> &registry,
                DatabaseConnection::ValueReader read,
                qint64 maxValueBytes = 0);
    ~QueryCursor() override;

    QStringList columns() const override { return m_columns; }
    Result<qsizetype> fetch(qsizetype maxRows, CompactRows &rows) override;
    bool atEnd() const override;
    void finish() override;

    // Reads every row left into memory and lets the query go: the connection is about to run
    // a statement that must not run beside an open query. Later fetches hand out those rows.
    // An error is kept for the next fetch. Rows that would take more than `maxBytes` (when
    // above 0) are dropped, and the cursor fails instead.
    void drain(qint64 maxBytes);
    // Heap bytes of the rows drained and not yet handed out.
    qint64 drainedBytes() const { return m_drained.bytesHeld(); }

private:
    // Reads up to `maxRows` rows; with `maxBytes` above 0 it stops after the row that takes
    // the rows read past that many bytes.
    qsizetype read(qsizetype maxRows, CompactRows &rows, qint64 maxBytes = 0);
    void release();

    std::shared_ptr<QSqlQuery> m_query;
    std::weak_ptr<OpenCursors> m_registry;
    QStringList m_columns;
    QList<QMetaType> m_types;
    DatabaseConnection::ValueReader m_read;
    qint64 m_maxValueBytes = 0;
    // On the embedded engine the rows after the first come straight from SQLite.
    std::unique_ptr<SqliteRowReader> m_direct;
    bool m_readsDirectly = false;
    CompactRows m_drained;
    QString m_error;
};

} // namespace Tarvo::Database
