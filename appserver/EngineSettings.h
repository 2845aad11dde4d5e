#pragma once

#include "ConnectionSettings.h"
#include "DatabaseConnection.h"
#include "Result.h"
#include "appserver_global.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Tarvo::Database {
class DatabaseConnection;
}

namespace Tarvo::AppServer {

// The database engine the server serves and its catalogue server: read from the same keys the
// program's Tarvo.ini uses ([Engine], the master login in [General] ConStr, [Security] SiteKey),
// so that a site's settings can be copied over. Immutable once read, so every thread may make
// its connections from it.
struct TARVO_APPSERVER_EXPORT EngineSettings
{
    static inline const QString Embedded = QStringLiteral("embedded");
    static inline const QString SqlServer = QStringLiteral("sqlserver");

    QString type = Embedded;
    QString dataFolder;       // embedded: absolute
    QString odbcDriver;       // sqlserver
    QString sessionStatement; // sqlserver
    // The catalogue server's login. Its database is "master" unless the settings string names
    // another with DataBase (a second catalogue on a shared server, tests).
    Database::ConnectionSettings master;
    // Decodes the catalogue's stored passwords; the site's own key.
    QByteArray siteKey;
    // What each connection of the server may make or hold (from [Limits]).
    Database::DatabaseConnection::Limits limits;

    // A new, unopened connection on this engine, with the limits.
    std::unique_ptr<Database::DatabaseConnection> newConnection() const;
    // A connection opened on the catalogue database.
    Result<std::unique_ptr<Database::DatabaseConnection>> openMaster() const;
};

} // namespace Tarvo::AppServer
