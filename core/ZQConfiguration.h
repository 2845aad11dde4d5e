#pragma once

#include "ZQCustomConfiguration.h"

#include <QByteArray>
#include <QVariant>

// The framework configuration: the file "Tarvo.ini" in the application folder, shared by every
// workstation of a site (it carries the site key that stored passwords are encoded with).
//
//   [General]  ConStr, ConnectMode (1001 = direct), Version (client), UserPort, PatchPort
//   [Engine]   Type (embedded | sqlserver), DataFolder, OdbcDriver, OdbcSessionStatement
//   [Security] SiteKey
//   [Channel]  Tls, CaFile (middle tier: TLS to the application server)
//   [Presence] IntervalSeconds, LapseSeconds (the list of who is signed in)
//   [Release]  PublicKey (the key releases are checked with; read by the release library)
//
// ConStr holds a password (the settings string or the channel string), so it is stored
// encoded with the site key, never in the clear. A ConStr an administrator typed into the file
// in plain text (anything that is not our encoded form) is read as it stands on its line and
// is stored encoded with the next write of the file. ensureSiteKey() makes a new site key for a
// new installation; siteKey() throws ZQException while there is none.
class TARVO_CORE_EXPORT TZQConfiguration : public TZQCustomConfiguration
{
public:
    static constexpr int DirectConnectMode = 1001;

    explicit TZQConfiguration(const QString &fileName);

    QString GetConStr() const;
    void SetConStr(const QString &text);
    // Stores a ConStr kept in the earlier encoded form (StringCodec) in the present one; true
    // when it did.
    bool reencodeConStr();

    int GetConnectMode() const;
    // The client's version: the installed release's when one is installed (the framework tells
    // it with setInstalledVersion()), else [General] Version, else the build's.
    QString GetVersion() const;
    void setInstalledVersion(const QString &version) { m_installedVersion = version; }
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

    // Middle tier: whether the channel and the notice port to the application server use TLS,
    // and the PEM file of the authority the server's certificate must chain to (absolute; empty
    // for the system's store).
    bool channelTls() const;
    QString channelCaFile() const;

    // How often a main window refreshes its row in the account set's list of who is signed in
    // (60 s), and after how long without a refresh a workstation counts as gone (three
    // intervals; never less than one interval and a second).
    int presenceIntervalSeconds() const;
    int presenceLapseSeconds() const;

    void ensureSiteKey();
    QByteArray siteKey() const;

    void SetNodeValue(const QString &name, const QString &value) override;

private:
    // A [General] value: where the program writes it, else where earlier versions did.
    QVariant generalValue(const QString &key, const QVariant &defaultValue) const;
    // The stored ConStr when it is plain text (not encoded); empty otherwise.
    QString plainConStr() const;

    QString m_installedVersion;
};
