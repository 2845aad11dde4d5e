#pragma once

#include "DBAccess.h"
#include "Global.h"
#include "PackageLoader.h"

#include <QFileInfo>
#include <QStringList>

// The real data-access layer with a tap on it: every call goes on to the layer unchanged, and
// is recorded on the way — the calls in order (as `calls` names them) and, in `statements`,
// each statement with the packages that were loaded when it ran.
class TappedAccess final : public IDBAccess
{
public:
    explicit TappedAccess(std::shared_ptr<IDBAccess> layer)
        : m_layer(std::move(layer))
    {}

    QStringList calls;
    QStringList statements; // "<call> [<packages>] <statement>"

    // The packages loaded now, by file name, in their order.
    static QStringList loadedPackages()
    {
        QStringList names;
        for (const QString &path : Global().packages().loaded())
            names << QFileInfo(path).fileName();
        return names;
    }

    Tarvo::Result<> SetAccountID(int id) override
    {
        calls << QStringLiteral("SetAccountID(%1)").arg(id);
        return m_layer->SetAccountID(id);
    }
    bool GetConnected() const override { return m_layer->GetConnected(); }
    Tarvo::Result<> SetConnected(bool connected) override
    {
        calls << QStringLiteral("SetConnected(%1)")
                     .arg(connected ? QStringLiteral("true") : QStringLiteral("false"));
        return m_layer->SetConnected(connected);
    }
    void SetConnectionString(const QString &text) override
    {
        calls << QStringLiteral("SetConnectionString(%1)").arg(text);
        m_layer->SetConnectionString(text);
    }
    TZQChannel GetChannel() const override { return m_layer->GetChannel(); }
    QDateTime GetDateTime() override { return m_layer->GetDateTime(); }
    void OpenDataSet(Tarvo::DataSet &dataSet, const QString &sql) override
    {
        statement(QStringLiteral("OpenDataSet"), sql);
        m_layer->OpenDataSet(dataSet, sql);
    }
    std::unique_ptr<Tarvo::RowCursor> OpenCursor(const QString &sql) override
    {
        statement(QStringLiteral("OpenCursor"), sql);
        return m_layer->OpenCursor(sql);
    }
    Tarvo::Result<> ExecuteBatch(const QStringList &batches) override
    {
        statement(QStringLiteral("ExecuteBatch"), batches.join(QLatin1String("; ")));
        return m_layer->ExecuteBatch(batches);
    }
    Tarvo::Result<> ExecuteInTransaction(const QStringList &batches) override
    {
        statement(QStringLiteral("ExecuteInTransaction"), batches.join(QLatin1String("; ")));
        return m_layer->ExecuteInTransaction(batches);
    }
    TAccounts GetAccounts() override
    {
        calls << QStringLiteral("GetAccounts");
        return m_layer->GetAccounts();
    }
    QVariant GetValue(const QString &sql) override
    {
        statement(QStringLiteral("GetValue"), sql);
        return m_layer->GetValue(sql);
    }
    QString dateLiteral(const QDate &date) const override { return m_layer->dateLiteral(date); }

private:
    void statement(const QString &call, const QString &sql)
    {
        calls << call;
        statements << QStringLiteral("%1 [%2] %3")
                          .arg(call, loadedPackages().join(QLatin1Char(',')), sql.simplified());
    }

    std::shared_ptr<IDBAccess> m_layer;
};
