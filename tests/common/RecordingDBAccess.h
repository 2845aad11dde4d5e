#pragma once

#include "DBAccess.h"
#include "SqlLiteral.h"

#include <QHash>

// A data-access layer that records the statements it is given and answers from a script:
// where the point of a test is the exact text sent, not what a database does with it.
class RecordingDBAccess final : public IDBAccess
{
public:
    bool connected = true;
    QDateTime now = QDateTime(QDate(2026, 3, 15), QTime(10, 30));
    QHash<QString, QVariant> values; // GetValue answers by statement
    QList<QStringList> batches;
    // The main window's presence rows (who is signed in) apart, so that `batches` holds the log.
    QList<QStringList> presenceBatches;
    QStringList queries;
    TZQChannel channel; // what GetChannel() gives

    Tarvo::Result<> SetAccountID(int) override { return {}; }
    bool GetConnected() const override { return connected; }
    Tarvo::Result<> SetConnected(bool value) override
    {
        connected = value;
        return {};
    }
    void SetConnectionString(const QString &) override {}
    TZQChannel GetChannel() const override { return channel; }
    QDateTime GetDateTime() override { return now; }
    void OpenDataSet(Tarvo::DataSet &dataSet, const QString &sql) override
    {
        queries << sql;
        dataSet.clear();
    }
    Tarvo::Result<> ExecuteBatch(const QStringList &list) override
    {
        if (!list.isEmpty() && list.first().contains(QLatin1String("T_SYS_Presence")))
            presenceBatches << list;
        else
            batches << list;
        return {};
    }
    Tarvo::Result<> ExecuteInTransaction(const QStringList &list) override { return ExecuteBatch(list); }
    TAccounts GetAccounts() override { return {}; }
    QVariant GetValue(const QString &sql) override
    {
        queries << sql;
        return values.value(sql);
    }
    // As a SQL Server would want it.
    QString dateLiteral(const QDate &date) const override { return Tarvo::Sql::sqlServerDateLiteral(date); }
};
