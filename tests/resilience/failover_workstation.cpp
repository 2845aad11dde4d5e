// A workstation for the failover test, as the middle-tier login leaves the program: the framework
// on <workstation-folder> (its Tarvo.ini in a middle-tier connect mode, the channel string in
// ConStr and the notice port in UserPort, both the balancer's), the real "ZQDB.BPL" and
// "ZQCache.BPL" loaded, account set <key> selected, user <number> signed in with the user query
// and the cache package's notice listener started. Then it writes log rows one after another
// through the data-access layer until the file <stop-file> appears, and says on standard output
// what happens:
//
//   READY                 signed in, the cache listener started
//   ACK <n>               row n was written: the server said so
//   FAIL <n> <reason>     row n was not acknowledged (it may or may not have been written)
//   LISTENING / STOPPED   the server took the cache listener / it went away
//   NOTICE <bill-no>      the cache package announced a bill
//
// Rows read "failover <client> <n>" in FLog. Nothing here reconnects: the data-access layer signs
// on again by itself on the call after a drop, and the cache listener comes back with back-off.
//
//   appserver-failover-workstation <workstation-folder> <key> <number> <password> <client>
//       <stop-file>
#include "CacheService.h"
#include "DBAccess.h"
#include "Global.h"
#include "MidTierWorkstation.h"
#include "ShellStatements.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>


namespace {

using MidTierWorkstation::say;

// The program's event loop between a user's actions: where a dropped connection is noticed and
// notices arrive.
void idle(int ms)
{
    QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(until.remainingTime()));
}

} // namespace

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

        // The cache listener, started as the login's afterCache step starts it.
        Global().Load(Global().GetAppPath() + QStringLiteral("ZQCache.BPL"));
        QObject *cache = Global().GetCacheService()->GetObject();
        auto *notifier = qobject_cast<IBillNotifier *>(cache);
        auto *listener = qobject_cast<ICacheListener *>(cache);
        if (!notifier || !listener) {
            say(QStringLiteral("ERROR the cache package has no listener"));
            return 1;
        }
        notifier->SetOnBillNotify([](void *, int, int, const QString &billNo) {
            say(QStringLiteral("NOTICE ") + billNo);
        });
        const TZQChannel channel = access->GetChannel();
        listener->SetClientID(channel.ClientID);
        listener->SetHost(channel.Host);
        listener->SetPort(Global().GetConfiguration().GetUserPort());
        listener->Start();
        say(QStringLiteral("READY"));

        bool listening = false;
        for (qint64 row = 1; !QFile::exists(stopFile); ++row) {
            const QString statement = Tarvo::Sql::logRowStatement(
                user.UserID,
                user.SonID,
                client,
                QStringLiteral("failover %1 %2").arg(client).arg(row));
            const Tarvo::Result<> written = access->ExecuteBatch({statement});
            if (written)
                say(QStringLiteral("ACK %1").arg(row));
            else
                say(QStringLiteral("FAIL %1 %2")
                        .arg(row)
                        .arg(
                            QString(written.error()).replace(QLatin1Char('\n'), QLatin1Char(' '))));
            idle(written ? 50 : 100);
            if (const bool now = cache->property("listening").toBool(); now != listening) {
                listening = now;
                say(listening ? QStringLiteral("LISTENING") : QStringLiteral("STOPPED"));
            }
        }
        listener->Stop();
        access->SetConnected(false);
    } catch (const Tarvo::ZQException &error) {
        say(QStringLiteral("ERROR ") + error.message());
        return 1;
    }
    ZQApplication::Finalize();
    return 0;
}
