// The upgrade against whoever may write what the installation does not own: the site's shared
// Tarvo.ini (every workstation of the site may), and the work folder beside the application
// folder where the release is staged. A workstation installed at a version, with the
// publisher's key beside the program as cmake --install lays it out, upgrades from a release
// store; every attack must leave its files as they were.
#include "ReleaseFixture.h"

#include "ReleaseInstaller.h"
#include "UpgradeError.h"
#include "UpgradeLayout.h"
#include "UpgradeRun.h"
#include "ZQConfiguration.h"

#include <optional>

using namespace Tarvo::Release;
using Kind = UpgradeError::Kind;

class tst_UpgradeTrust : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void versionLoweredInSiteFile();
    void keySwappedInSiteFile();
    void stagedFileReplaced_data();
    void stagedFileReplaced();

private:
    QString appFolder() const { return m_root->filePath(QStringLiteral("tarvo")); }
    QString storeFolder() const { return m_root->filePath(QStringLiteral("store")); }
    // The installation: the program at `version` as cmake --install leaves it, and the site's
    // Tarvo.ini with `siteIni` (as sites carry it today, with the publisher's key in it).
    bool install(const QString &version, const QByteArray &siteIni);
    static FileSet programFiles(const QString &version);
    bool publish(const QString &version, const SigningKey &key);
    std::optional<UpgradeError> upgrade();

    std::unique_ptr<QTemporaryDir> m_root;
    SigningKey m_publisher;
};

void tst_UpgradeTrust::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_publisher = *SigningKey::generate();
}

void tst_UpgradeTrust::cleanup()
{
    ReleaseInstaller::setStepHook({});
    m_root.reset();
}

FileSet tst_UpgradeTrust::programFiles(const QString &version)
{
    return {
        {QStringLiteral("Tarvo"), {"program " + version.toLatin1(), true}},
        {QStringLiteral("ZQDB.BPL"), {"database package " + version.toLatin1()}},
    };
}

bool tst_UpgradeTrust::install(const QString &version, const QByteArray &siteIni)
{
    return writeTestFiles(appFolder(), programFiles(version))
           && writeTestFiles(
               appFolder(),
               {{QStringLiteral("ReleaseKey.pub"), {m_publisher.publicKey().toBase64() + '\n'}},
                {QStringLiteral("Release.version"), {version.toLatin1() + '\n'}},
                {QStringLiteral("Tarvo.ini"), {siteIni}}});
}

bool tst_UpgradeTrust::publish(const QString &version, const SigningKey &key)
{
    const QString build = m_root->filePath(QStringLiteral("build-") + version);
    return writeTestFiles(build, programFiles(version))
           && writeTestFiles(
               build, {{QStringLiteral("ReleaseKey.pub"), {key.publicKey().toBase64() + '\n'}}})
           && ReleaseStore(storeFolder()).publish(build, TVersion(version), key).has_value();
}

std::optional<UpgradeError> tst_UpgradeTrust::upgrade()
{
    ReleaseStore store(storeFolder());
    TZQConfiguration configuration(appFolder() + QStringLiteral("/Tarvo.ini"));
    UpgradeRun run(appFolder(), configuration, &store);
    std::optional<UpgradeError> error;
    connect(&run, &UpgradeRun::failed, &run, [&](const UpgradeError &e) { error = e; });
    run.start();
    if (!QTest::qWaitFor([&] { return run.isFinished(); }, 60000))
        return UpgradeError{Kind::Cancelled, QStringLiteral("the upgrade did not end")};
    return error;
}

// The site file says 1.0.0.1; the installation is 1.0.0.3. The server offers 1.0.0.2, properly
// signed by the publisher: an old release with a hole that 1.0.0.3 mended.
void tst_UpgradeTrust::versionLoweredInSiteFile()
{
    QVERIFY(install(QStringLiteral("1.0.0.3"),
                    "[General]\nConnectMode=1002\nVersion=1.0.0.1\n\n[Release]\nPublicKey="
                        + m_publisher.publicKey().toBase64() + '\n'));
    QVERIFY(publish(QStringLiteral("1.0.0.2"), m_publisher));
    const FileSet before = snapshot(appFolder());

    const std::optional<UpgradeError> error = upgrade();
    QVERIFY2(error, "an older release was installed over a newer one");
    QCOMPARE(error->kind, Kind::NotNewer);
    QVERIFY2(error->message.contains(QStringLiteral("1.0.0.3")), qPrintable(error->message));
    QCOMPARE(snapshot(appFolder()), before);
}

