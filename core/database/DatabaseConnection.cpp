#include "DatabaseConnection.h"

#include "EmbeddedConnection.h"
#include "OdbcConnection.h"
#include "QueryCursor.h"
#include "ZQConfiguration.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Tarvo::Database {

namespace {
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tarvo-%1").arg(++counter);
}

bool readWithDriver(QSqlQuery &query, int column, QMetaType, QVariant *value, QString *)
{
    *value = query.value(column);
    return true;
}
} // namespace

DatabaseConnection::DatabaseConnection()
    : m_connectionName(nextConnectionName())
    , m_cursors(std::make_shared<OpenCursors>())
{}

DatabaseConnection::~DatabaseConnection()
{
    close();
}

std::unique_ptr<DatabaseConnection> DatabaseConnection::create(const TZQConfiguration &configuration)
{
    if (configuration.engineType() == QLatin1String("sqlserver"))
        return std::make_unique<OdbcConnection>(configuration);
    return std::make_unique<EmbeddedConnection>(configuration.dataFolder());
}

bool DatabaseConnection::openDriver(const QString &driver,
                                    const std::function<void(QSqlDatabase &)> &configure,
                                    const ConnectionSettings &settings, const QString &failureContext)
{
    close();
    QSqlError error;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(driver, m_connectionName);
        if (!database.isValid()) {
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            return fail(QStringLiteral("数据库驱动 %1 不可用。").arg(driver));
        }
        configure(database);
        if (database.open()) {
            m_database = database;
            m_settings = settings;
            m_lastError.clear();
            return true;
        }
        error = database.lastError();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    return failWith(failureContext, error);
}

bool DatabaseConnection::prepare(const QString &statement, QSqlQuery *query)
{
    if (keepsPreparedStatements()) {
        const auto cached = m_prepared.constFind(statement);
        if (cached != m_prepared.constEnd()) {
            *query = *cached;
            return true;
        }
    }
    *query = QSqlQuery(m_database);
    query->setForwardOnly(true);
    if (!query->prepare(statement))
        return failWith({}, query->lastError());
    if (keepsPreparedStatements()) {
        if (m_prepared.size() >= 64)
            m_prepared.clear();
        m_prepared.insert(statement, *query);
    }
    return true;
}

bool DatabaseConnection::run(const QString &statement, QSqlQuery *query)
{
    if (keepsPreparedStatements()) {
        if (!prepare(statement, query))
            return false;
        return query->exec() || failWith({}, query->lastError());
    }
    *query = QSqlQuery(m_database);
    query->setForwardOnly(true);
    return query->exec(statement) || failWith({}, query->lastError());
}

void DatabaseConnection::close()
{
    m_cursors->finishAll();
    m_prepared.clear();
    if (m_database.isValid()) {
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool DatabaseConnection::isOpen() const
{
    return m_database.isValid() && m_database.isOpen();
}

DatabaseConnection::ValueReader DatabaseConnection::valueReader() const
{
    return &readWithDriver;
}

bool DatabaseConnection::fail(const QString &message)
{
    m_lastError = message;
    return false;
}

bool DatabaseConnection::failWith(const QString &context, const QSqlError &error)
{
    QString reason = error.databaseText().trimmed();
    if (reason.isEmpty())
        reason = error.text().trimmed();
    return fail(context.isEmpty() ? reason : context + QStringLiteral("：") + reason);
}

bool DatabaseConnection::execute(const QString &sql)
{
    if (!isOpen())
        return fail(QStringLiteral("数据库未连接。"));
    // A script may change what an open query is reading; on SQLite the query would then return
    // rows twice or miss some, or keep a table it reads from being dropped.
    m_cursors->drainAll();
    for (const QString &statement : statementsFor(sql)) {
        QSqlQuery query;
        if (!run(statement, &query))
            return false;
        // Let a batch run to its end: some drivers stop at the first result otherwise.
        while (query.nextResult()) {
        }
        query.finish();
    }
    return true;
}

bool DatabaseConnection::query(const QString &sql, DataSet &rows)
{
    if (!isOpen())
        return fail(QStringLiteral("数据库未连接。"));
    if (!readsBesideOpenCursors())
        m_cursors->drainAll();
    DataSet result;
    for (const QString &statement : statementsFor(sql)) {
        if (!runInto(statement, result))
            return false;
    }
    rows = std::move(result);
    return true;
}

bool DatabaseConnection::runInto(const QString &statement, DataSet &rows)
{
    QSqlQuery query;
    if (!run(statement, &query))
        return false;
    // A batch may return several results; the rows are those of the last one with columns.
    do {
        const QSqlRecord record = query.record();
        if (record.isEmpty())
            continue;
        rows.clear();
        QStringList columns;
        QList<QMetaType> types;
        for (int i = 0; i < record.count(); ++i) {
            columns << record.fieldName(i);
            types << record.field(i).metaType();
        }
        rows.setColumns(columns);
        const ValueReader read = valueReader();
        QString error;
        while (query.next()) {
            DataSet::Row row;
            row.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i) {
                QVariant value;
                if (!read(query, i, types.at(i), &value, &error))
                    return fail(error);
                row.append(std::move(value));
            }
            rows.appendRow(std::move(row));
        }
        if (query.lastError().isValid())
            return failWith({}, query.lastError());
    } while (query.nextResult());
    query.finish();
    return true;
}

std::unique_ptr<RowCursor> DatabaseConnection::openCursor(const QString &sql)
{
    if (!isOpen()) {
        fail(QStringLiteral("数据库未连接。"));
        return {};
    }
    if (!readsBesideOpenCursors())
        m_cursors->drainAll();
    const QStringList statements = statementsFor(sql);
    DataSet earlier;
    for (qsizetype i = 0; i + 1 < statements.size(); ++i) {
        if (!runInto(statements.at(i), earlier))
            return {};
    }
    if (!statements.isEmpty()) {
        // Not a kept prepared statement: the cursor holds its query open, and the same text
        // run meanwhile through execute() or query() must get a statement of its own.
        QSqlQuery query(m_database);
        query.setForwardOnly(true);
        if (!query.exec(statements.last())) {
            failWith({}, query.lastError());
            return {};
        }
        // Streamed is the first result with columns; a batch whose row set follows messages or
        // row counts (SET NOCOUNT OFF) still shows its rows.
        do {
            if (!query.record().isEmpty())
                return std::make_unique<QueryCursor>(std::move(query), m_cursors, valueReader());
        } while (query.nextResult());
        query.finish();
    }
    // The last statement returned no rows: as query(), the rows are those of an earlier one.
    return std::make_unique<DataSetCursor>(std::move(earlier));
}

bool DatabaseConnection::scalar(const QString &sql, QVariant *value)
{
    DataSet rows;
    if (!query(sql, rows))
        return false;
    *value = rows.isEmpty() || rows.columnCount() == 0 ? QVariant() : rows.value(0, 0);
    return true;
}

bool DatabaseConnection::inTransaction(const std::function<bool()> &work)
{
    if (!isOpen())
        return fail(QStringLiteral("数据库未连接。"));
    m_cursors->drainAll();
    if (!m_database.transaction())
        return failWith(QStringLiteral("无法开始事务"), m_database.lastError());
    if (!work()) {
        const QString reason = m_lastError;
        m_database.rollback();
        m_lastError = reason;
        return false;
    }
    if (!m_database.commit())
        return failWith(QStringLiteral("无法提交事务"), m_database.lastError());
    return true;
}

} // namespace Tarvo::Database
