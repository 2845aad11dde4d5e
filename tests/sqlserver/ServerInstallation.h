#pragma once

#include "TestServer.h"

#include "AccountSetAdmin.h"
#include "DBAccess.h"
#include "DataSet.h"
#include "Global.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// An installation in a temporary folder whose framework configuration names the sqlserver
// engine (FreeTDS) and whose stored settings string points at the test server's master; the
// built packages linked in and the framework initialised on it.
class ServerInstallation
{
public:
    explicit ServerInstallation(const TestServer &server)
        : m_server(server)
    {
        const QDir built(QStringLiteral(APPDIR));
        for (const QString &package : built.entryList({QStringLiteral("*.BPL"), QStringLiteral("*.bpl")}, QDir::Files))
            QFile::link(built.filePath(package), m_dir.filePath(package));
        {
            QSettings ini(m_dir.filePath(QStringLiteral("Tarvo.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Engine/Type"), QStringLiteral("sqlserver"));
            ini.setValue(QStringLiteral("Engine/OdbcDriver"), QStringLiteral("FreeTDS"));
        }
        ZQApplication::Initialize(m_dir.path());
        Global().GetConfiguration().SetConStr(server.settingsString());
    }
    ~ServerInstallation() { ZQApplication::Finalize(); }

    QString path() const { return m_dir.path(); }

    // A new account set on the test server through the administration code: its catalogue row
    // in master, its database with the account-set tables, administrator 0001 / "admin".
    bool createAccountSet(const QString &name, const QString &database, QString *error) const
    {
        Tarvo::Database::AccountSetAdmin admin(Global().GetConfiguration(), m_server.settings());
        Tarvo::Database::NewAccountSet set;
        set.name = name;
        set.number = QStringLiteral("01");
        set.database = database;
        set.server = m_server.settings();
        set.companyName = QStringLiteral("测试公司");
        set.adminPassword = QStringLiteral("admin");
        const Tarvo::Result<> made = admin.createAccountSet(set);
        *error = Tarvo::errorOf(made);
        return made.has_value();
    }

    // Removes the account set named `name` and drops its database; true when there was none.
    bool removeAccountSet(const QString &name, QString *error) const
    {
        Tarvo::Database::AccountSetAdmin admin(Global().GetConfiguration(), m_server.settings());
        Tarvo::Result<Tarvo::DataSet> rows = admin.listAccountSets();
        if (!rows) {
            *error = rows.error();
            return false;
        }
        if (!rows->LocateCaseInsensitive(QStringLiteral("FName"), name))
            return true;
        const Tarvo::Result<> removed = admin.removeAccountSet(rows->fieldByName(QStringLiteral("FId")).toInt(), true);
        *error = Tarvo::errorOf(removed);
        return removed.has_value();
    }

private:
    const TestServer &m_server;
    QTemporaryDir m_dir;
};
