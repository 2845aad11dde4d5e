#pragma once

#include "core_global.h"

#include <QString>

namespace Tarvo::Database {

// Where and as whom a connection logs in: one database on one server. The one codec of the
// direct mode's texts: the settings string (read and written), and the OLE DB text that the
// login window and the settings dialog expose. Connections are always opened from the value,
// never from text, so a password reaches the driver exactly as it was typed.
struct TARVO_CORE_EXPORT ConnectionSettings
{
    QString host;
    QString user;
    QString password;
    QString database;
    bool isWinNT = false;

    // The catalogue server's login of a new installation: "sa" without a password on the
    // local server's master database.
    static ConnectionSettings defaults();
    // The settings string stored when none is stored yet: the defaults, in the catalogue
    // loader's order ("DataBase=master;PassWord=;Host=(local);User=sa").
    static QString defaultSettingsString();

    // Applies the settings string `text` on top of `base`: ";"-separated pieces, each key=value
    // with the keys User, PassWord, Host, IsWinNT and DataBase. Nothing is escaped: a value ends
    // at the next "=" or ";". A key the text lacks keeps its value in `base`, a key given twice
    // ends with its last value; unknown keys, pieces without "=" and an IsWinNT value that is
    // no Boolean are ignored.
    static ConnectionSettings fromSettingsString(const QString &text, ConnectionSettings base);
    static ConnectionSettings fromSettingsString(const QString &text);

    // "User=…;PassWord=…;Host=…;IsWinNT=False;DataBase=…": one account set's login, handed to
    // the data-access layer. Every writer of ours writes IsWinNT=False.
    QString toSettingsString() const;
    // "User=…;PassWord=…;Host=…;IsWinNT=False": the catalogue server's login as the settings
    // dialog stores it, without a database.
    QString toServerSettingsString() const;

    // The login on the same server's master database exactly as toMasterOleDbString() describes
    // it: a password of blanks only counts as none, and IsWinNT does not take part.
    ConnectionSettings master() const;

    // The OLE DB connection string to the server's master database: with
    // "Password=…;Persist Security Info=True" when the password, trimmed, is not empty (the
    // password itself copied exactly), without a password part and with
    // "Persist Security Info=False" otherwise.
    QString toMasterOleDbString() const;

    // For logs and messages: never holds the password.
    QString describe() const;

    bool operator==(const ConnectionSettings &) const = default;
};

} // namespace Tarvo::Database
