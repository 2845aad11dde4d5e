#pragma once

#include "ChannelTypes.h"
#include "ResultCursor.h"
#include "channel_global.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Tarvo::Channel {

// What a signed-on session asks of the application server. The server framework makes one
// handler per session, on that session's own worker thread, and calls it only there, one request
// at a time, in the order the requests arrived; the handler is destroyed on that thread too. So a
// handler may hold a database connection of its own and block while a statement runs: other
// sessions go on meanwhile.
//
// An error is the reason the workstation shows; it must never hold a pass or a connection string.
class TARVO_CHANNEL_EXPORT RequestHandler
{
public:
    virtual ~RequestHandler();

    // In the order the workstation lists them.
    virtual std::expected<QList<AccountSet>, QString> listAccountSets() = 0;
    virtual std::expected<void, QString> selectAccountSet(int key) = 0;
    virtual std::expected<std::unique_ptr<ResultCursor>, QString> openQuery(const QString &sql) = 0;
    // The first column of the first row; a null QVariant without a row.
    virtual std::expected<QVariant, QString> scalar(const QString &sql) = 0;
    virtual std::expected<void, QString> execute(const QStringList &batches, ExecuteMode mode) = 0;
    // The database server's clock.
    virtual std::expected<QDateTime, QString> serverDateTime() = 0;
    // A bill for the user with the number `userNumber` of the selected account set.
    virtual std::expected<void, QString> postNotice(const BillNotice &notice,
                                                    const QString &userNumber)
        = 0;

    // Releases of the workstation program, for its upgrader. A server that offers none keeps
    // these, which refuse.
    // The newest release; nothing when none is published.
    virtual std::expected<std::optional<PublishedRelease>, QString> newestRelease();
    // Up to `length` bytes (at most Protocol::MaxReleaseChunk) of the file `path` of release
    // `version` from `offset`; fewer only at the end of the file.
    virtual std::expected<QByteArray, QString>
    releaseChunk(const QString &version, const QString &path, qint64 offset, qint64 length);

    // The number of the shell user signed in on this session, as far as the handler knows;
    // empty before one has. Asked after every request; the server names the user in its audit
    // lines and delivers that user's bill notices to the session's listener.
    virtual QString signedInUser() const;

    // The workstation names the computer its user works at. The default takes note of nothing.
    virtual std::expected<void, QString> setWorkstation(const QString &computer);
    // The server's live sessions that this session may see, one row each. The default refuses.
    virtual std::expected<RowSet, QString> listSessions();

    // Whether the request running now is to stop: true is said from another thread while a
    // request runs (its time-out has passed, the workstation has gone, or the server is
    // stopping), and the request should then end as soon as it can, failing however it fails;
    // false is said on the handler's thread before every request. Must be thread-safe. The
    // default can stop nothing.
    virtual void setCancelled(bool cancelled);
};

// Makes the handler of a newly signed-on session; called on that session's worker thread.
using RequestHandlerFactory = std::function<std::unique_ptr<RequestHandler>(const SessionInfo &)>;

} // namespace Tarvo::Channel
