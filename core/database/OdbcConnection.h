#pragma once

#include "DatabaseConnection.h"

namespace Tarvo::Database {

// SQL Server through Qt's ODBC driver and the configured ODBC driver (FreeTDS on Linux,
// Microsoft's on Windows).
// Statements go out verbatim, each as a plain batch (never prepared), each connection starts
// with the configured session statement ("SET DATEFORMAT ymd"), and every query runs
// forward-only: scrollable queries would make the driver open server-side cursors, which some
// servers refuse. No date literal relies on the session statement: see dateLiteral().
class TARVO_CORE_EXPORT OdbcConnection final : public DatabaseConnection
{
public:
    explicit OdbcConnection(const TZQConfiguration &configuration);
    OdbcConnection(QString driver, QString sessionStatement);

    Result<> open(const ConnectionSettings &settings,
                  OpenMode mode = OpenMode::ExistingOnly) override;
    Result<QDateTime> serverDateTime() override;
    // 'yyyyMMdd', which SQL Server reads as that day under every language and DATEFORMAT.
    QString dateLiteral(const QDate &date) const override;
    Result<bool> databaseExists(const QString &name) override;
    Result<> createDatabase(const QString &name) override;
    Result<> dropDatabase(const QString &name) override;
    // SQLCancel on the statement being run. The driver makes the statement's handle only once
    // the query is sent, so a call just before that finds none (false): call again.
    bool cancelRunning() override;

    // The ODBC connection string for `settings`: "host\instance" stays one server name. FreeTDS
    // takes "host,port" as SERVER and PORT, "(local)" as localhost, and gets TDS 7.4 and UTF-8,
    // and the query time-out in whole seconds when `queryTimeoutSeconds` is above 0 (it takes
    // no time-out set on the connection); Microsoft's drivers read the server name as given,
    // port included.
    static QString connectionString(const QString &driver,
                                    const ConnectionSettings &settings,
                                    int queryTimeoutSeconds = 0);

protected:
    QList<BoundStatement> statementsFor(const QString &sql) override;
    // Text in chunks: Qt's driver reads a long converted text as empty (see OdbcValueReader).
    ValueReader valueReader() const override;

private:
    // Limits::maxValueBytes and statementTimeoutMs on the open connection.
    Result<> applyLimits();

    QString m_driver;
    QString m_sessionStatement;
};

} // namespace Tarvo::Database
