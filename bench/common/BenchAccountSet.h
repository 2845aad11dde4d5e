#pragma once

#include "AccountSetAdmin.h"
#include "Global.h"
#include "PasswordEncoding.h"
#include "ZQConfiguration.h"

#include <QSqlDatabase>
#include <QSqlQuery>

// Creates the account set "Bench" (database "bench") on the local embedded server of the
// initialised installation; false with the reason in `error`. Returns the database's file.
inline QString createBenchAccountSet(QString *error)
{
    Tarvo::Database::ConnectionSettings server;
    server.host = QStringLiteral("(local)");
    server.user = QStringLiteral("sa");
    Tarvo::Database::AccountSetAdmin admin(Global().GetConfiguration(), server);
    Tarvo::Database::NewAccountSet set;
    set.name = QStringLiteral("Bench");
    set.database = QStringLiteral("bench");
    set.server = server;
    if (const Tarvo::Result<> created = admin.createAccountSet(set); !created) {
        *error = created.error();
        return {};
    }
    return Global().GetConfiguration().dataFolder() + QStringLiteral("/bench.db");
}

// Adds `count` users to the account-set database `file`: ids from 10, numbers U000010 …, all in
// group 2 with the password "pw". One transaction, straight through SQLite.
inline void addBenchUsers(const QString &file, int count)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
        db.setDatabaseName(file);
        db.open();
        db.transaction();
        QSqlQuery users(db);
        users.prepare(QStringLiteral("INSERT INTO T_SYS_User VALUES (?, ?, ?, 0, 0, 0, 2, 0, ?)"));
        const QString code = EncodeString(QStringLiteral("pw"));
        for (int i = 10; i < 10 + count; ++i) {
            users.addBindValue(i);
            users.addBindValue(QStringLiteral("U%1").arg(i, 6, 10, QLatin1Char('0')));
            users.addBindValue(QStringLiteral("用户%1").arg(i));
            users.addBindValue(code);
            users.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
}
