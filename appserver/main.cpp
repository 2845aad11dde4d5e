// tarvo-appserver: the application server of the middle tier. See Commands.h for its commands
// and docs/appserver.md for its configuration and operation.
#include "Commands.h"
#include "ConsoleStreams.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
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
