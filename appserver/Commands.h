#pragma once

#include "appserver_global.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;
class QTextStream;

namespace Tarvo::Database {
struct CatalogueEntry;
class DatabaseConnection;
} // namespace Tarvo::Database

namespace Tarvo::AppServer {

// The command line of tarvo-appserver:
//   run                     serves until SIGTERM or SIGINT, then stops cleanly
//   set-organ NAME          sets or changes an organisation's pass (read from standard input)
//   set-master              sets the catalogue server's login (its password from standard input)
//   notify                  stores a bill notice for a user of an account set
//   check                   says what is wrong in the configuration, and tries the catalogue
//   status                  prints the live sessions of the server running with the configuration
//   publish FOLDER          signs the program's files in FOLDER as release --version with the
//                           publisher's private key and puts it into the release store
//                           (--change-key: the folder's ReleaseKey.pub is a new key)
// each with --config FILE (default: tarvo-appserver.ini in the site folder).
// Messages for the administrator go to `out` and `err`; returns the exit code.
class TARVO_APPSERVER_EXPORT Commands final
{
public:
    Commands(QTextStream &out, QTextStream &err, QTextStream &in);

    int exec(QCoreApplication &app, const QStringList &arguments);

private:
    int run(const QString &configFile);
    int serve(const QString &configFile);
    // Warns when the login of `entry` is a sysadmin or can open another account set's database.
    void warnAboutReach(const Database::CatalogueEntry &entry,
                        Database::DatabaseConnection &database,
                        const QList<Database::CatalogueEntry> &entries);
    int setOrgan(const QString &configFile,
                 const QString &name,
                 const std::optional<QStringList> &accountSets);
    int setMaster(const QString &configFile, const QString &host, const QString &user,
                  const QString &database);
    int notify(const QString &configFile, int accountSet, const QString &user, int billType,
               int interId, const QString &billNo);
    int check(const QString &configFile);
    int status(const QString &configFile);
    int publish(const QString &configFile,
                const QString &folder,
                const QString &version,
                const QString &privateKey,
                bool changeKey);
    // A secret from standard input: one line, asked for twice without echo on a terminal.
    std::optional<QString> readSecret(const QString &prompt);

    QTextStream &m_out;
    QTextStream &m_err;
    QTextStream &m_in;
};

} // namespace Tarvo::AppServer
