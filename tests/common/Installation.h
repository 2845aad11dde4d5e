#pragma once

#include "AccountSetAdmin.h"
#include "Global.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A fresh installation in a temporary folder laid out like the application folder: the built
// packages linked in, its own configuration and data folder, the framework initialised on it.
class Installation
{
public:
    // `catalogue`: a module catalogue to install as Modules.ini before the framework starts.
    explicit Installation(const QString &catalogue = {})
    {
        const QDir built(QStringLiteral(APPDIR));
        for (const QString &package : built.entryList({QStringLiteral("*.BPL"), QStringLiteral("*.bpl")}, QDir::Files))
            QFile::link(built.filePath(package), m_dir.filePath(package));
        m_catalogueCopied = catalogue.isEmpty()
                            || QFile::copy(catalogue, m_dir.filePath(QStringLiteral("Modules.ini")));
        ZQApplication::Initialize(m_dir.path());
    }
    ~Installation() { ZQApplication::Finalize(); }

    QString path() const { return m_dir.path(); }
    bool catalogueCopied() const { return m_catalogueCopied; }

    // Adds an account set on the local embedded server; false with the reason in `error`.
    static bool addAccountSet(const QString &name, const QString &database, QString *error,
                              const QString &adminPassword = QStringLiteral("admin"))
    {
        Tarvo::Database::ConnectionSettings server;
        server.host = QStringLiteral("(local)");
        server.user = QStringLiteral("sa");
        Tarvo::Database::AccountSetAdmin admin(Global().GetConfiguration(), server);
        Tarvo::Database::NewAccountSet set;
        set.name = name;
        set.number = QStringLiteral("01");
        set.database = database;
        set.server = server;
        set.adminPassword = adminPassword;
        const Tarvo::Result<> created = admin.createAccountSet(set);
        *error = Tarvo::errorOf(created);
        return created.has_value();
    }

private:
    QTemporaryDir m_dir;
    bool m_catalogueCopied = true;
};
