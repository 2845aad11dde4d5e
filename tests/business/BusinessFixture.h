#pragma once

#include "Installation.h"

#include "AccountSetSchema.h"
#include "UserStatements.h"
#include "DBAccess.h"
#include "DataSet.h"
#include "Global.h"
#include "PasswordEncoding.h"
#include "ShellStatements.h"
#include "SignIn.h"
#include "SqlLiteral.h"
#include "ZQApplication.h"
#include "ZQException.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A fresh installation in a temporary folder: the built packages linked in (the module
// catalogue comes from their metadata), a site's Modules.ini when one is given, one account
// set "Sales" (database "sales", administrator 0001 with password "admin") on the embedded
// engine, "ZQDB.BPL" loaded and connected to it, and the administrator signed in as the login
// signs users in.
class BusinessFixture
{
public:
    // `catalogue`: a site's module catalogue to install as Modules.ini.
    explicit BusinessFixture(const QString &catalogue = {})
        : m_installation(catalogue)
    {
        if (!m_installation.catalogueCopied()) {
            m_error = QStringLiteral("cannot copy ") + catalogue;
            return;
        }
        if (!Installation::addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"), &m_error))
            return;
        try {
            Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
        } catch (const Tarvo::ZQException &error) {
            m_error = error.message();
            return;
        }
        auto access = Global().GetDBAccess();
        access->SetConnectionString(
            QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=False;DataBase=sales"));
        const auto connected = access->SetConnected(true);
        if (!connected) {
            m_error = connected.error();
            return;
        }
        if (!signIn(QStringLiteral("0001"), QStringLiteral("admin")))
            m_error = QStringLiteral("the administrator cannot sign in");
    }

    bool ready() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Fills the signed-in user as the login does; false when the user query finds nobody.
    static bool signIn(const QString &number, const QString &password)
    {
        Tarvo::DataSet user;
        Tarvo::Login::SignIn signIn(Global(), user);
        if (!signIn.findUser(number, password))
            return false;
        Global().GetUser() = Tarvo::Login::SignIn::userFromRow(user);
        return true;
    }

    // Whether the login's user query finds `number` with `password`.
    static bool canSignIn(const QString &number, const QString &password)
    {
        Tarvo::DataSet user;
        return Tarvo::Login::SignIn(Global(), user).findUser(number, password);
    }

    static QVariant value(const QString &sql) { return Global().GetDBAccess()->GetValue(sql); }
    static bool execute(const QStringList &statements)
    {
        return Global().GetDBAccess()->ExecuteBatch(statements).has_value();
    }
    static int userId(const QString &number)
    {
        return value(QStringLiteral("SELECT FUserID FROM T_SYS_User WHERE FNumber = ")
                     + Tarvo::Sql::quoted(number))
            .toInt();
    }

private:
    Installation m_installation;
    QString m_error;
};
