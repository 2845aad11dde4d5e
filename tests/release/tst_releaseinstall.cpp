// Installing a release over an application folder: what changes, what never does, and that an
// interruption at any step leaves the old installation whole (or, past the last file, the new).
#include "TestSite.h"

#include "Global.h"
#include "ReleaseInstaller.h"
#include "UpgradeLock.h"
#include "ZQApplication.h"
#include "ZQException.h"

#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

using Tarvo::ZQException;

using namespace Tarvo::Release;
using Kind = UpgradeError::Kind;

Q_DECLARE_METATYPE(Tarvo::Release::UpgradeError::Kind)

namespace {
struct ChildRun
{
    bool killed = false;
    int exitCode = -1;
    QStringList steps;
};

ChildRun runChild(const QString &mode, const TestSite &site, int killAt)
{
    QProcess child;
    child.start(QStringLiteral(INSTALL_CHILD),
                {mode, site.appFolder(), site.storeFolder(), QString::number(killAt)});
    ChildRun run;
    if (!child.waitForFinished(60000))
        return run;
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    static const QRegularExpression stepLine(QStringLiteral("^STEP \\d+ (.*)$"),
                                             QRegularExpression::MultilineOption);
    for (auto it = stepLine.globalMatch(QString::fromUtf8(child.readAllStandardOutput()));
         it.hasNext();)
        run.steps.append(it.next().captured(1));
    return run;
}

bool flipByte(const QString &fileName, qint64 offset)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    const char byte = file.peek(1).at(0);
    return file.write(QByteArray(1, char(byte ^ 0x01))) == 1;
}

bool writeBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}
} // namespace

class tst_ReleaseInstall : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void upgradeReplacesTheProgramFiles();
    void laterUpgradeRemovesDroppedFiles();
    void keyChangesOnlyThroughASignedRelease();
    void refusedReleasesChangeNothing_data();
    void refusedReleasesChangeNothing();
    void unwritableFolderChangesNothing();
    void cancelDuringDownload();
    void failedRenamePutsEverythingBack();
    void failedRollBackIsUndoneAtNextStart();
    void killedAtEveryStep();
    void killedWhileRollingBack();
    void programStartWaitsForRunningUpgrade();

private:
    std::unique_ptr<TestSite> m_site;
};

void tst_ReleaseInstall::init()
{
    m_site = std::make_unique<TestSite>();
    QVERIFY(m_site->isValid());
}

