// A process the install tests kill at a chosen step: it upgrades an application folder from a
// release store, or from the application server its configuration names as ZQUpgrade.exe does
// ("configured"; the store argument is then unused), or recovers it as the program's start
// does; and at step <kill-at> of the installer — its number, or its name such as
// "place ZQDB.BPL" — it kills itself with SIGKILL: no clean-up, no destructors, as a power cut
// or a killed process would leave it. With <kill-at> -1 it runs through and prints every step.
//
//   release-install-child upgrade|configured|recover <app-folder> <store-folder> <kill-at>
#include "ReleaseInstaller.h"
#include "ReleaseStore.h"
#include "SiteFolder.h"
#include "UpgradeRun.h"
#include "UpgraderProgram.h"
#include "ZQConfiguration.h"

#include <QCoreApplication>
#include <QDir>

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
    bool numbered = false;
    const int killAt = arguments.at(4).toInt(&numbered);
    const QString killAtName = numbered ? QString() : arguments.at(4);

    int step = 0;
    ReleaseInstaller::setStepHook([&](const QString &name) {
        std::printf("STEP %d %s\n", step, name.toUtf8().constData());
        std::fflush(stdout);
        if ((numbered && step == killAt) || name == killAtName)
            std::raise(SIGKILL);
        ++step;
    });

    if (mode == QLatin1String("recover")) {
        const auto recovered = ReleaseInstaller::recoverAtStart(appFolder);
        std::printf("%s\n", recovered ? "RECOVERED" : recovered.error().toUtf8().constData());
        return recovered ? 0 : 1;
    }

    TZQConfiguration configuration(QDir(Tarvo::SiteFolder::locate(appFolder))
                                       .filePath(Tarvo::SiteFolder::configurationFileName()));
    std::unique_ptr<ReleaseSource> source;
    if (mode == QLatin1String("configured")) {
        auto configured = Tarvo::Upgrader::UpgraderProgram::channelSource(configuration);
        if (!configured) {
            std::printf("FAILED %s\n", configured.error().message.toUtf8().constData());
            return 1;
        }
        source = *std::move(configured);
    } else {
        source = std::make_unique<ReleaseStore>(arguments.at(3));
    }
    UpgradeRun run(appFolder, configuration, source.get());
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
