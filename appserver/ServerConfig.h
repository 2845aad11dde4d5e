#pragma once

#include "EngineSettings.h"
#include "Result.h"
#include "ScramVerifier.h"
#include "ServerSettings.h"
#include "appserver_global.h"

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace Tarvo::AppServer {

// The application server's configuration: one INI file (docs/appserver.md lists every key).
//
//   [Server]        ListenAddress, ChannelPort (8095), UserPort (8090), PatchPort (8091),
//                   NoticePollMs (1000)
//   [Tls]           Certificate, PrivateKey (PEM; both or neither)
//   [Limits]        MaxFrameBytes, PageBytes, MaxPageRows, MaxQueuedRequests, MaxCursors,
//                   SignOnTimeoutMs, IdleTimeoutMs, StopGraceMs, StatementTimeoutMs,
//                   MaxSessions
//   [Throttle]      FirstDelayMs, MaxDelayMs, LockoutFailures, WindowSeconds, LockoutSeconds
//   [Organisations] an array of Name, Verifier (the SCRAM verifier) and AccountSets (the numbers
//                   of the account sets the organisation may reach); written by set-organ
//   [Engine]        Type, DataFolder, OdbcDriver, OdbcSessionStatement (as in Tarvo.ini)
//   [Master]        Host, User, Password (encoded with the site key; written by set-master),
//                   Database (master)
//   [Security]      SiteKey (the site's, as in Tarvo.ini)
//   [Patch]         NewestVersion (the client version the patch service announces when there
//                   is no release store)
//   [Releases]      Folder (the release store the workstations' upgrader is served from),
//                   PrivateKey (the publisher's key file, read only by the publish command)
//
// Paths are taken relative to the folder of the file.
struct TARVO_APPSERVER_EXPORT ServerConfig
{
    // What reading found wrong: errors keep the server from starting, warnings do not (an
    // unknown key, most likely a misspelt one, is a warning).
    struct Report
    {
        QStringList errors;
        QStringList warnings;
        bool ok() const { return errors.isEmpty(); }
    };

    QString fileName;
    QHostAddress listenAddress = QHostAddress::Any;
    quint16 channelPort = 8095;
    quint16 userPort = 8090;
    // Where the patch service tells workstations the newest client version (ClientReleases.h).
    quint16 patchPort = 8091;
    int noticePollMs = 1000;
    QString tlsCertificate;
    QString tlsKey;
    QHash<QString, Channel::ScramVerifier> organisations;
    // NFKC-normalised organisation name → the numbers (FNumber) of the account sets it may
    // reach; an organisation named nowhere here reaches none.
    QHash<QString, QStringList> organisationAccountSets;
    // Limits, time-outs, throttle, TLS and engine name for the channel; address and port too.
    Channel::ServerSettings channel;
    EngineSettings engine;
    // Absolute; empty when the server offers no releases.
    QString releaseFolder;
    // Absolute; empty when none is configured. Never read by `run`.
    QString releasePrivateKey;

    // Reads `fileName`; whatever is wrong goes to `report`. The configuration is fit to serve
    // only when the report has no errors.
    static ServerConfig read(const QString &fileName, Report *report);
    // tarvo-appserver.ini in the site folder of a program in `appFolder`.
    static QString defaultFileName(const QString &appFolder);

    // Adds the organisation `name` with `verifier`, or replaces its verifier; `accountSets`
    // replaces the numbers of the account sets it may reach (kept as they were when not given;
    // none for a new organisation).
    static Result<> setOrganisation(const QString &fileName,
                                    const QString &name,
                                    const Channel::ScramVerifier &verifier,
                                    const std::optional<QStringList> &accountSets = std::nullopt);
    // The account-set numbers of a comma-separated list, trimmed, without empty ones.
    static QStringList parseAccountSets(const QString &list);
    // Stores the catalogue server's login; the password encoded with the file's site key.
    static Result<> setMaster(const QString &fileName, const Database::ConnectionSettings &master);
};

} // namespace Tarvo::AppServer
