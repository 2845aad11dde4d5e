#include "DatabaseConnection.h"

#include "CoreLog.h"
#include "EmbeddedConnection.h"
#include "OdbcConnection.h"
#include "QueryCursor.h"
#include "StatementInterrupt.h"
#include "ZQConfiguration.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <limits>

namespace Tarvo::Database {

namespace {
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tarvo-%1").arg(++counter);
}

Result<QVariant> readWithDriver(QSqlQuery &query, int column, QMetaType, qint64)
{
    return query.value(column);
}

std::unexpected<QString> notConnected()
{
    return failure(QStringLiteral("数据库未连接。"));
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

std::unexpected<QString> DatabaseConnection::driverFailure(const QString &context, const QSqlError &error)
{
    QString reason = error.databaseText().trimmed();
    if (reason.isEmpty())
        reason = error.text().trimmed();
    return Tarvo::failure(context.isEmpty() ? reason : context + QStringLiteral("：") + reason);
}

Result<> DatabaseConnection::openDriver(const QString &driver,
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
            return Tarvo::failure(QStringLiteral("数据库驱动 %1 不可用。").arg(driver));
        }
        configure(database);
        if (database.open()) {
            m_database = database;
            m_settings = settings;
            return {};
        }
        error = database.lastError();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    const std::unexpected<QString> refused = driverFailure(failureContext, error);
    qCWarning(lcDatabase).noquote() << "cannot open" << settings.describe() << "-" << refused.error();
    return refused;
}

Result<QSqlQuery> DatabaseConnection::prepare(const QString &statement)
{
    if (keepsPreparedStatements()) {
        const auto cached = m_prepared.constFind(statement);
        if (cached != m_prepared.constEnd())
            return *cached;
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return driverFailure({}, query.lastError());
    if (keepsPreparedStatements()) {
        if (m_prepared.size() >= 64)
            m_prepared.clear();
        m_prepared.insert(statement, query);
    }
    return query;
}

Result<QSqlQuery> DatabaseConnection::run(const QString &statement)
{
    if (keepsPreparedStatements()) {
        Result<QSqlQuery> query = prepare(statement);
        if (query && !query->exec())
            return driverFailure({}, query->lastError());
        return query;
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.exec(statement))
        return driverFailure({}, query.lastError());
    return query;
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

void DatabaseConnection::setInterrupt(std::shared_ptr<const StatementInterrupt> interrupt)
{
    m_interrupt = std::move(interrupt);
    if (isOpen())
        watchInterrupt(m_interrupt.get());
}

void DatabaseConnection::watchInterrupt(const StatementInterrupt *) {}

void DatabaseConnection::drainCursors()
{
    m_cursors->drainAll(m_limits.maxDrainedBytes);
}

DatabaseConnection::ValueReader DatabaseConnection::valueReader() const
{
    return &readWithDriver;
}

Result<> DatabaseConnection::execute(const QString &sql)
{
    if (!isOpen())
        return notConnected();
    // A script may change what an open query is reading; on SQLite the query would then return
    // rows twice or miss some, or keep a table it reads from being dropped.
    drainCursors();
    for (const QString &statement : statementsFor(sql)) {
        Result<QSqlQuery> query = run(statement);
        if (!query)
            return std::unexpected(query.error());
        // Let a batch run to its end: some drivers stop at the first result otherwise.
        while (query->nextResult()) {
        }
        query->finish();
    }
    return {};
}

Result<DataSet> DatabaseConnection::query(const QString &sql)
{
    return queryAtMost(sql, std::numeric_limits<qsizetype>::max());
}

Result<DataSet> DatabaseConnection::queryAtMost(const QString &sql, qsizetype maxRows)
{
    if (!isOpen())
        return notConnected();
    if (!readsBesideOpenCursors())
        drainCursors();
    DataSet result;
    for (const QString &statement : statementsFor(sql)) {
        if (const Result<> ran = runInto(statement, result, maxRows); !ran)
            return std::unexpected(ran.error());
    }
    return result;
}

Result<> DatabaseConnection::runInto(const QString &statement, DataSet &rows, qsizetype maxRows)
{
    Result<QSqlQuery> ran = run(statement);
    if (!ran)
        return std::unexpected(ran.error());
    QSqlQuery &query = *ran;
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
        qsizetype count = 0;
        while (count++ < maxRows && query.next()) {
            DataSet::Row row;
            row.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i) {
                Result<QVariant> value = read(query, i, types.at(i), m_limits.maxValueBytes);
                if (!value)
                    return std::unexpected(value.error());
                row.append(std::move(*value));
            }
            rows.appendRow(std::move(row));
        }
        if (query.lastError().isValid())
            return driverFailure({}, query.lastError());
    } while (query.nextResult());
    query.finish();
    return {};
}

Result<std::unique_ptr<RowCursor>> DatabaseConnection::openCursor(const QString &sql)
{
    if (!isOpen())
        return notConnected();
    if (!readsBesideOpenCursors())
        drainCursors();
    const QStringList statements = statementsFor(sql);
    DataSet earlier;
    for (qsizetype i = 0; i + 1 < statements.size(); ++i) {
        if (const Result<> ran
            = runInto(statements.at(i), earlier, std::numeric_limits<qsizetype>::max());
            !ran)
            return std::unexpected(ran.error());
    }
    if (!statements.isEmpty()) {
        // Not a kept prepared statement: the cursor holds its query open, and the same text
        // run meanwhile through execute() or query() must get a statement of its own.
        QSqlQuery query(m_database);
        query.setForwardOnly(true);
        if (!query.exec(statements.last()))
            return driverFailure({}, query.lastError());
        // Streamed is the first result with columns; a batch whose row set follows messages or
        // row counts (SET NOCOUNT OFF) still shows its rows.
        do {
            if (!query.record().isEmpty()) {
                return std::unique_ptr<RowCursor>(std::make_unique<QueryCursor>(
                    std::move(query), m_cursors, valueReader(), m_limits.maxValueBytes));
            }
        } while (query.nextResult());
        query.finish();
    }
    // The last statement returned no rows: as query(), the rows are those of an earlier one.
    return std::unique_ptr<RowCursor>(std::make_unique<DataSetCursor>(std::move(earlier)));
}

Result<QVariant> DatabaseConnection::scalar(const QString &sql)
{
    const Result<DataSet> rows = queryAtMost(sql, 1);
    if (!rows)
        return std::unexpected(rows.error());
    return rows->isEmpty() || rows->columnCount() == 0 ? QVariant() : rows->value(0, 0);
}

Result<> DatabaseConnection::inTransaction(const std::function<Result<>()> &work)
{
    if (!isOpen())
        return notConnected();
    drainCursors();
    if (!m_database.transaction())
        return driverFailure(QStringLiteral("无法开始事务"), m_database.lastError());
    if (const Result<> done = work(); !done) {
        if (!m_database.rollback())
            reopenAfterLostTransaction();
        return done;
    }
    if (!m_database.commit()) {
        const QSqlError error = m_database.lastError();
        m_database.rollback();
        reopenAfterLostTransaction();
        return driverFailure(QStringLiteral("无法提交事务"), error);
    }
    return {};
}

void DatabaseConnection::reopenAfterLostTransaction()
{
    // Some servers end a transaction themselves when a statement in it fails (Babelfish does,
    // for an unknown table). The driver's rollback then fails, and Qt's ODBC driver leaves the
    // connection without autocommit: every later statement would open a transaction that is
    // never committed, and its changes would be lost. The transaction is gone either way; a new
    // connection is the sure way back to autocommit.
    const ConnectionSettings settings = m_settings;
    if (!open(settings))
        close();
}

} // namespace Tarvo::Database
