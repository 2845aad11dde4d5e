#pragma once

#include "ZQCustomConfiguration.h"

#include <QByteArray>

// The framework configuration: the file "Tarvo.ini" in the application folder, shared by every
// workstation of a site (it carries the site key that stored passwords are encoded with).
//
//   [General]  ConStr, ConnectMode (1001 = direct), Version (client), UserPort, PatchPort
//   [Engine]   Type (embedded | sqlserver), DataFolder, OdbcDriver, OdbcSessionStatement
//   [Security] SiteKey
//
// ConStr holds a password (the settings string or the channel string), so it is stored
// encoded with the site key, never in the clear. ensureSiteKey() makes a new site key for a new
// installation; siteKey() throws ZQException while there is none.
class TARVO_CORE_EXPORT TZQConfiguration : public TZQCustomConfiguration
{
public:
    static constexpr int DirectConnectMode = 1001;

    explicit TZQConfiguration(const QString &fileName);

    QString GetConStr() const;
    void SetConStr(const QString &text);

    int GetConnectMode() const;
    QString GetVersion() const;
    int GetUserPort() const;
    int GetPatchPort() const;

    // Engine of the direct connections: "embedded" (SQLite files) or "sqlserver" (ODBC).
    QString engineType() const;
    // Folder of the embedded engine's database files, absolute.
    QString dataFolder() const;
    // ODBC driver name for the sqlserver engine.
    QString odbcDriver() const;
    // The statement every sqlserver connection starts with.
    QString odbcSessionStatement() const;

    void ensureSiteKey();
    QByteArray siteKey() const;
};
