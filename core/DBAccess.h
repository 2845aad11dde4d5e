#pragma once

#include "DataSet.h"
#include "Result.h"
#include "RowCursor.h"
#include "core_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>

// One account set offered by the application server.
struct TAccount
{
    QString Number;
    QString Name;
};

// The account sets an application server offers, key and entry, in the server's order.
using TAccounts = QList<std::pair<int, TAccount>>;

// The middle-tier channel as the shell sees it.
struct TZQChannel
{
    QString Host;
    QByteArray ClientID; // 16 bytes
    // What the cache listener presents beside the client identifier: the application server
    // gives each channel session its own; empty while not signed on (and in direct mode).
    QByteArray NoticeToken;
};

// The data-access layer: the one way the shell and the packages reach the database of the
// signed-in account set, directly or through the application server. The package "ZQDB.BPL"
// provides the implementations; TGlobal::GetDBAccess hands out the current one.
//
// Errors: the reading calls (OpenDataSet, OpenCursor, GetValue, GetDateTime, GetAccounts) throw
// ZQException with the reason, which travels to the general error handling, as the windows
// expect of them. The calls that change state return a Result that holds the reason of a
// failure, which a caller checks or, where it only helps the user, ignores.
class TARVO_CORE_EXPORT IDBAccess
{
public:
    virtual ~IDBAccess() = default;

    // Middle tier: the account set that later queries address.
    virtual Tarvo::Result<> SetAccountID(int id) = 0;
    // False as soon as the connection is known to be gone.
    virtual bool GetConnected() const = 0;
    // Opens or closes; a failed open leaves the layer closed.
    virtual Tarvo::Result<> SetConnected(bool connected) = 0;
    // The mode's settings string (direct) or channel string (middle tier); set while closed.
    virtual void SetConnectionString(const QString &text) = 0;
    virtual TZQChannel GetChannel() const = 0;
    // The database server's clock.
    virtual QDateTime GetDateTime() = 0;
    // Runs `sql` and puts all its rows into `dataSet`, positioned on the first row.
    virtual void OpenDataSet(Tarvo::DataSet &dataSet, const QString &sql) = 0;
    // Runs `sql` and opens its rows for reading a part at a time. A layer that cannot stream
    // reads all rows first and hands them out from memory.
    virtual std::unique_ptr<Tarvo::RowCursor> OpenCursor(const QString &sql)
    {
        Tarvo::DataSet rows;
        OpenDataSet(rows, sql);
        return std::make_unique<Tarvo::DataSetCursor>(std::move(rows));
    }
    // Runs each batch in order; stops at the first failure.
    virtual Tarvo::Result<> ExecuteBatch(const QStringList &batches) = 0;
    // Runs the batches in one transaction: all of them, or none when one fails.
    virtual Tarvo::Result<> ExecuteInTransaction(const QStringList &batches) = 0;
    // Middle tier: the account sets the server offers.
    virtual TAccounts GetAccounts() = 0;
    // First column of the first row; null when there is no row.
    virtual QVariant GetValue(const QString &sql) = 0;
    // `date` as a quoted literal that the database behind this layer reads as that day under
    // every language and date setting ('yyyyMMdd' on SQL Server, 'yyyy-MM-dd' on the embedded
    // engine): a statement comparing dates takes its literal from here, never from the
    // workstation's date format.
    virtual QString dateLiteral(const QDate &date) const = 0;

    // Middle tier: tells the application server the name of the computer the signed-in user
    // works at, which it shows beside the session. Nothing to tell in direct mode.
    virtual Tarvo::Result<> SetWorkstation(const QString &computer)
    {
        Q_UNUSED(computer)
        return {};
    }
    // Middle tier: the application server's live sessions in the signed-in account set, for an
    // administrator (the server refuses anyone else): Session, Peer, Organisation, AccountSet,
    // UserNumber, UserName, Computer, SignedOnAt, LastRequestAt. Direct mode has no server to ask.
    virtual Tarvo::Result<Tarvo::DataSet> ListSessions()
    {
        return Tarvo::failure(QStringLiteral("直连模式没有应用服务器会话"));
    }
    // A data-access layer of its own to the same account set, made from this one's settings
    // and not yet connected: for statements that run on another thread while this layer goes
    // on serving the windows (the SQL console). Null where the layer cannot make one; the
    // caller then runs its statements on this layer, on the user-interface thread.
    virtual std::unique_ptr<IDBAccess> CreateSibling() const { return nullptr; }
    // Called from any thread while another thread runs a statement on this layer: that
    // statement ends soon, failing. Every later statement on the layer may fail too, so a
    // caller throws the layer away afterwards. A layer that can stop nothing ignores it.
    virtual void CancelRunning() {}
};
