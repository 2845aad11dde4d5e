#include "DirectDBAccess.h"

#include "ConnectionSettings.h"
#include "DatabaseConnection.h"
#include "StatementInterrupt.h"
#include "ZQException.h"

using Tarvo::Database::ConnectionSettings;
using Tarvo::Database::DatabaseConnection;

namespace Tarvo::MidTier {

DirectDBAccess::DirectDBAccess(const TZQConfiguration &configuration)
    : m_configuration(configuration)
    , m_interrupt(std::make_shared<Tarvo::Database::StatementInterrupt>())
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
        const QMutexLocker lock(&m_connectionLock);
        m_connection.reset();
        return {};
    }
    if (GetConnected())
        return {};
    const ConnectionSettings settings = ConnectionSettings::fromSettingsString(m_connectionString);
    auto connection = DatabaseConnection::create(m_configuration);
    connection->setInterrupt(m_interrupt);
    if (const Tarvo::Result<> opened = connection->open(settings); !opened)
        return opened; // the database layer has logged why
    const QMutexLocker lock(&m_connectionLock);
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
    return Tarvo::valueOrThrow(requireConnection().serverDateTime());
}

void DirectDBAccess::OpenDataSet(DataSet &dataSet, const QString &sql)
{
    dataSet = Tarvo::valueOrThrow(requireConnection().query(sql));
}

std::unique_ptr<RowCursor> DirectDBAccess::OpenCursor(const QString &sql)
{
    return Tarvo::valueOrThrow(requireConnection().openCursor(sql));
}

Tarvo::Result<> DirectDBAccess::ExecuteBatch(const QStringList &batches)
{
    if (!GetConnected())
        return Tarvo::failure(QStringLiteral("数据库未连接。"));
    for (const QString &batch : batches) {
        if (const Tarvo::Result<> executed = m_connection->execute(batch); !executed)
            return executed;
    }
    return {};
}

Tarvo::Result<> DirectDBAccess::ExecuteInTransaction(const QStringList &batches)
{
    if (!GetConnected())
        return Tarvo::failure(QStringLiteral("数据库未连接。"));
    return m_connection->inTransaction([&] { return ExecuteBatch(batches); });
}

TAccounts DirectDBAccess::GetAccounts()
{
    return {};
}

QVariant DirectDBAccess::GetValue(const QString &sql)
{
    return Tarvo::valueOrThrow(requireConnection().scalar(sql));
}

std::unique_ptr<IDBAccess> DirectDBAccess::CreateSibling() const
{
    auto sibling = std::make_unique<DirectDBAccess>(m_configuration);
    sibling->SetConnectionString(m_connectionString);
    return sibling;
}

void DirectDBAccess::CancelRunning()
{
    m_interrupt->set();
    const QMutexLocker lock(&m_connectionLock);
    if (m_connection)
        m_connection->cancelRunning();
}

QString DirectDBAccess::dateLiteral(const QDate &date) const
{
    if (m_connection)
        return m_connection->dateLiteral(date);
    // Not connected: the configured engine's form all the same.
    return DatabaseConnection::create(m_configuration)->dateLiteral(date);
}

} // namespace Tarvo::MidTier
