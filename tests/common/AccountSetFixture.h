#pragma once

#include "Installation.h"

#include "AccountSetAdmin.h"
#include "DBAccess.h"
#include "Global.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"

#include <QTemporaryDir>
#include <QTest>

// A fresh installation in a temporary folder with one account set "Sales" (database "sales",
// administrator 0001 with password "admin") on the embedded engine, the real "ZQDB.BPL"
// loaded and its data-access layer connected to the account set.
class AccountSetFixture
{
public:
    AccountSetFixture() { initializeAt(m_appDir.path()); }

    // The framework on the installation in `appPath`, with "ZQDB.BPL" loaded.
    static void initializeAt(const QString &appPath)
    {
        ZQApplication::Initialize(appPath);
        Global().Load(QStringLiteral(APPDIR "ZQDB.BPL"));
    }

    // The data-access layer, connected to `database` on the local server; why it did not
    // connect in `error`.
    static std::shared_ptr<IDBAccess> connectTo(const QString &database, QString *error = nullptr)
    {
        auto access = Global().GetDBAccess();
        access->SetConnected(false);
        access->SetConnectionString(QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=False;DataBase=") + database);
        const auto connected = access->SetConnected(true);
        if (error)
            *error = Tarvo::errorOf(connected);
        return access;
    }
    ~AccountSetFixture() { ZQApplication::Finalize(); }

    QString appPath() const { return Global().GetAppPath(); }
    QString dataFolder() const { return Global().GetConfiguration().dataFolder(); }

    // Creates the account set; false with the reason in `error`.
    bool createSales(QString *error, const QString &name = QStringLiteral("Sales"),
                     const QString &database = QStringLiteral("sales"))
    {
        return Installation::addAccountSet(name, database, error);
    }

    std::shared_ptr<IDBAccess> connect(const QString &database = QStringLiteral("sales"),
                                       QString *error = nullptr)
    {
        return connectTo(database, error);
    }

private:
    QTemporaryDir m_appDir;
};
