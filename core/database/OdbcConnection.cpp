#include "OdbcConnection.h"

#include "OdbcValueReader.h"

#include "CoreLog.h"
#include "ServerStatements.h"
#include "SqlLiteral.h"
#include "ZQConfiguration.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#ifdef Q_OS_WIN
#include <qt_windows.h> // the ODBC headers of Windows build on its types
#endif
#include <sql.h>
#include <sqlext.h>

#include <limits>

namespace Tarvo::Database {

namespace {

// An ODBC attribute value, braced when it holds anything the connection string would read as
// syntax, so that a password cannot add attributes of its own.
QString odbcValue(const QString &value)
{
    static const QString special = QStringLiteral(";{}=[](),?*!@ ");
    const bool needsBraces
        = std::any_of(value.begin(), value.end(), [](QChar c) { return special.contains(c); });
    if (!needsBraces)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

bool isFreeTds(const QString &driver)
{
    return driver.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0;
}

int wholeSeconds(int milliseconds)
{
    return milliseconds > 0 ? (milliseconds + 999) / 1000 : 0;
}

} // namespace

OdbcConnection::OdbcConnection(const TZQConfiguration &configuration)
    : OdbcConnection(configuration.odbcDriver(), configuration.odbcSessionStatement())
{}

OdbcConnection::OdbcConnection(QString driver, QString sessionStatement)
    : m_driver(std::move(driver))
    , m_sessionStatement(std::move(sessionStatement))
{}

QString OdbcConnection::connectionString(const QString &driver,
                                         const ConnectionSettings &settings,
                                         int queryTimeoutSeconds)
{
    const bool freeTds = isFreeTds(driver);
    QString server = settings.host.trimmed();
    QString port;
    if (freeTds) {
        const int comma = server.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            port = server.mid(comma + 1).trimmed();
            server = server.left(comma).trimmed();
        }
        if (server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0
            || server == QLatin1String("."))
            server = QStringLiteral("localhost");
    }

    QStringList parts;
    parts << QStringLiteral("DRIVER={%1}").arg(driver);
    parts << QStringLiteral("SERVER=") + odbcValue(server);
    if (!port.isEmpty())
        parts << QStringLiteral("PORT=") + odbcValue(port);
    if (!settings.database.isEmpty())
        parts << QStringLiteral("DATABASE=") + odbcValue(settings.database);
    if (settings.isWinNT) {
        parts << QStringLiteral("Trusted_Connection=Yes");
    } else {
        parts << QStringLiteral("UID=") + odbcValue(settings.user);
        parts << QStringLiteral("PWD=") + odbcValue(settings.password);
    }
    if (freeTds)
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    if (freeTds && queryTimeoutSeconds > 0)
        parts << QStringLiteral("Timeout=%1").arg(queryTimeoutSeconds);
    return parts.join(QLatin1Char(';'));
}

Result<> OdbcConnection::open(const ConnectionSettings &settings, OpenMode mode)
{
    Q_UNUSED(mode) // a server's databases are made by CREATE DATABASE, never by connecting
    const QString connection
        = connectionString(m_driver, settings, wholeSeconds(limits().statementTimeoutMs));
    const Result<> opened = openDriver(
        QStringLiteral("QODBC"),
        [&connection](QSqlDatabase &database) {
            database.setDatabaseName(connection);
            database.setConnectOptions(
                QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10;SQL_ATTR_CONNECTION_TIMEOUT=30"));
        },
        settings,
        QStringLiteral("无法连接服务器“%1”上的数据库“%2”").arg(settings.host, settings.database));
    if (!opened)
        return opened;
    // A plain batch: SQL Server keeps a SET made there for the session, where a SET inside a
    // prepared statement ends with that statement.
    if (!m_sessionStatement.trimmed().isEmpty()) {
        if (const Result<> set = execute(m_sessionStatement); !set) {
            close();
            return set;
        }
    }
    if (const Result<> limited = applyLimits(); !limited) {
        close();
        return limited;
    }
    return {};
}

Result<> OdbcConnection::applyLimits()
{
    const Limits &limits = this->limits();
    if (limits.statementTimeoutMs > 0 && !isFreeTds(m_driver)) {
        // Set on the connection, the time-out is where every statement made on it starts.
        const QVariant handle = driverConnection().driver()->handle();
        const SQLHANDLE connection = handle.metaType() == QMetaType::fromType<SQLHANDLE>()
                                         ? *static_cast<const SQLHANDLE *>(handle.constData())
                                         : nullptr;
        const SQLULEN seconds = SQLULEN(wholeSeconds(limits.statementTimeoutMs));
        if (!connection
            || !SQL_SUCCEEDED(SQLSetConnectAttr(
                connection, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0)))
            qCWarning(lcDatabase) << "the ODBC driver" << m_driver << "takes no query time-out";
    }
    if (limits.maxValueBytes > 0) {
        // The server stops sending a long value here, so that the driver never holds it whole.
        // Counted in the server's bytes, twice the limit: a value cut here is still longer than
        // the limit in the form it is read, and so refused rather than taken cut short.
        const qint64 size
            = qMin<qint64>(2 * limits.maxValueBytes + 2, std::numeric_limits<int>::max());
        if (const Result<> set = execute(QStringLiteral("SET TEXTSIZE %1").arg(size)); !set)
            return set;
    }
    return {};
}

QList<BoundStatement> OdbcConnection::statementsFor(const QString &sql)
{
    return {{sql, {}}};
}

DatabaseConnection::ValueReader OdbcConnection::valueReader() const
{
    return &OdbcValueReader::read;
}

Result<QDateTime> OdbcConnection::serverDateTime()
{
    const Result<QVariant> value = scalar(Sql::Server::dateTimeQuery());
    if (!value)
        return std::unexpected(value.error());
    const QDateTime now = value->toDateTime();
    if (!now.isValid())
        return failure(QStringLiteral("数据库返回的时间无法识别：%1").arg(value->toString()));
    return now;
}

QString OdbcConnection::dateLiteral(const QDate &date) const
{
    return Sql::sqlServerDateLiteral(date);
}

Result<bool> OdbcConnection::databaseExists(const QString &name)
{
    const Result<QVariant> count = scalar(Sql::Server::databaseExistsQuery(name));
    if (!count)
        return std::unexpected(count.error());
    return count->toInt() > 0;
}

Result<> OdbcConnection::createDatabase(const QString &name)
{
    return execute(Sql::Server::createDatabaseStatement(name));
}

bool OdbcConnection::cancelRunning()
{
    return withRunningQuery([](const QSqlQuery &query) {
        const QSqlResult *result = query.result();
        const QVariant handle = result ? result->handle() : QVariant();
        if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
            return false;
        const SQLHANDLE statement = *static_cast<const SQLHANDLE *>(handle.constData());
        // SQLCancel is the one ODBC call meant to come from another thread than the statement's.
        return statement && SQL_SUCCEEDED(SQLCancel(statement));
    });
}

Result<> OdbcConnection::dropDatabase(const QString &name)
{
    return execute(Sql::Server::dropDatabaseStatement(name));
}

} // namespace Tarvo::Database
