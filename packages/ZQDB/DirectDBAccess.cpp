#include "DirectDBAccess.h"

#include "ConnectionSettings.h"
#include "DatabaseConnection.h"
#include "ZQException.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDirect, "tarvo.dbaccess", QtWarningMsg)

using Tarvo::Database::ConnectionSettings;
using Tarvo::Database::DatabaseConnection;

DirectDBAccess::DirectDBAccess(const TZQConfiguration &configuration)
    : m_configuration(configuration)
{}

DirectDBAccess::~DirectDBAccess() = default;

void DirectDBAccess::SetAccountID(int) {}

bool DirectDBAccess::GetConnected() const
{
    return m_connection && m_connection->isOpen();
}

void DirectDBAccess::SetConnected(bool connected)
{
    if (!connected) {
        m_connection.reset();
        return;
    }
    if (GetConnected())
        return;
    const ConnectionSettings settings = ConnectionSettings::fromSettingsString(m_connectionString);
    auto connection = DatabaseConnection::create(m_configuration);
    if (!connection->open(settings)) {
        m_lastError = connection->lastError();
        qCWarning(lcDirect).noquote() << "cannot open" << settings.describe() << m_lastError;
        return;
    }
    m_lastError.clear();
    m_connection = std::move(connection);
}

void DirectDBAccess::SetConnectionString(const QString &text)
{
    m_connectionString = text;
}

TZQChannel DirectDBAccess::GetChannel() const
{
    return {};
}

DatabaseConnection &DirectDBAccess::requireConnection()
{
    if (!GetConnected())
        throw ZQException(QStringLiteral("数据库未连接。"));
    return *m_connection;
}

QDateTime DirectDBAccess::GetDateTime()
{
    QDateTime now;
    DatabaseConnection &connection = requireConnection();
    if (!connection.serverDateTime(&now))
        throw ZQException(m_lastError = connection.lastError());
    return now;
}

void DirectDBAccess::OpenDataSet(DataSet &dataSet, const QString &sql)
{
    DatabaseConnection &connection = requireConnection();
    if (!connection.query(sql, dataSet))
        throw ZQException(m_lastError = connection.lastError());
}

std::unique_ptr<RowCursor> DirectDBAccess::OpenCursor(const QString &sql)
{
    DatabaseConnection &connection = requireConnection();
    auto cursor = connection.openCursor(sql);
    if (!cursor)
        throw ZQException(m_lastError = connection.lastError());
    return cursor;
}

bool DirectDBAccess::ExecuteBatch(const QStringList &batches)
{
    if (!GetConnected()) {
        m_lastError = QStringLiteral("数据库未连接。");
        return false;
    }
    for (const QString &batch : batches) {
        if (!m_connection->execute(batch)) {
            m_lastError = m_connection->lastError();
            return false;
        }
    }
    return true;
}

QMap<int, TAccount> DirectDBAccess::GetAccounts()
{
    return {};
}

QVariant DirectDBAccess::GetValue(const QString &sql)
{
    QVariant value;
    DatabaseConnection &connection = requireConnection();
    if (!connection.scalar(sql, &value))
        throw ZQException(m_lastError = connection.lastError());
    return value;
}

QString DirectDBAccess::dateLiteral(const QDate &date) const
{
    if (m_connection)
        return m_connection->dateLiteral(date);
    // Not connected: the configured engine's form all the same.
    return DatabaseConnection::create(m_configuration)->dateLiteral(date);
}
