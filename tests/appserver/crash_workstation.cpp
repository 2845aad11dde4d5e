// A workstation for the server crash test: the framework on <workstation-folder> (its Tarvo.ini
// in a middle-tier connect mode, the channel string in ConStr), the real "ZQDB.BPL" loaded, the
// account set <key> selected and user <number> signed in with the user query, as the middle-tier
// login leaves the program. Then it writes log rows one after another through the data-access
// layer until the file <stop-file> appears, saying on standard output what became of each:
//
//   READY <user-id>       signed in
//   ACK <n>               row n was written: the server said so
//   FAIL <n> <reason>     row n was not acknowledged (it may or may not have been written)
//
// Rows read "crash <client> <n>" in FLog, with FComputer "<client>". The test never reconnects
// it: after a failure it waits a little and goes on with the next row, and the data-access layer
// connects and signs on again by itself when the server is back.
//
//   appserver-crash-workstation <workstation-folder> <key> <number> <password> <client> <stop-file>
#include "DBAccess.h"
#include "Global.h"
#include "MidTierWorkstation.h"
#include "ShellStatements.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>


using MidTierWorkstation::say;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 7)
        return 2;
    const QString folder = arguments.at(1);
    const int key = arguments.at(2).toInt();
    const QString number = arguments.at(3);
    const QString password = arguments.at(4);
    const QString client = arguments.at(5);
    const QString stopFile = arguments.at(6);

    try {
        const Tarvo::Result<TZQUser> signedIn
            = MidTierWorkstation::signIn(folder, key, number, password);
        if (!signedIn) {
            say(QStringLiteral("ERROR ") + signedIn.error());
            return 1;
        }
        const TZQUser user = *signedIn;
        const auto access = Global().GetDBAccess();
        say(QStringLiteral("READY %1").arg(user.UserID));

        for (qint64 row = 1; !QFile::exists(stopFile); ++row) {
            const QString statement
                = Tarvo::Sql::logRowStatement(user.UserID,
                                              user.SonID,
                                              client,
                                              QStringLiteral("crash %1 %2").arg(client).arg(row));
            const Tarvo::Result<> written = access->ExecuteBatch({statement});
            if (written)
                say(QStringLiteral("ACK %1").arg(row));
            else
                say(QStringLiteral("FAIL %1 %2")
                        .arg(row)
                        .arg(
                            QString(written.error()).replace(QLatin1Char('\n'), QLatin1Char(' '))));
            // The program's event loop runs between a user's actions; it is where a dropped
            // connection is noticed.
            QCoreApplication::processEvents();
            QThread::msleep(written ? 50 : 100);
        }
        access->SetConnected(false);
    } catch (const Tarvo::ZQException &error) {
        say(QStringLiteral("ERROR ") + error.message());
        return 1;
    }
    ZQApplication::Finalize();
    return 0;
}
