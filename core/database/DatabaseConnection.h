#pragma once

#include "BoundStatement.h"
#include "ConnectionSettings.h"
#include "DataSet.h"
#include "Result.h"
#include "core_global.h"

#include <QCache>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <QMutex>

#include <functional>
#include <memory>

class TZQConfiguration;

namespace Tarvo {
class RowCursor;
}

namespace Tarvo::Database {

class OpenCursors;
class StatementInterrupt;

// One open database on the configured engine, taking the shell's T-SQL statements unchanged.
// Every operation returns a Result: its value, or the reason it failed as a text fit for the
// user that never holds a password.
class TARVO_CORE_EXPORT DatabaseConnection
{
public:
    enum class OpenMode { ExistingOnly, CreateIfMissing };
    // Reads column `column` (of type `type`) of a query's current row; a row's columns are read
    // in ascending order, each once. A text or byte value of more than `maxBytes` bytes (when
    // above 0) fails rather than being read whole.
    using ValueReader
        = Result<QVariant> (*)(QSqlQuery &query, int column, QMetaType type, qint64 maxBytes);

    // What one connection may make or hold: for a server, whose peers choose the statements.
    // Zero is no limit.
    struct Limits
    {
        // The largest text or byte value a statement may make or hand over.
        qint64 maxValueBytes = 0;
        // Rows read ahead into memory for open cursors before a statement that must not run
        // beside them; a cursor that would need more fails instead.
        qint64 maxDrainedBytes = 0;
        // How long one statement may run (over ODBC: the driver's query time-out, whole
        // seconds; the embedded engine is stopped through setInterrupt() instead).
        int statementTimeoutMs = 0;
    };

    virtual ~DatabaseConnection();

    // Values as Qt's driver gives them: the reader of engines that need no other.
    static ValueReader driverValueReader();

    // The engine the configuration names ("embedded" or "sqlserver").
    static std::unique_ptr<DatabaseConnection> create(const TZQConfiguration &configuration);

    virtual Result<> open(const ConnectionSettings &settings,
                          OpenMode mode = OpenMode::ExistingOnly)
        = 0;
    void close();
    bool isOpen() const;
    ConnectionSettings settings() const { return m_settings; }

    // Take effect at the next open().
    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }
    // Statements fail while `interrupt` is set (see StatementInterrupt); at once when open.
    void setInterrupt(std::shared_ptr<const StatementInterrupt> interrupt);

    // Runs every statement of `sql`.
    Result<> execute(const QString &sql);
    // Runs `sql`: the rows of its last result that has columns.
    Result<DataSet> query(const QString &sql);
    // First column of the first row (of the last result that has columns, as query()); a null
    // value when there is no row. Reads no other row.
    Result<QVariant> scalar(const QString &sql);
    // Runs `sql` and opens the rows of its last result that has columns for reading a part at a
    // time. The query stays open on the connection until the cursor is
    // finished or destroyed, or the connection closes. A statement that must not run beside it
    // (any statement of execute() or inTransaction(), and on engines that allow one open query
    // only, any statement at all) first reads the rest of its rows into the cursor's memory, so
    // the cursor still hands out exactly the rows the query had when it was opened.
    Result<std::unique_ptr<RowCursor>> openCursor(const QString &sql);
    // The server's clock.
    virtual Result<QDateTime> serverDateTime() = 0;
    // `date` as a quoted literal that this engine reads as that day whatever the session's
    // language and date settings.
    virtual QString dateLiteral(const QDate &date) const = 0;

    // Databases of the server the connection is on (tools only).
    virtual Result<bool> databaseExists(const QString &name) = 0;
    virtual Result<> createDatabase(const QString &name) = 0;
    virtual Result<> dropDatabase(const QString &name) = 0;

    // Runs `work` in one transaction: committed when it succeeds, rolled back otherwise.
    Result<> inTransaction(const std::function<Result<>()> &work);

    // From another thread than the one running statements: asks the engine to stop the
    // statement that runs now, which then fails; true when one was running and was asked.
    // The embedded engine is stopped through setInterrupt() instead and can do nothing here.
    virtual bool cancelRunning() { return false; }

protected:
    DatabaseConnection();

    // The statements to send for one text, in order.
    virtual QList<BoundStatement> statementsFor(const QString &sql) = 0;
    // Whether prepared statements may be kept and run again (SQLite: yes). Otherwise every
    // statement is sent as it stands (over ODBC: SQLExecDirect, a plain batch), since preparing
    // a statement that runs once costs the server a prepare and an unprepare, and a SET made
    // inside a prepared statement ends with it.
    virtual bool keepsPreparedStatements() const { return false; }
    // Whether queries may run while a cursor's query is open (SQLite: yes; SQL Server without
    // multiple active result sets: no).
    virtual bool readsBesideOpenCursors() const { return false; }
    // How values are read from a query's rows: Qt's driver, unless the engine knows better.
    virtual ValueReader valueReader() const;
    // The reason `error` gives, after `context` when there is one.
    static std::unexpected<QString> driverFailure(const QString &context, const QSqlError &error);
    // Opens the Qt driver `driver`, set up by `configure`, as this connection.
    Result<> openDriver(const QString &driver,
                        const std::function<void(QSqlDatabase &)> &configure,
                        const ConnectionSettings &settings,
                        const QString &failureContext);

    // A forward-only query for `statement`, kept for the next time where the engine allows. A
    // kept statement that a cursor still reads is left to it, and a new one takes its place.
    // `values` is how many values the run will bind.
    Result<std::shared_ptr<QSqlQuery>> prepare(const QString &statement, qsizetype values = 0);
    // How many prepared statements are kept (the least recently used go first).
    void setPreparedStatementLimit(int statements) { m_prepared.setMaxCost(statements); }
    // The open driver connection, for an engine's own settings.
    const QSqlDatabase &driverConnection() const { return m_database; }
    // Hands the interrupt to the engine; called when it changes and after every open().
    virtual void watchInterrupt(const StatementInterrupt *interrupt);
    const StatementInterrupt *interrupt() const { return m_interrupt.get(); }
    // Calls `cancel` with the query that is being sent to the server now, if one is, while
    // that query cannot end; for cancelRunning() on another thread.
    bool withRunningQuery(const std::function<bool(const QSqlQuery &)> &cancel);

private:
    // Runs `statement`: a kept prepared statement with its values bound, or sent as it stands.
    Result<std::shared_ptr<QSqlQuery>> run(const BoundStatement &statement);
    // Runs one statement; the rows of its last result with columns replace `rows`; of each
    // result no more than `maxRows` rows are read.
    Result<> runInto(const BoundStatement &statement, DataSet &rows, qsizetype maxRows);
    Result<DataSet> queryAtMost(const QString &sql, qsizetype maxRows);
    // Reads the open cursors' rows into memory, within Limits::maxDrainedBytes.
    void drainCursors();
    // After a rollback or commit that failed: a connection back in autocommit.
    void reopenAfterLostTransaction();

    QString m_connectionName;
    QCache<QString, std::shared_ptr<QSqlQuery>> m_prepared{256};
    QSqlDatabase m_database;
    ConnectionSettings m_settings;
    Limits m_limits;
    std::shared_ptr<const StatementInterrupt> m_interrupt;
    std::shared_ptr<OpenCursors> m_cursors;
    // The query of run() while it is sent and its first result awaited.
    QMutex m_runningLock;
    const QSqlQuery *m_running = nullptr;
};

} // namespace Tarvo::Database
