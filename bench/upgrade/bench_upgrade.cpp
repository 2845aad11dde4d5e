// What an upgrade costs, next to copying the same files. In one run, on the program's own
// application folder of this build as the release (its real files and sizes):
//   publish   signing the folder into a release store (hashing and copying every file),
//             next to a plain copy of the folder
//   upgrade   ZQUpgrade.exe's work without its window: sign on to the application server on
//             loopback, download and check every file, replace the installation's files;
//             the download and the replacement apart, next to a plain copy of the folder
//   start     the check the program makes at every start when no upgrade was interrupted
// Usage: bench_upgrade [runs, default 5]
#include "BenchFigure.h"
#include "ChannelReleaseSource.h"
#include "ReleaseInstaller.h"
#include "ReleaseStore.h"
#include "ScramVerifier.h"
#include "ServerConfig.h"
#include "ThreadedAppServer.h"
#include "SigningKey.h"
#include "StringCodec.h"
#include "UpgradeRun.h"
#include "VerifyingKey.h"
#include "ZQConfiguration.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using Tarvo::StringCodec;

using namespace Tarvo;

namespace {

const QString Organisation = QStringLiteral("Bench");
const QString Pass = QStringLiteral("bench-pass");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Copies every file under `from` to `to`; the bytes copied.
qint64 copyFolder(const QString &from, const QString &to)
{
    qint64 bytes = 0;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
        bytes += QFileInfo(file).size();
    }
    return bytes;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "bench_upgrade: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarvo.*.info=false\ntarvo.*.warning=false"));
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const QString source = QStringLiteral(APPDIR);

    QTemporaryDir dir;
    const Result<Release::SigningKey> key = Release::SigningKey::generate();
    if (!key)
        return fail(key.error());
    const QString store = dir.filePath(QStringLiteral("releases"));
    const QString config = dir.filePath(QStringLiteral("tarvo-appserver.ini"));
    QDir().mkpath(dir.filePath(QStringLiteral("Data")));
    {
        // Ports free now, three different ones.
        QTcpServer channel, user, patch;
        if (!channel.listen(QHostAddress::LocalHost) || !user.listen(QHostAddress::LocalHost)
            || !patch.listen(QHostAddress::LocalHost))
            return fail(QStringLiteral("no free ports on loopback"));
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/ListenAddress"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Server/ChannelPort"), channel.serverPort());
        ini.setValue(QStringLiteral("Server/UserPort"), user.serverPort());
        ini.setValue(QStringLiteral("Server/PatchPort"), patch.serverPort());
        ini.setValue(QStringLiteral("Security/SiteKey"),
                     QString::fromLatin1(StringCodec::generateSiteKey()));
        ini.setValue(QStringLiteral("Releases/Folder"), QStringLiteral("releases"));
    }
    if (auto set = AppServer::ServerConfig::setOrganisation(
            config, Organisation, Channel::ScramVerifier::make(Pass));
        !set)
        return fail(set.error());

    // Publishing: every run a new version, next to a plain copy.
    std::vector<double> publishMs, copyMs;
    qint64 bytes = 0;
    int files = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto published = Release::ReleaseStore(store).publish(
            source, TVersion(QStringLiteral("1.0.%1.0").arg(run + 2)), *key);
        publishMs.push_back(timer.nsecsElapsed() / 1e6);
        if (!published)
            return fail(published.error());
        bytes = published->manifest.totalSize();
        files = int(published->manifest.files().size());
        timer.restart();
        copyFolder(source, dir.filePath(QStringLiteral("copy-%1").arg(run)));
        copyMs.push_back(timer.nsecsElapsed() / 1e6);
        QDir(dir.filePath(QStringLiteral("copy-%1").arg(run))).removeRecursively();
    }

    AppServer::ServerConfig::Report report;
    ThreadedAppServer server(AppServer::ServerConfig::read(config, &report));
    if (!report.ok())
        return fail(report.errors.join(QLatin1Char(' ')));
    if (!server.error().isEmpty())
        return fail(server.error());
    Channel::ClientSettings client;
    client.host = QStringLiteral("127.0.0.1");
    client.port = server.port();
    client.organisation = Organisation;
    client.pass = Pass;

    // Upgrading an installation of 1.0.0.1 to the newest release, afresh each run.
    std::vector<double> downloadMs, installMs, totalMs;
    for (int run = 0; run < runs; ++run) {
        const QString appFolder = dir.filePath(QStringLiteral("install-%1/tarvo").arg(run));
        copyFolder(source, appFolder);
        {
            // Installed with the publisher's key, as a build with TARVO_RELEASE_PUBLIC_KEY lays
            // it out.
            QFile keyFile(appFolder + QLatin1Char('/') + Release::VerifyingKey::fileName());
            const QByteArray text = Release::VerifyingKey::fromRaw(key->publicKey())->toFileText();
            if (!keyFile.open(QIODevice::WriteOnly) || keyFile.write(text) != text.size())
                return fail(QStringLiteral("cannot write the installation's key"));
        }
        TZQConfiguration configuration(appFolder + QStringLiteral("/Tarvo.ini"));
        Upgrader::ChannelReleaseSource releases(client);
        Release::UpgradeRun upgrade(appFolder, configuration, &releases);
        QElapsedTimer timer;
        qint64 installingAt = 0;
        QString failure;
        bool done = false;
        QObject::connect(&upgrade, &Release::UpgradeRun::installing, &app, [&] {
            installingAt = timer.nsecsElapsed();
        });
        QObject::connect(&upgrade, &Release::UpgradeRun::succeeded, &app, [&] { done = true; });
        QObject::connect(
            &upgrade, &Release::UpgradeRun::failed, &app, [&](const Release::UpgradeError &error) {
                failure = error.message;
                done = true;
            });
        timer.start();
        upgrade.start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 end = timer.nsecsElapsed();
        if (!failure.isEmpty())
            return fail(failure);
        downloadMs.push_back(installingAt / 1e6);
        installMs.push_back((end - installingAt) / 1e6);
        totalMs.push_back(end / 1e6);
        QDir(dir.filePath(QStringLiteral("install-%1").arg(run))).removeRecursively();
    }

    // The program's start when nothing was interrupted.
    std::vector<double> startUs;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto recovered = Release::ReleaseInstaller::recoverAtStart(source);
        startUs.push_back(timer.nsecsElapsed() / 1e3);
        if (!recovered)
            return fail(recovered.error());
    }

    const double megabytes = double(bytes) / (1024.0 * 1024.0);
    const double copy = median(copyMs);
    std::printf(
        "release: %d files, %.1f MB (this build's application folder); medians of %d runs\n",
        files,
        megabytes,
        runs);
    std::printf("plain copy of the folder        %8.1f ms\n", copy);
    std::printf("publish (hash, copy, sign)      %8.1f ms   %.2f x copy\n",
                median(publishMs),
                median(publishMs) / copy);
    std::printf("upgrade over the channel        %8.1f ms   %.2f x copy\n",
                median(totalMs),
                median(totalMs) / copy);
    std::printf("  sign-on, download and check   %8.1f ms   %.0f MB/s\n",
                median(downloadMs),
                megabytes / (median(downloadMs) / 1000.0));
    std::printf("  replace the files (renames)   %8.1f ms\n", median(installMs));
    std::printf("start check, nothing to recover %8.1f us\n", median(startUs));
    reportFigure({"publish the application folder", median(publishMs), "ms", "plain copy of the folder", copy, ""});
    reportFigure({"upgrade over the channel", median(totalMs), "ms", "plain copy of the folder", copy, ""});
    reportFigure({"start check, nothing to recover", median(startUs), "us", "", 0, ""});
    return 0;
}
