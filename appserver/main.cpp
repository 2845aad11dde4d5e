// tarvo-appserver: the application server of the middle tier. See Commands.h for its commands
// and docs/appserver.md for its configuration and operation.
#include "Commands.h"
#include "ConsoleStreams.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // The server's threads wait in Qt's own poll loop, not glib's: glib wakes a thread's loop
    // each time one of its sockets' notifiers is switched on or off, which a session's thread
    // does with every answer it writes (about a third of the server's time per request).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvo-appserver"));
    QTextStream &out = Tarvo::consoleOut();
    QTextStream &err = Tarvo::consoleErr();
    Tarvo::AppServer::Commands commands(out, err, Tarvo::consoleIn());
    const int code = commands.exec(app, QCoreApplication::arguments());
    out.flush();
    err.flush();
    return code;
}
