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

std::unique_ptr<DatabaseConnection>
DatabaseConnection::create(const TZQConfiguration &configuration)
{
    if (configuration.engineType() == QLatin1String("sqlserver"))
        return std::make_unique<OdbcConnection>(configuration);
    return std::make_unique<EmbeddedConnection>(configuration.dataFolder());
}

std::unexpected<QString> DatabaseConnection::driverFailure(const QString &context,
                                                           const QSqlError &error)
{
    QString reason = error.databaseText().trimmed();
    if (reason.isEmpty())
        reason = error.text().trimmed();
    return Tarvo::failure(context.isEmpty() ? reason : context + QStringLiteral("：") + reason);
}

Result<> DatabaseConnection::openDriver(const QString &driver,
                                        const std::function<void(QSqlDatabase &)> &configure,
                                        const ConnectionSettings &settings,
                                        const QString &failureContext)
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
    qCWarning(lcDatabase).noquote()
        << "cannot open" << settings.describe() << "-" << refused.error();
    return refused;
}

Result<std::shared_ptr<QSqlQuery>> DatabaseConnection::prepare(const QString &statement,
                                                               qsizetype values)
{
    if (keepsPreparedStatements()) {
        // A text of its own with a '?' in it is run without values, and must fail as a new
        // statement does rather than take those a shape bound last time.
        if (const std::shared_ptr<QSqlQuery> *kept = m_prepared.object(statement);
            kept && kept->use_count() == 1 && (values > 0 || (*kept)->boundValues().isEmpty())) {
            // Still active only when a run ended early on an error: nobody reads it any more.
            (*kept)->finish();
            return *kept;
        }
    }
    auto query = std::make_shared<QSqlQuery>(m_database);
    query->setForwardOnly(true);
    if (!query->prepare(statement))
        return driverFailure({}, query->lastError());
    if (keepsPreparedStatements())
        m_prepared.insert(statement, new std::shared_ptr<QSqlQuery>(query));
    return query;
}

Result<std::shared_ptr<QSqlQuery>> DatabaseConnection::run(const BoundStatement &statement)
{
    if (keepsPreparedStatements()) {
        Result<std::shared_ptr<QSqlQuery>> query = prepare(statement.sql, statement.values.size());
        if (!query)
            return query;
        QSqlQuery &prepared = **query;
        for (qsizetype i = 0; i < statement.values.size(); ++i)
            prepared.bindValue(int(i), statement.values.at(i));
        if (!prepared.exec()) {
            // The driver may have let the statement go; the next run prepares it afresh.
            const QSqlError error = prepared.lastError();
            m_prepared.remove(statement.sql);
            return driverFailure({}, error);
        }
        return query;
    }
    Q_ASSERT(statement.values.isEmpty());
    auto query = std::make_shared<QSqlQuery>(m_database);
    query->setForwardOnly(true);
    {
        const QMutexLocker lock(&m_runningLock);
        m_running = query.get();
    }
    const bool ran = query->exec(statement.sql);
    {
        const QMutexLocker lock(&m_runningLock);
        m_running = nullptr;
    }
    if (!ran)
        return driverFailure({}, query->lastError());
    return query;
}

bool DatabaseConnection::withRunningQuery(const std::function<bool(const QSqlQuery &)> &cancel)
{
    const QMutexLocker lock(&m_runningLock);
    return m_running && cancel(*m_running);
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

DatabaseConnection::ValueReader DatabaseConnection::driverValueReader()
{
    return &readWithDriver;
}

DatabaseConnection::ValueReader DatabaseConnection::valueReader() const
{
    return driverValueReader();
}

Result<> DatabaseConnection::execute(const QString &sql)
{
    if (!isOpen())
        return notConnected();
    // A script may change what an open query is reading; on SQLite the query would then return
    // rows twice or miss some, or keep a table it reads from being dropped.
    drainCursors();
    for (const BoundStatement &statement : statementsFor(sql)) {
        Result<std::shared_ptr<QSqlQuery>> query = run(statement);
        if (!query)
            return std::unexpected(query.error());
        // Let a batch run to its end: some drivers stop at the first result otherwise.
        while ((*query)->nextResult()) {
        }
        (*query)->finish();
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
    for (const BoundStatement &statement : statementsFor(sql)) {
        if (const Result<> ran = runInto(statement, result, maxRows); !ran)
            return std::unexpected(ran.error());
    }
    return result;
}

Result<>
DatabaseConnection::runInto(const BoundStatement &statement, DataSet &rows, qsizetype maxRows)
{
    Result<std::shared_ptr<QSqlQuery>> ran = run(statement);
    if (!ran)
        return std::unexpected(ran.error());
    QSqlQuery &query = **ran;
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
    const QList<BoundStatement> statements = statementsFor(sql);
    DataSet earlier;
    for (qsizetype i = 0; i + 1 < statements.size(); ++i) {
        if (const Result<> ran
            = runInto(statements.at(i), earlier, std::numeric_limits<qsizetype>::max());
            !ran)
            return std::unexpected(ran.error());
    }
    if (!statements.isEmpty()) {
        // A kept prepared statement stays with the cursor while it reads; the same statement
        // run meanwhile through execute() or query() gets one of its own (see prepare()).
        Result<std::shared_ptr<QSqlQuery>> ran = run(statements.last());
        if (!ran)
            return std::unexpected(ran.error());
        QSqlQuery &query = **ran;
        // Streamed is the first result with columns; a batch whose row set follows messages or
        // row counts (SET NOCOUNT OFF) still shows its rows.
        do {
            if (!query.record().isEmpty()) {
                return std::unique_ptr<RowCursor>(std::make_unique<QueryCursor>(
                    std::move(*ran), m_cursors, valueReader(), m_limits.maxValueBytes));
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
