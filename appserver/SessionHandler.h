#pragma once

#include "AccountSets.h"
#include "ChannelTypes.h"
#include "RequestHandler.h"

#include <QMutex>

#include <functional>
#include <memory>
#include <optional>

namespace Tarvo::Database {
class DatabaseConnection;
class StatementInterrupt;
} // namespace Tarvo::Database
namespace Tarvo::Release {
class ReleaseStore;
}

namespace Tarvo::AppServer {

class LiveSessions;

// One signed-on workstation's requests, on that session's own thread: the account sets from
// the catalogue, and every statement on a database connection of this session's own to the
// selected account set. A slow statement blocks only this session.
//
// What a session may reach is decided here, not by the workstation: only the account sets named
// for its organisation (any other key is "账套 N 不存在", as one that does not exist), and, until a
// shell user has signed in on it, only the statements a login runs before that: the version
// query and the user query, recognised by their exact text. The user query that finds a row
// binds the session to that user (signedInUser()); selecting an account set unbinds it.
//
// It keeps the session's entry in the server's list of live sessions up to date (account set,
// user, computer, last request), and shows that list to an administrator: a user of the
// administrators' group (FPrimarygroup 1, as the user query found it at sign-in), who sees the
// sessions with a signed-in user in the account set signed in to, and nothing of another
// account set's.
class SessionHandler final : public Channel::RequestHandler
{
public:
    // `reachable`: the numbers (FNumber) or names (FName) of the account sets the session's
    // organisation may reach. `noticePosted` is called (on this thread) after a notice has been
    // stored for the account set with that key, so that delivery need not wait for its next poll.
    // `releases` is the server's release store, shared by every session; null when the server
    // offers none.
    SessionHandler(const AccountSets &accountSets,
                   QStringList reachable,
                   std::function<void(int)> noticePosted,
                   Release::ReleaseStore *releases = nullptr,
                   LiveSessions *liveSessions = nullptr,
                   quint64 sessionId = 0);
    ~SessionHandler() override;

    std::expected<QList<Channel::AccountSet>, QString> listAccountSets() override;
    std::expected<void, QString> selectAccountSet(int key) override;
    std::expected<std::unique_ptr<Channel::ResultCursor>, QString> openQuery(const QString &sql) override;
    std::expected<QVariant, QString> scalar(const QString &sql) override;
    std::expected<void, QString> execute(const QStringList &batches, Channel::ExecuteMode mode) override;
    // The clock of the account set's database server, or of the catalogue server before an
    // account set is selected.
    std::expected<QDateTime, QString> serverDateTime() override;
    std::expected<void, QString> postNotice(const Channel::BillNotice &notice,
                                            const QString &userNumber) override;
    // From the release store, as stored: the workstation checks the signature and every file.
    std::expected<std::optional<Channel::PublishedRelease>, QString> newestRelease() override;
    std::expected<QByteArray, QString> releaseChunk(const QString &version, const QString &path,
                                                    qint64 offset, qint64 length) override;
    QString signedInUser() const override { return m_user; }
    // Interrupts the statement running on the session's connections. After a request that was
    // stopped the connections are opened anew: over ODBC a statement stopped by its time-out
    // may leave its connection unusable.
    void setCancelled(bool cancelled) override;
    std::expected<void, QString> setWorkstation(const QString &computer) override;
    std::expected<Channel::RowSet, QString> listSessions() override;

    // Why a statement is refused before a user has signed in on the session.
    static const QString SignInFirst;
    // Why the list of sessions is refused to a user who is no administrator.
    static const QString AdministratorsOnly;

private:
    Result<Database::DatabaseConnection *> master();
    Result<Database::DatabaseConnection *> selected();
    bool reaches(const Database::CatalogueEntry &entry) const;
    // Runs the user query and binds the session to the user it finds.
    std::expected<std::unique_ptr<Channel::ResultCursor>, QString>
    signIn(Database::DatabaseConnection &database, const QString &sql);

    const AccountSets &m_accountSets;
    QStringList m_reachable;
    std::function<void(int)> m_noticePosted;
    Release::ReleaseStore *m_releases;
    std::unique_ptr<Database::DatabaseConnection> m_master;
    // Shared with the cursors open on it.
    std::shared_ptr<Database::DatabaseConnection> m_database;
    std::optional<int> m_accountSet;
    QString m_user; // the signed-in user's number; empty before the user query found one
    bool m_administrator = false; // the signed-in user is in the administrators' group
    LiveSessions *m_liveSessions;
    quint64 m_sessionId;
    std::optional<Database::CatalogueEntry> m_entry; // of the account set selected
    std::shared_ptr<Database::StatementInterrupt> m_interrupt;
    // Guards m_master and m_database being replaced against setCancelled() from another thread.
    QMutex m_connectionsLock;
};

} // namespace Tarvo::AppServer
