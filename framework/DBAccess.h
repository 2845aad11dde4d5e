#pragma once

#include "DataSet.h"
#include "RowCursor.h"
#include "framework_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// One account set offered by the application server.
struct TAccount
{
    QString Number;
    QString Name;
};

// The middle-tier channel as the shell sees it.
struct TZQChannel
{
    QString Host;
    QByteArray ClientID; // 16 bytes
};

// The data-access layer: the one way the shell and the packages reach the database of the
// signed-in account set, directly or through the application server. The package "ZQDB.BPL"
// provides the implementations; TGlobal::GetDBAccess hands out the current one.
//
// Errors: SetConnected(true) that fails leaves the layer closed and keeps the reason in
// lastError(). ExecuteBatch reports failure by its result and keeps the reason. OpenDataSet and
// GetValue throw ZQException with the reason, which travels to the general error handling.
class TARVO_FRAMEWORK_EXPORT IDBAccess
{
public:
    virtual ~IDBAccess() = default;

    // Middle tier: the account set that later queries address.
    virtual void SetAccountID(int id) = 0;
    virtual bool GetConnected() const = 0;
    virtual void SetConnected(bool connected) = 0;
    // The mode's settings string; set while closed.
    virtual void SetConnectionString(const QString &text) = 0;
    virtual TZQChannel GetChannel() const = 0;
    // The database server's clock.
    virtual QDateTime GetDateTime() = 0;
    // Runs `sql` and puts all its rows into `dataSet`, positioned on the first row.
    virtual void OpenDataSet(DataSet &dataSet, const QString &sql) = 0;
    // Runs `sql` and opens its rows for reading a part at a time; throws ZQException like
    // OpenDataSet. A layer that cannot stream reads all rows first and hands them out from memory.
    virtual std::unique_ptr<RowCursor> OpenCursor(const QString &sql)
    {
        DataSet rows;
        OpenDataSet(rows, sql);
        return std::make_unique<DataSetCursor>(std::move(rows));
    }
    // Runs each batch in order; stops at the first failure and returns false.
    virtual bool ExecuteBatch(const QStringList &batches) = 0;
    // Middle tier: id → account set.
    virtual QMap<int, TAccount> GetAccounts() = 0;
    // First column of the first row; null when there is no row.
    virtual QVariant GetValue(const QString &sql) = 0;
    // `date` as a quoted literal that the database behind this layer reads as that day under
    // every language and date setting ('yyyyMMdd' on SQL Server, 'yyyy-MM-dd' on the embedded
    // engine): a statement comparing dates takes its literal from here, never from the
    // workstation's date format.
    virtual QString dateLiteral(const QDate &date) const = 0;

    // Why the last failed operation failed, fit for the user; never holds a password.
    virtual QString lastError() const = 0;
};