// Whoever may write Tarvo.ini puts their own key there and serves a release they signed.
void tst_UpgradeTrust::keySwappedInSiteFile()
{
    const SigningKey attacker = *SigningKey::generate();
    QVERIFY(install(QStringLiteral("1.0.0.1"),
                    "[General]\nConnectMode=1002\nVersion=1.0.0.1\n\n[Release]\nPublicKey="
                        + attacker.publicKey().toBase64() + '\n'));
    QVERIFY(publish(QStringLiteral("1.0.0.2"), attacker));
    const FileSet before = snapshot(appFolder());

    const std::optional<UpgradeError> error = upgrade();
    QVERIFY2(error, "a release signed with the key of the site file was installed");
    QCOMPARE(error->kind, Kind::SignatureInvalid);
    QCOMPARE(snapshot(appFolder()), before);

    // The publisher's own release still goes in, whatever key the site file names.
    QVERIFY(QDir(storeFolder()).removeRecursively());
    QVERIFY(publish(QStringLiteral("1.0.0.2"), m_publisher));
    const std::optional<UpgradeError> genuine = upgrade();
    QVERIFY2(!genuine, qPrintable(genuine ? genuine->message : QString()));
    QCOMPARE(snapshot(appFolder()).value(QStringLiteral("Tarvo")).bytes,
             QByteArray("program 1.0.0.2"));
}

void tst_UpgradeTrust::stagedFileReplaced_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("link");
    // Once every file is downloaded and checked, before anything is moved.
    QTest::newRow("before the journal") << QStringLiteral("journal") << false;
    // The last moment: right before the file itself is moved into place.
    QTest::newRow("just before its move") << QStringLiteral("place ZQDB.BPL") << false;
    // A link to a file the attacker keeps, with the right bytes for now.
    QTest::newRow("a link to the attacker's file") << QStringLiteral("place ZQDB.BPL") << true;
}

// Whoever may write the work folder beside the application folder swaps a staged file.
void tst_UpgradeTrust::stagedFileReplaced()
{
    QFETCH(QString, step);
    QFETCH(bool, link);
    QVERIFY(install(QStringLiteral("1.0.0.1"),
                    "[General]\nConnectMode=1002\nVersion=1.0.0.1\n\n[Release]\nPublicKey="
                        + m_publisher.publicKey().toBase64() + '\n'));
    QVERIFY(publish(QStringLiteral("1.0.0.2"), m_publisher));
    const FileSet before = snapshot(appFolder());

    const QString staged = UpgradeLayout(appFolder()).stagedFile(QStringLiteral("ZQDB.BPL"));
    const QString kept = m_root->filePath(QStringLiteral("attacker.BPL"));
    const QByteArray genuine
        = programFiles(QStringLiteral("1.0.0.2")).value(QStringLiteral("ZQDB.BPL")).bytes;
    QByteArray planted = genuine;
    planted[0] = 'D'; // same size, another program
    bool swapped = false;
    ReleaseInstaller::setStepHook([&](const QString &reached) {
        if (reached != step || swapped)
            return;
        swapped = QFile::remove(staged)
                  && (link ? writeTestFile(kept, {genuine}) && QFile::link(kept, staged)
                           : writeTestFile(staged, {planted}));
    });

    const std::optional<UpgradeError> error = upgrade();
    QVERIFY(swapped);
    QVERIFY2(error, "a staged file replaced after its check was installed");
    QCOMPARE(snapshot(appFolder()), before);
    QVERIFY(!QFileInfo(appFolder() + QStringLiteral("/ZQDB.BPL")).isSymLink());
}

QTEST_GUILESS_MAIN(tst_UpgradeTrust)
#include "tst_upgradetrust.moc"
