#include "DirectDBAccess.h"

#include "ConnectionSettings.h"
#include "DatabaseConnection.h"
#include "ZQException.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDirect, "tarvo.dbaccess", QtWarningMsg)

using Tarvo::Database::ConnectionSettings;
using Tarvo::Database::DatabaseConnection;

DirectDBAccess::DirectDBAccess(const TZQConfiguration &configuration)
    : m_configuration(configuration)
{}

DirectDBAccess::~DirectDBAccess() = default;

Tarvo::Result<> DirectDBAccess::SetAccountID(int)
{
    return {};
}

bool DirectDBAccess::GetConnected() const
{
    return m_connection && m_connection->isOpen();
}

Tarvo::Result<> DirectDBAccess::SetConnected(bool connected)
{
    if (!connected) {
        m_connection.reset();
        return {};
    }
    if (GetConnected())
        return {};
    const ConnectionSettings settings = ConnectionSettings::fromSettingsString(m_connectionString);
    auto connection = DatabaseConnection::create(m_configuration);
    if (!connection->open(settings)) {
        qCWarning(lcDirect).noquote() << "cannot open" << settings.describe() << connection->lastError();
        return Tarvo::failure(connection->lastError());
    }
    m_connection = std::move(connection);
    return {};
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
        throw ZQException(connection.lastError());
    return now;
}

void DirectDBAccess::OpenDataSet(DataSet &dataSet, const QString &sql)
{
    DatabaseConnection &connection = requireConnection();
    if (!connection.query(sql, dataSet))
        throw ZQException(connection.lastError());
}

std::unique_ptr<RowCursor> DirectDBAccess::OpenCursor(const QString &sql)
{
    DatabaseConnection &connection = requireConnection();
    auto cursor = connection.openCursor(sql);
    if (!cursor)
        throw ZQException(connection.lastError());
    return cursor;
}

Tarvo::Result<> DirectDBAccess::ExecuteBatch(const QStringList &batches)
{
    if (!GetConnected())
        return Tarvo::failure(QStringLiteral("数据库未连接。"));
    for (const QString &batch : batches) {
        if (!m_connection->execute(batch))
            return Tarvo::failure(m_connection->lastError());
    }
    return {};
}

Tarvo::Result<> DirectDBAccess::ExecuteInTransaction(const QStringList &batches)
{
    if (!GetConnected())
        return Tarvo::failure(QStringLiteral("数据库未连接。"));
    const bool done = m_connection->inTransaction([&] {
        return std::all_of(batches.begin(), batches.end(),
                           [this](const QString &batch) { return m_connection->execute(batch); });
    });
    if (!done)
        return Tarvo::failure(m_connection->lastError());
    return {};
}

TAccounts DirectDBAccess::GetAccounts()
{
    return {};
}

QVariant DirectDBAccess::GetValue(const QString &sql)
{
    QVariant value;
    DatabaseConnection &connection = requireConnection();
    if (!connection.scalar(sql, &value))
        throw ZQException(connection.lastError());
    return value;
}

QString DirectDBAccess::dateLiteral(const QDate &date) const
{
    if (m_connection)
        return m_connection->dateLiteral(date);
    // Not connected: the configured engine's form all the same.
    return DatabaseConnection::create(m_configuration)->dateLiteral(date);
}
