#pragma once

#include "DBAccess.h"
#include "Global.h"
#include "PackageLoader.h"
#include "ZQException.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

// The middle tier's data-access layer as a test scripts it, for what the real application
// server cannot be made to do on cue (an error raised by one call, a refused selection): its
// answers (its account sets in its order, its channel, whether it can be reached) come from
// the script, while the statements of the selected account set really run, on the embedded
// engine's database that the script maps the account set to.
//
// Every call is recorded in `calls`, in order, and so is `log`'s share of them: the statements
// with the packages loaded when they ran.
class ScriptedServer final : public IDBAccess
{
public:
    explicit ScriptedServer(std::shared_ptr<IDBAccess> database)
        : m_database(std::move(database))
    {}

    // --- the script
    // The server offers the account set `key` (number, name), kept in `database` here.
    void offer(int key, const QString &number, const QString &name, const QString &database)
    {
        m_accounts.append({key, TAccount{number, name}});
        m_databases.insert(key, database);
    }
    bool reachable = true;
    TZQChannel channel{QStringLiteral("127.0.0.1"),
                       QByteArray::fromHex("00112233445566778899aabbccddeeff")};
    // A call (as `calls` names it) that raises the layer's error instead of running.
    QString raiseOn;
    // The server's refusal of SetAccountID, when set.
    QString refuseSelection;

    // --- the record
    QStringList calls;
    QStringList *log = nullptr; // a log shared with others, when set
    int selectedAccount = 0;

    // --- IDBAccess
    Tarvo::Result<> SetAccountID(int id) override
    {
        record(QStringLiteral("SetAccountID(%1)").arg(id));
        if (!refuseSelection.isEmpty())
            return Tarvo::failure(refuseSelection);
        if (!m_databases.contains(id))
            return Tarvo::failure(QStringLiteral("账套 %1 不存在").arg(id));
        selectedAccount = id;
        if (m_connected)
            return openSelected();
        return {}; // selected again on the next connection, as the channel client does
    }
    bool GetConnected() const override { return m_connected; }
    Tarvo::Result<> SetConnected(bool connected) override
    {
        record(QStringLiteral("SetConnected(%1)")
                   .arg(connected ? QStringLiteral("true") : QStringLiteral("false")));
        if (!connected) {
            m_connected = false;
            return {};
        }
        if (!reachable)
            return Tarvo::failure(
                QStringLiteral("无法连接中间层服务器 %1:8095：连接被拒绝").arg(channel.Host));
        m_connected = true;
        return selectedAccount ? openSelected() : Tarvo::Result<>();
    }
    void SetConnectionString(const QString &text) override
    {
        record(QStringLiteral("SetConnectionString(%1)").arg(text));
    }
    TZQChannel GetChannel() const override { return channel; }
    QDateTime GetDateTime() override { return session().GetDateTime(); }
    void OpenDataSet(Tarvo::DataSet &dataSet, const QString &sql) override
    {
        record(QStringLiteral("OpenDataSet"), sql);
        session().OpenDataSet(dataSet, sql);
    }
    Tarvo::Result<> ExecuteBatch(const QStringList &batches) override
    {
        return session().ExecuteBatch(batches);
    }
    Tarvo::Result<> ExecuteInTransaction(const QStringList &batches) override
    {
        return session().ExecuteInTransaction(batches);
    }
    TAccounts GetAccounts() override
    {
        record(QStringLiteral("GetAccounts"));
        if (!m_connected)
            throw Tarvo::ZQException(QStringLiteral("没有连接中间层服务器"));
        return m_accounts;
    }
    QVariant GetValue(const QString &sql) override
    {
        record(QStringLiteral("GetValue"), sql);
        return session().GetValue(sql);
    }
    QString dateLiteral(const QDate &date) const override { return m_database->dateLiteral(date); }

    // The packages loaded now, by file name, in their order.
    static QStringList loadedPackages()
    {
        QStringList names;
        for (const QString &path : Global().packages().loaded())
            names << QFileInfo(path).fileName();
        return names;
    }

private:
    void record(const QString &call, const QString &sql = {})
    {
        calls << call;
        if (log && !sql.isEmpty())
            *log << QStringLiteral("%1 [%2] %3")
                        .arg(call, loadedPackages().join(QLatin1Char(',')), sql.simplified());
        if (!raiseOn.isEmpty() && call == raiseOn)
            throw Tarvo::ZQException(QStringLiteral("中间层服务器处理 %1 时出错").arg(call));
    }

    IDBAccess &session()
    {
        if (!m_connected)
            throw Tarvo::ZQException(QStringLiteral("与中间层服务器的连接已断开"));
        if (!selectedAccount)
            throw Tarvo::ZQException(QStringLiteral("尚未选择账套"));
        return *m_database;
    }

    Tarvo::Result<> openSelected()
    {
        m_database->SetConnected(false);
        m_database->SetConnectionString(
            QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=False;DataBase=")
            + m_databases.value(selectedAccount));
        return m_database->SetConnected(true);
    }

    std::shared_ptr<IDBAccess> m_database;
    TAccounts m_accounts;
    QHash<int, QString> m_databases;
    bool m_connected = false;
};