void tst_ReleaseInstall::cleanup()
{
    ReleaseInstaller::setStepHook({});
    QFile::setPermissions(m_site->appFolder() + QStringLiteral("/translations"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_site.reset();
}

void tst_ReleaseInstall::upgradeReplacesTheProgramFiles()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.1"));

    Tarvo::Release::ReleaseStore store(m_site->storeFolder());
    TZQConfiguration configuration(m_site->configurationFile());
    UpgradeRun run(m_site->appFolder(), configuration, &store);
    QSignalSpy found(&run, &UpgradeRun::releaseFound);
    QSignalSpy files(&run, &UpgradeRun::fileStarted);
    QSignalSpy progress(&run, &UpgradeRun::progressed);
    QSignalSpy succeeded(&run, &UpgradeRun::succeeded);
    QSignalSpy failed(&run, &UpgradeRun::failed);
    run.start();
    QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 60000));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(succeeded.count(), 1);
    QCOMPARE(succeeded.first().first().toString(), QStringLiteral("1.0.0.2"));
    QCOMPARE(found.count(), 1);
    QCOMPARE(found.first(), (QVariantList{QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.2")}));
    // The program's files and the publisher's key, which every release carries.
    QCOMPARE(files.count(), TestSite::programFiles102().size() + 1);
    // The 600 KiB package came in three chunks; the bar ends full.
    QVERIFY(progress.count() >= 3 + TestSite::programFiles102().size());
    QCOMPARE(progress.last().at(0), progress.last().at(1));

    QCOMPARE(snapshot(m_site->appFolder()),
             m_site->expectedInstallation(TestSite::programFiles102(), QStringLiteral("1.0.0.2")));
    QCOMPARE(configuration.GetVersion(), QStringLiteral("1.0.0.2"));
    QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.2"));
    QVERIFY(!QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade")));
    QVERIFY(!QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade.lock")));

    // The program reads the installed version at its start.
    ZQApplication::Initialize(m_site->appFolder());
    QCOMPARE(Global().GetConfiguration().GetVersion(), QStringLiteral("1.0.0.2"));
    ZQApplication::Finalize();
}

void tst_ReleaseInstall::laterUpgradeRemovesDroppedFiles()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    QCOMPARE(m_site->upgrade(), std::nullopt);
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.3"), TestSite::programFiles103()));
    QCOMPARE(m_site->upgrade(), std::nullopt);
    QCOMPARE(snapshot(m_site->appFolder()),
             m_site->expectedInstallation(TestSite::programFiles103(), QStringLiteral("1.0.0.3")));
    QVERIFY(!QFileInfo::exists(m_site->appFolder() + QStringLiteral("/ZQDB.BPL")));
    QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.3"));
}

void tst_ReleaseInstall::keyChangesOnlyThroughASignedRelease()
{
    const QString keyFile = m_site->appFolder() + QStringLiteral("/ReleaseKey.pub");
    const auto installedKey = [&] {
        QFile file(keyFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // 1.0.0.2 carries the publisher's next key, signed with the key the installation holds.
    const SigningKey next = *SigningKey::generate();
    FileSet files = TestSite::programFiles102();
    files.insert(QStringLiteral("ReleaseKey.pub"), {TestSite::keyFileText(next)});
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), files, ReleaseStore::KeyChange::Allow));
    QCOMPARE(m_site->upgrade(), std::nullopt);
    QCOMPARE(installedKey(), TestSite::keyFileText(next));

    // From then on the old key signs nothing the installation takes; the new one does.
    files = TestSite::programFiles103();
    files.insert(QStringLiteral("ReleaseKey.pub"), {TestSite::keyFileText(next)});
    QVERIFY(m_site->publishUnchecked(QStringLiteral("1.0.0.3"), files, &m_site->key()));
    const FileSet before = snapshot(m_site->appFolder());
    const std::optional<UpgradeError> refused = m_site->upgrade();
    QVERIFY(refused);
    QCOMPARE(refused->kind, Kind::SignatureInvalid);
    QCOMPARE(snapshot(m_site->appFolder()), before);

    QVERIFY(QDir(m_site->storeFolder() + QStringLiteral("/1.0.0.3")).removeRecursively());
    QVERIFY(m_site->publishUnchecked(QStringLiteral("1.0.0.3"), files, &next));
    QCOMPARE(m_site->upgrade(), std::nullopt);
    QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.3"));
    QCOMPARE(installedKey(), TestSite::keyFileText(next));
}

void tst_ReleaseInstall::refusedReleasesChangeNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("one byte altered on the server")
        << QStringLiteral("altered") << Kind::FileAltered;
    QTest::newRow("a file cut short on the server")
        << QStringLiteral("truncated") << Kind::FileAltered;
    QTest::newRow("unsigned") << QStringLiteral("unsigned") << Kind::Unsigned;
    QTest::newRow("signed with another key")
        << QStringLiteral("other key") << Kind::SignatureInvalid;
    QTest::newRow("manifest altered after signing")
        << QStringLiteral("manifest") << Kind::SignatureInvalid;
    QTest::newRow("older than the installation") << QStringLiteral("older") << Kind::NotNewer;
    QTest::newRow("the installed version") << QStringLiteral("same") << Kind::AlreadyCurrent;
    QTest::newRow("nothing published") << QStringLiteral("none") << Kind::NoRelease;
    QTest::newRow("no public key installed") << QStringLiteral("no key") << Kind::NotConfigured;
    QTest::newRow("the installation's key file is no key")
        << QStringLiteral("junk key") << Kind::NotConfigured;
    QTest::newRow("a release without the key file")
        << QStringLiteral("keyless release") << Kind::ManifestInvalid;
    QTest::newRow("a release whose key file is no key")
        << QStringLiteral("junk key release") << Kind::ManifestInvalid;
    QTest::newRow("work folder cannot be made") << QStringLiteral("blocked") << Kind::NotWritable;
    QTest::newRow("larger than the free disk") << QStringLiteral("huge") << Kind::DiskFull;
    QTest::newRow("another upgrade running") << QStringLiteral("busy") << Kind::Busy;
}

void tst_ReleaseInstall::refusedReleasesChangeNothing()
{
    QFETCH(QString, fault);
    QFETCH(Kind, kind);
    const QString release = m_site->storeFolder() + QStringLiteral("/1.0.0.2");
    if (fault != QLatin1String("none"))
        QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    std::unique_ptr<UpgradeLock> lock;

    if (fault == QLatin1String("altered")) {
        QVERIFY(flipByte(release + QStringLiteral("/files/ZQDB.BPL"),
                         400 * 1024)); // in the second chunk
    } else if (fault == QLatin1String("truncated")) {
        QVERIFY(QFile::resize(release + QStringLiteral("/files/ZQDB.BPL"), 300 * 1024));
    } else if (fault == QLatin1String("unsigned")) {
        QVERIFY(QFile::remove(release + QStringLiteral("/Release.sig")));
    } else if (fault == QLatin1String("other key")) {
        const QByteArray manifest = ReleaseStore(m_site->storeFolder())
                                        .release(TVersion(QStringLiteral("1.0.0.2")))
                                        ->manifest;
        const SignedManifest forged{manifest, *SigningKey::generate()->sign(manifest)};
        QVERIFY(writeBytes(release + QStringLiteral("/Release.sig"), forged.signatureFileText()));
    } else if (fault == QLatin1String("manifest")) {
        QFile manifest(release + QStringLiteral("/Release.manifest"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QByteArray bytes = manifest.readAll();
        manifest.close();
        // Point the hash of the package at the altered copy an attacker would serve.
        const qsizetype at = bytes.indexOf("\"sha256\": \"") + 11;
        bytes[at] = bytes.at(at) == 'a' ? 'b' : 'a';
        QVERIFY(writeBytes(manifest.fileName(), bytes));
    } else if (fault == QLatin1String("older") || fault == QLatin1String("same")) {
        // The installation's own record of its version.
        QVERIFY(writeBytes(m_site->appFolder() + QStringLiteral("/Release.version"),
                           fault == QLatin1String("older") ? "1.0.0.3\n" : "1.0.0.2\n"));
    } else if (fault == QLatin1String("no key")) {
        QVERIFY(QFile::remove(m_site->appFolder() + QStringLiteral("/ReleaseKey.pub")));
    } else if (fault == QLatin1String("junk key")) {
        QVERIFY(writeBytes(m_site->appFolder() + QStringLiteral("/ReleaseKey.pub"), "not a key\n"));
    } else if (fault == QLatin1String("keyless release")
               || fault == QLatin1String("junk key release")) {
        // Signed with the site's key, as a publisher's mistake would be.
        FileSet files = TestSite::programFiles102();
        if (fault == QLatin1String("junk key release"))
            files.insert(QStringLiteral("ReleaseKey.pub"), {"not a key\n"});
        QVERIFY(m_site->publishUnchecked(QStringLiteral("1.0.0.3"), files));
    } else if (fault == QLatin1String("blocked")) {
        QVERIFY(writeBytes(m_site->appFolder() + QStringLiteral(".upgrade"), "in the way"));
    } else if (fault == QLatin1String("huge")) {
        // A properly signed release whose files would not fit on any test machine's disk.
        const QByteArray key = TestSite::keyFileText(m_site->key());
        const ReleaseManifest huge(
            TVersion(QStringLiteral("1.0.0.3")),
            {{QStringLiteral("Huge.BPL"), qint64(1) << 52, QByteArray(32, 'h'), false},
             {QStringLiteral("ReleaseKey.pub"),
              key.size(),
              QCryptographicHash::hash(key, QCryptographicHash::Sha256),
              false}});
        QVERIFY(QDir().mkpath(m_site->storeFolder() + QStringLiteral("/1.0.0.3")));
        const SignedManifest signedHuge{huge.toJson(), *m_site->key().sign(huge.toJson())};
        QVERIFY(writeBytes(m_site->storeFolder() + QStringLiteral("/1.0.0.3/Release.manifest"),
                           signedHuge.manifest));
        QVERIFY(writeBytes(m_site->storeFolder() + QStringLiteral("/1.0.0.3/Release.sig"),
                           signedHuge.signatureFileText()));
    } else if (fault == QLatin1String("busy")) {
        lock = *UpgradeLock::acquire(UpgradeLayout(m_site->appFolder()));
    }
    const QString versionBefore = m_site->reportedVersion();
    const FileSet before = snapshot(m_site->appFolder());

    const std::optional<UpgradeError> error = m_site->upgrade();
    QVERIFY(error.has_value());
    QCOMPARE(error->kind, kind);
    QVERIFY(!error->message.isEmpty());
    QCOMPARE(snapshot(m_site->appFolder()), before);
    QCOMPARE(m_site->reportedVersion(), versionBefore);
    if (fault == QLatin1String("blocked"))
        QVERIFY(QFileInfo(m_site->appFolder() + QStringLiteral(".upgrade")).isFile());
    else
        QVERIFY(!QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade")));
}

void tst_ReleaseInstall::unwritableFolderChangesNothing()
{
    if (::geteuid() == 0)
        QSKIP("root may write into any folder; the case of a blocked work folder covers this path");
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    QVERIFY(QFile::setPermissions(m_site->appFolder() + QStringLiteral("/translations"),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const FileSet before = snapshot(m_site->appFolder());
    const std::optional<UpgradeError> error = m_site->upgrade();
    QVERIFY(error.has_value());
    QCOMPARE(error->kind, Kind::NotWritable);
    QVERIFY(error->message.contains(QStringLiteral("translations")));
    QCOMPARE(snapshot(m_site->appFolder()), before);
}

void tst_ReleaseInstall::cancelDuringDownload()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    const FileSet before = snapshot(m_site->appFolder());
    const std::optional<UpgradeError> error = m_site->upgrade(nullptr, [](UpgradeRun &run) {
        QObject::connect(&run, &UpgradeRun::progressed, &run, [&run](qint64 done, qint64 total) {
            if (done > 0 && done < total)
                run.cancel();
        });
    });
    QVERIFY(error.has_value());
    QCOMPARE(error->kind, Kind::Cancelled);
    QCOMPARE(snapshot(m_site->appFolder()), before);
    QVERIFY(!QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade")));
}

void tst_ReleaseInstall::failedRenamePutsEverythingBack()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    const FileSet before = snapshot(m_site->appFolder());
    // Something takes the package's place between moving the old one out and the new one in.
    const QString package = m_site->appFolder() + QStringLiteral("/ZQDB.BPL");
    ReleaseInstaller::setStepHook([&](const QString &step) {
        if (step == QLatin1String("place ZQDB.BPL"))
            writeBytes(package, "in the way");
    });
    const std::optional<UpgradeError> error = m_site->upgrade();
    QVERIFY(error.has_value());
    QCOMPARE(error->kind, Kind::InstallFailed);
    QVERIFY(error->message.contains(QStringLiteral("ZQDB.BPL")));
    QCOMPARE(snapshot(m_site->appFolder()), before);
    QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.1"));
    QVERIFY(!QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade")));
}

// Replacing fails, and putting the old file back fails too: the upgrade says so (it does not
// claim the installation is unchanged), keeps its journal, and the program's next start puts the
// old files back once the obstacle is gone.
void tst_ReleaseInstall::failedRollBackIsUndoneAtNextStart()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    const FileSet before = snapshot(m_site->appFolder());
    const QString package = m_site->appFolder() + QStringLiteral("/ZQDB.BPL");
    ReleaseInstaller::setStepHook([&](const QString &step) {
        if (step == QLatin1String("place ZQDB.BPL")) {
            writeBytes(package, "in the way");
        } else if (step == QLatin1String("restore ZQDB.BPL")) {
            // A folder that cannot simply be deleted now stands where the old file goes back.
            QFile::remove(package);
            QDir().mkpath(package);
            writeBytes(package + QStringLiteral("/inside"), "x");
        }
    });
    const std::optional<UpgradeError> error = m_site->upgrade();
    ReleaseInstaller::setStepHook({});
    QVERIFY(error.has_value());
    QCOMPARE(error->kind, Kind::Unfinished);
    QVERIFY2(error->message.contains(QStringLiteral("再启动本系统")), qPrintable(error->message));
    QVERIFY(QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade/journal.json")));

    // While the obstacle stands the program refuses to start on the half-done folder.
    const auto refused = ReleaseInstaller::recoverAtStart(m_site->appFolder());
    QVERIFY(!refused);
    QVERIFY2(refused.error().contains(QStringLiteral("上次升级没有完成")),
             qPrintable(refused.error()));

    QVERIFY(QDir(package).removeRecursively());
    const auto recovered = ReleaseInstaller::recoverAtStart(m_site->appFolder());
    QVERIFY2(recovered, qPrintable(Tarvo::errorOf(recovered)));
    QCOMPARE(*recovered, ReleaseInstaller::Recovery::RolledBack);
    QCOMPARE(snapshot(m_site->appFolder()), before);
    QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.1"));
    QVERIFY(!QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade")));
}

// The upgrade is killed before each of its steps in turn; the next start of the program (its
// start check) must find the old installation whole when the kill came before the commit, and
// the new one whole after it.
void tst_ReleaseInstall::killedAtEveryStep()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    const ChildRun listing = runChild(QStringLiteral("upgrade"), *m_site, -1);
    QCOMPARE(listing.exitCode, 0);
    const qsizetype commit = listing.steps.indexOf(QStringLiteral("commit"));
    QVERIFY2(commit > 0 && listing.steps.contains(QStringLiteral("place Release.manifest"))
                 && listing.steps.contains(QStringLiteral("backup ZQDB.BPL"))
                 && listing.steps.last() == QLatin1String("cleanup"),
             qPrintable(listing.steps.join(QLatin1Char(','))));

    for (int killAt = 0; killAt < listing.steps.size(); ++killAt) {
        const QByteArray where
            = QByteArray::number(killAt) + " (" + listing.steps.at(killAt).toUtf8() + ")";
        m_site = std::make_unique<TestSite>();
        QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
        const FileSet old = snapshot(m_site->appFolder());

        const ChildRun killed = runChild(QStringLiteral("upgrade"), *m_site, killAt);
        QVERIFY2(killed.killed, where.constData());
        QVERIFY2(QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade")),
                 where.constData());

        const auto recovered = ReleaseInstaller::recoverAtStart(m_site->appFolder());
        QVERIFY2(recovered, qPrintable(Tarvo::errorOf(recovered)));
        if (killAt <= commit) {
            QVERIFY2(snapshot(m_site->appFolder()) == old, where.constData());
            QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.1"));
        } else {
            QVERIFY2(snapshot(m_site->appFolder())
                         == m_site->expectedInstallation(TestSite::programFiles102(),
                                                         QStringLiteral("1.0.0.2")),
                     where.constData());
            QCOMPARE(*recovered, ReleaseInstaller::Recovery::Completed);
            QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.2"));
        }
        QVERIFY2(!QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade")),
                 where.constData());

        // And an upgrade after it works as if nothing had happened.
        if (killAt <= commit) {
            QCOMPARE(m_site->upgrade(), std::nullopt);
            QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.2"));
        }
    }
}

// The roll-back itself is killed at each of its steps: the start after that one still puts the
// old installation back whole.
void tst_ReleaseInstall::killedWhileRollingBack()
{
    const auto killedLate = [this] {
        m_site = std::make_unique<TestSite>();
        if (!m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()))
            return QStringList();
        const QStringList steps = runChild(QStringLiteral("upgrade"), *m_site, -1).steps;
        m_site = std::make_unique<TestSite>();
        m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102());
        // Killed just before the commit: every file is new, the journal says "replacing".
        runChild(QStringLiteral("upgrade"), *m_site, int(steps.indexOf(QStringLiteral("commit"))));
        return steps;
    };
    QVERIFY(!killedLate().isEmpty());
    const ChildRun listing = runChild(QStringLiteral("recover"), *m_site, -1);
    QCOMPARE(listing.exitCode, 0);
    const QStringList restores
        = listing.steps.filter(QRegularExpression(QStringLiteral("^restore ")));
    QVERIFY(restores.size() >= 8);

    for (int killAt = 0; killAt < listing.steps.size(); ++killAt) {
        QVERIFY(!killedLate().isEmpty());
        const FileSet old = m_site->expectedInstallation(TestSite::programFiles101());
        QVERIFY(runChild(QStringLiteral("recover"), *m_site, killAt).killed);
        const auto recovered = ReleaseInstaller::recoverAtStart(m_site->appFolder());
        QVERIFY2(recovered, qPrintable(Tarvo::errorOf(recovered)));
        QVERIFY2(snapshot(m_site->appFolder()) == old, qPrintable(listing.steps.at(killAt)));
        QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.1"));
    }
}

void tst_ReleaseInstall::programStartWaitsForRunningUpgrade()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    const QStringList steps = runChild(QStringLiteral("upgrade"), *m_site, -1).steps;
    m_site = std::make_unique<TestSite>();
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    QVERIFY(runChild(QStringLiteral("upgrade"),
                     *m_site,
                     int(steps.indexOf(QStringLiteral("place Tarvo"))))
                .killed);

    {
        // While an upgrader holds the lock, the program does not start on the half-done folder.
        const auto lock = UpgradeLock::acquire(UpgradeLayout(m_site->appFolder()));
        QVERIFY(lock);
        const auto refused = ReleaseInstaller::recoverAtStart(m_site->appFolder());
        QVERIFY(!refused);
        QVERIFY(refused.error().contains(QStringLiteral("正在升级")));
        QVERIFY_THROWS_EXCEPTION(ZQException, ZQApplication::Initialize(m_site->appFolder()));
    }
    // Once it is gone, the program's own start puts the old files back and reports the old version.
    ZQApplication::Initialize(m_site->appFolder());
    QCOMPARE(Global().GetConfiguration().GetVersion(), QStringLiteral("1.0.0.1"));
    ZQApplication::Finalize();
    // Initialize gave the site its key; apart from that the folder is the old one.
    FileSet now = snapshot(m_site->appFolder());
    FileSet old = m_site->expectedInstallation(TestSite::programFiles101());
    now.remove(QStringLiteral("Tarvo.ini"));
    old.remove(QStringLiteral("Tarvo.ini"));
    QCOMPARE(now, old);
    // A folder with nothing interrupted costs the start nothing and tells nothing.
    QCOMPARE(ReleaseInstaller::recoverAtStart(m_site->appFolder()).value(),
             ReleaseInstaller::Recovery::Nothing);
}

QTEST_GUILESS_MAIN(tst_ReleaseInstall)
#include "tst_releaseinstall.moc"
