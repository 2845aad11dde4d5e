// A process the install tests kill at a chosen step: it upgrades an application folder from a
// release store (or recovers it, as the program's start does), and at step number <kill-at> of
// the installer it kills itself with SIGKILL — no clean-up, no destructors, as a power cut or a
// killed process would leave it. With <kill-at> -1 it runs through and prints every step.
//
//   release-install-child upgrade|recover <app-folder> <store-folder> <kill-at>
#include "ReleaseInstaller.h"
#include "ReleaseStore.h"
#include "UpgradeRun.h"
#include "ZQConfiguration.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using namespace Tarvo::Release;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        return 2;
    const QString mode = arguments.at(1);
    const QString appFolder = arguments.at(2);
    const int killAt = arguments.at(4).toInt();

    int step = 0;
    ReleaseInstaller::setStepHook([&](const QString &name) {
        std::printf("STEP %d %s\n", step, name.toUtf8().constData());
        std::fflush(stdout);
        if (step++ == killAt)
            std::raise(SIGKILL);
    });

    if (mode == QLatin1String("recover")) {
        const auto recovered = ReleaseInstaller::recoverAtStart(appFolder);
        std::printf("%s\n", recovered ? "RECOVERED" : recovered.error().toUtf8().constData());
        return recovered ? 0 : 1;
    }

    ReleaseStore store(arguments.at(3));
    TZQConfiguration configuration(appFolder + QStringLiteral("/Tarvo.ini"));
    UpgradeRun run(appFolder, configuration, &store);
    int result = 3;
    QObject::connect(&run, &UpgradeRun::succeeded, &app, [&] {
        result = 0;
        app.quit();
    });
    QObject::connect(&run, &UpgradeRun::failed, &app, [&](const UpgradeError &error) {
        std::printf("FAILED %s\n", error.message.toUtf8().constData());
        result = 1;
        app.quit();
    });
    run.start();
    app.exec();
    return result;
}
