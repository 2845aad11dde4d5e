#pragma once

#include "core_global.h"

#include <QString>

namespace Tarvo::Database {

// Where and as whom a connection logs in: one database on one server.
struct TARVO_CORE_EXPORT ConnectionSettings
{
    QString host;
    QString user;
    QString password;
    QString database;
    bool isWinNT = false;

    // The settings string: ";"-separated pieces, each key=value with the keys User, PassWord,
    // Host, IsWinNT and DataBase. Nothing is escaped; a value ends at the next "=" or ";".
    // Unknown keys are ignored; a missing DataBase stays empty.
    static ConnectionSettings fromSettingsString(const QString &text);

    // The OLE DB connection string to a server, as the login window builds it:
    // "Provider=SQLOLEDB.1;Password=…;Persist Security Info=True;User ID=…;Initial Catalog=…;
    // Data Source=…". Keys without regard to letter case; a value runs to the next ";".
    static ConnectionSettings fromOleDbString(const QString &text);

    // The OLE DB connection string to `host`'s master database as the login window and the
    // settings dialog build it: with "Password=…;Persist Security Info=True" when `password`,
    // trimmed, is not empty (the password itself copied exactly), without a password part
    // and with "Persist Security Info=False" otherwise.
    static QString masterConnectionString(const QString &user, const QString &password,
                                          const QString &host);

    // For logs and messages: never holds the password.
    QString describe() const;
};

} // namespace Tarvo::Database
