#pragma once

#include "ConnectionSettings.h"
#include "DataSet.h"
#include "core_global.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class RowCursor;
class TZQConfiguration;

namespace Tarvo::Database {

class OpenCursors;

// One open database on the configured engine, taking the shell's T-SQL statements unchanged.
// Every operation returns whether it succeeded and keeps the reason in lastError(), a text fit
// for the user that never holds a password.
class TARVO_CORE_EXPORT DatabaseConnection
{
public:
    enum class OpenMode { ExistingOnly, CreateIfMissing };
    // Reads column `column` (of type `type`) of a query's current row; a row's columns are read
    // in ascending order, each once. False with the reason in `error`.
    using ValueReader = bool (*)(QSqlQuery &query, int column, QMetaType type, QVariant *value,
                                 QString *error);

    virtual ~DatabaseConnection();

    // The engine the configuration names ("embedded" or "sqlserver").
    static std::unique_ptr<DatabaseConnection> create(const TZQConfiguration &configuration);

    virtual bool open(const ConnectionSettings &settings, OpenMode mode = OpenMode::ExistingOnly) = 0;
    void close();
    bool isOpen() const;
    QString lastError() const { return m_lastError; }
    ConnectionSettings settings() const { return m_settings; }

    // Runs every statement of `sql`.
    bool execute(const QString &sql);
    // Runs `sql` and keeps the rows of its last result that has columns.
    bool query(const QString &sql, DataSet &rows);
    // First column of the first row; a null value when there is no row.
    bool scalar(const QString &sql, QVariant *value);
    // Runs `sql` and opens the rows of its last result that has columns for reading a part at a
    // time (null on failure). The query stays open on the connection until the cursor is
    // finished or destroyed, or the connection closes. A statement that must not run beside it
    // (any statement of execute() or inTransaction(), and on engines that allow one open query
    // only, any statement at all) first reads the rest of its rows into the cursor's memory, so
    // the cursor still hands out exactly the rows the query had when it was opened.
    std::unique_ptr<RowCursor> openCursor(const QString &sql);
    // The server's clock.
    virtual bool serverDateTime(QDateTime *now) = 0;
    // `date` as a quoted literal that this engine reads as that day whatever the session's
    // language and date settings.
    virtual QString dateLiteral(const QDate &date) const = 0;

    // Databases of the server the connection is on (tools only).
    virtual bool databaseExists(const QString &name, bool *exists) = 0;
    virtual bool createDatabase(const QString &name) = 0;
    virtual bool dropDatabase(const QString &name) = 0;

    // Runs `work` in one transaction: committed when it returns true, rolled back otherwise.
    bool inTransaction(const std::function<bool()> &work);

protected:
    DatabaseConnection();

    // The statements to send for one text, in order.
    virtual QStringList statementsFor(const QString &sql) const = 0;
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
    bool fail(const QString &message);
    bool failWith(const QString &context, const QSqlError &error);
    // Opens the Qt driver `driver`, set up by `configure`, as this connection.
    bool openDriver(const QString &driver, const std::function<void(QSqlDatabase &)> &configure,
                    const ConnectionSettings &settings, const QString &failureContext);

private:
    // A forward-only query for `statement`, kept for the next time where the engine allows.
    bool prepare(const QString &statement, QSqlQuery *query);
    // Runs `statement` into `query`: a kept prepared statement, or sent as it stands.
    bool run(const QString &statement, QSqlQuery *query);
    // Runs one statement; the rows of its last result with columns replace `rows`.
    bool runInto(const QString &statement, DataSet &rows);

    QString m_connectionName;
    QHash<QString, QSqlQuery> m_prepared;
    QSqlDatabase m_database;
    ConnectionSettings m_settings;
    QString m_lastError;
    std::shared_ptr<OpenCursors> m_cursors;
};

} // namespace Tarvo::Database
