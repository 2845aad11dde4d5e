#pragma once

#include "DBAccess.h"

#include <QMutex>

#include <memory>

class TZQConfiguration;

namespace Tarvo::Database {
class DatabaseConnection;
class StatementInterrupt;
} // namespace Tarvo::Database

namespace Tarvo::MidTier {

// The data-access layer of direct mode: one connection to the account set's database on the
// configured engine, described by the settings string (User, PassWord, Host, IsWinNT, DataBase).
// There is no application server in direct mode: SetAccountID and GetChannel have nothing to
// address, and GetAccounts offers nothing.
class DirectDBAccess final : public IDBAccess
{
public:
    explicit DirectDBAccess(const TZQConfiguration &configuration);
    ~DirectDBAccess() override;

    Tarvo::Result<> SetAccountID(int id) override;
    bool GetConnected() const override;
    Tarvo::Result<> SetConnected(bool connected) override;
    void SetConnectionString(const QString &text) override;
    TZQChannel GetChannel() const override;
    QDateTime GetDateTime() override;
    void OpenDataSet(DataSet &dataSet, const QString &sql) override;
    // Streams: the query stays open on the connection until the cursor is done with it.
    std::unique_ptr<RowCursor> OpenCursor(const QString &sql) override;
    Tarvo::Result<> ExecuteBatch(const QStringList &batches) override;
    Tarvo::Result<> ExecuteInTransaction(const QStringList &batches) override;
    TAccounts GetAccounts() override;
    QVariant GetValue(const QString &sql) override;
    QString dateLiteral(const QDate &date) const override;
    // Another DirectDBAccess with the same settings.
    std::unique_ptr<IDBAccess> CreateSibling() const override;
    // The embedded engine: the connection's interrupt, which stays set; over ODBC: SQLCancel
    // on the statement running.
    void CancelRunning() override;

private:
    Tarvo::Database::DatabaseConnection &requireConnection();

    const TZQConfiguration &m_configuration;
    QString m_connectionString;
    std::unique_ptr<Tarvo::Database::DatabaseConnection> m_connection;
    std::shared_ptr<Tarvo::Database::StatementInterrupt> m_interrupt;
    // Guards m_connection against CancelRunning() from another thread while it is replaced.
    QMutex m_connectionLock;
};

} // namespace Tarvo::MidTier
