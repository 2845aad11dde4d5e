#pragma once

#include "DBAccess.h"

#include <memory>

class TZQConfiguration;

namespace Tarvo::Database {
class DatabaseConnection;
}

// The data-access layer of direct mode: one connection to the account set's database on the
// configured engine, described by the settings string (User, PassWord, Host, IsWinNT, DataBase).
// There is no application server in direct mode: SetAccountID and GetChannel have nothing to
// address, and GetAccounts offers nothing.
class DirectDBAccess final : public IDBAccess
{
public:
    explicit DirectDBAccess(const TZQConfiguration &configuration);
    ~DirectDBAccess() override;

    void SetAccountID(int id) override;
    bool GetConnected() const override;
    void SetConnected(bool connected) override;
    void SetConnectionString(const QString &text) override;
    TZQChannel GetChannel() const override;
    QDateTime GetDateTime() override;
    void OpenDataSet(DataSet &dataSet, const QString &sql) override;
    // Streams: the query stays open on the connection until the cursor is done with it.
    std::unique_ptr<RowCursor> OpenCursor(const QString &sql) override;
    bool ExecuteBatch(const QStringList &batches) override;
    QMap<int, TAccount> GetAccounts() override;
    QVariant GetValue(const QString &sql) override;
    QString dateLiteral(const QDate &date) const override;
    QString lastError() const override { return m_lastError; }

private:
    Tarvo::Database::DatabaseConnection &requireConnection();

    const TZQConfiguration &m_configuration;
    QString m_connectionString;
    std::unique_ptr<Tarvo::Database::DatabaseConnection> m_connection;
    QString m_lastError;
};
