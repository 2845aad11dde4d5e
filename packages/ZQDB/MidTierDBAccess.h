#pragma once

#include "DBAccess.h"

#include <memory>
#include <optional>

class TZQConfiguration;

namespace Tarvo::Channel {
class ChannelClient;
}

namespace Tarvo::MidTier {

// The data-access layer of the middle tier (every connect mode but 1001): the shell's statements
// travel unchanged over the channel to the application server, which runs them on the selected
// account set's database. The connection string is the channel string (Host, Port, Organ,
// OrganPass); TLS comes from the framework configuration's [Channel] section.
//
// Errors carry the server's reason and never the pass. A connection that drops is seen by
// GetConnected() as soon as the event loop notices, without waiting for a call to fail; the next
// call connects again (signing on and selecting the account set again) before it runs. The
// client identifier is made once per object and kept across reconnects.
//
// The account set: SetAccountID selects it on the server when connected; when not connected it
// is remembered and selected by the next SetConnected(true). SetConnected(false) forgets it.
//
// The server runs nothing but the login's own queries on a session until a shell user has
// signed in on it, which it sees from the user query. So the user query that found the user is
// kept (in memory, for as long as the account set stays selected) and sent again after the
// account set whenever the connection is made anew.
class MidTierDBAccess final : public IDBAccess
{
public:
    explicit MidTierDBAccess(const TZQConfiguration &configuration);
    ~MidTierDBAccess() override;

    Tarvo::Result<> SetAccountID(int id) override;
    bool GetConnected() const override;
    Tarvo::Result<> SetConnected(bool connected) override;
    void SetConnectionString(const QString &text) override;
    TZQChannel GetChannel() const override;
    QDateTime GetDateTime() override;
    void OpenDataSet(DataSet &dataSet, const QString &sql) override;
    // Streams: pages are fetched from the server as the cursor is read.
    std::unique_ptr<RowCursor> OpenCursor(const QString &sql) override;
    Tarvo::Result<> ExecuteBatch(const QStringList &batches) override;
    // One transaction on the server.
    Tarvo::Result<> ExecuteInTransaction(const QStringList &batches) override;
    TAccounts GetAccounts() override;
    QVariant GetValue(const QString &sql) override;
    // The form of the engine the server says it runs on; throws ZQException before the first
    // sign-on, when that is not known yet.
    QString dateLiteral(const QDate &date) const override;
    Tarvo::Result<> SetWorkstation(const QString &computer) override;
    Tarvo::Result<Tarvo::DataSet> ListSessions() override;
    // Another MidTierDBAccess on a session of its own, which selects the same account set and
    // signs the same user in on it when it connects.
    std::unique_ptr<IDBAccess> CreateSibling() const override;
    // Asks the server, on a short connection of its own, to stop the request this layer is
    // waiting for (the session's cancel key and the request's id).
    void CancelRunning() override;

    // Rows asked of the server per page by OpenCursor.
    static constexpr int CursorPageRows = 1000;

private:
    // Signs on with the current channel string and selects the remembered account set.
    Tarvo::Result<> connect();
    // Connects again after a drop; fails when the layer was never connected or was closed.
    Tarvo::Result<> ensureConnected();
    // ensureConnected() for the reading calls, which throw.
    void requireConnected();

    const TZQConfiguration &m_configuration;
    QString m_channelString;
    std::unique_ptr<Tarvo::Channel::ChannelClient> m_client;
    std::optional<int> m_accountId;
    // The user query that signed the current user in; empty before.
    QString m_signInQuery;
    // The computer the workstation named to the server, named again on a new session.
    QString m_workstation;
    // SetConnected(true) succeeded and SetConnected(false) has not been called since.
    bool m_open = false;
};

} // namespace Tarvo::MidTier
