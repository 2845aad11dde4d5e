// The release store the application server publishes into and serves from.
#include "ReleaseFixture.h"

#include "InstalledRelease.h"

using namespace Tarvo::Release;

class tst_ReleaseStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void publishAndServe();
    void chunksOnlyOfListedFiles_data();
    void chunksOnlyOfListedFiles();
    void publishRefusals_data();
    void publishRefusals();
    void publishCarriesTheKey();
    void verifyFindsAlteredFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    SigningKey m_key;
    QString m_source;
    QString m_storeFolder;
};

void tst_ReleaseStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_key = *SigningKey::generate();
    m_source = m_dir->filePath(QStringLiteral("build"));
    m_storeFolder = m_dir->filePath(QStringLiteral("store"));
    QVERIFY(writeTestFiles(m_source,
                           {
                               {QStringLiteral("Tarvo"), {"program", true}},
                               {QStringLiteral("ZQDB.BPL"), {QByteArray(700 * 1024, 'p')}},
                               {QStringLiteral("translations/中文.qm"), {"texts"}},
                               {QStringLiteral("empty.txt"), {""}},
                               // The site's own files are never published.
                               {QStringLiteral("Tarvo.ini"), {"[Security]\nSiteKey=secret\n"}},
                               {QStringLiteral("Data/master.db"), {"data"}},
                               {QStringLiteral("profile/Account.dat"), {"profile"}},
                               // Nor the installation's record of its version.
                               {QStringLiteral("Release.version"), {"1.0.0.1\n"}},
                           }));
}

void tst_ReleaseStore::publishAndServe()
{
    ReleaseStore store(m_storeFolder);
    QVERIFY(store.newestRelease().value() == std::nullopt);

    const Tarvo::Result<ReleaseStore::Published> published
        = store.publish(m_source, TVersion(QStringLiteral("1.0.0.2")), m_key);
    QVERIFY2(published, qPrintable(Tarvo::errorOf(published)));
    QCOMPARE(published->skipped,
             (QStringList{QStringLiteral("Data/master.db"),
                          QStringLiteral("Release.version"),
                          QStringLiteral("Tarvo.ini"),
                          QStringLiteral("profile/Account.dat")}));
    QStringList paths;
    for (const ReleaseFile &file : published->manifest.files())
        paths.append(file.path);
    // The folder had no key file: the release carries the signing key's.
    QVERIFY(published->keyAdded);
    QCOMPARE(paths,
             (QStringList{QStringLiteral("ReleaseKey.pub"),
                          QStringLiteral("Tarvo"),
                          QStringLiteral("ZQDB.BPL"),
                          QStringLiteral("empty.txt"),
                          QStringLiteral("translations/中文.qm")}));
    QVERIFY(published->manifest.file(QStringLiteral("Tarvo"))->executable);
    QVERIFY(!published->manifest.file(QStringLiteral("ZQDB.BPL"))->executable);
    QCOMPARE(published->manifest.file(QStringLiteral("ZQDB.BPL"))->sha256,
             QCryptographicHash::hash(QByteArray(700 * 1024, 'p'), QCryptographicHash::Sha256));

    QVERIFY(store.publish(m_source, TVersion(QStringLiteral("1.0.0.10")), m_key));
    QCOMPARE(store.versions(),
             (QList<TVersion>{TVersion(QStringLiteral("1.0.0.2")),
                              TVersion(QStringLiteral("1.0.0.10"))}));

    // The newest is the highest version, and it verifies under the publisher's key.
    const auto newest = store.newestRelease();
    QVERIFY(newest && newest->has_value());
    const auto verified = VerifyingKey::fromRaw(m_key.publicKey())->verified(**newest);
    QVERIFY(verified);
    QCOMPARE(verified->version().toString(), QStringLiteral("1.0.0.10"));

    // A file comes back whole in chunks, the last one short.
    QByteArray whole;
    for (qint64 offset = 0;; offset += ReleaseSource::ChunkSize) {
        const Tarvo::Result<QByteArray> chunk = store.readChunk(QStringLiteral("1.0.0.2"),
                                                                QStringLiteral("ZQDB.BPL"),
                                                                offset,
                                                                ReleaseSource::ChunkSize);
        QVERIFY2(chunk, qPrintable(Tarvo::errorOf(chunk)));
        whole += *chunk;
        if (chunk->size() < ReleaseSource::ChunkSize)
            break;
    }
    QCOMPARE(whole, QByteArray(700 * 1024, 'p'));
    QCOMPARE(
        store.readChunk(QStringLiteral("1.0.0.2"), QStringLiteral("translations/中文.qm"), 1, 3)
            .value(),
        QByteArray("ext"));

    // Nothing of the work is left in the store.
    QCOMPARE(QDir(m_storeFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("1.0.0.10"), QStringLiteral("1.0.0.2")}));
}

void tst_ReleaseStore::chunksOnlyOfListedFiles_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::newRow("a listed file")
        << QStringLiteral("1.0.0.2") << QStringLiteral("Tarvo") << qint64(0) << qint64(7);
    QTest::newRow("the manifest") << QStringLiteral("1.0.0.2")
                                  << QStringLiteral("../Release.manifest") << qint64(0)
                                  << qint64(7);
    QTest::newRow("out of the store")
        << QStringLiteral("1.0.0.2") << QStringLiteral("../../../etc/passwd") << qint64(0)
        << qint64(7);
    QTest::newRow("a site file in the folder")
        << QStringLiteral("1.0.0.2") << QStringLiteral("Tarvo.ini") << qint64(0) << qint64(7);
    QTest::newRow("a version not published")
        << QStringLiteral("1.0.0.3") << QStringLiteral("Tarvo") << qint64(0) << qint64(7);
    QTest::newRow("a version out of the store")
        << QStringLiteral("../store/1.0.0.2") << QStringLiteral("Tarvo") << qint64(0) << qint64(7);
    QTest::newRow("negative offset")
        << QStringLiteral("1.0.0.2") << QStringLiteral("Tarvo") << qint64(-1) << qint64(7);
    QTest::newRow("chunk over the limit") << QStringLiteral("1.0.0.2") << QStringLiteral("Tarvo")
                                          << qint64(0) << ReleaseSource::MaxChunk + 1;
}

void tst_ReleaseStore::chunksOnlyOfListedFiles()
{
    QFETCH(QString, version);
    QFETCH(QString, path);
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    ReleaseStore store(m_storeFolder);
    QVERIFY(store.publish(m_source, TVersion(QStringLiteral("1.0.0.2")), m_key));
    const Tarvo::Result<QByteArray> chunk = store.readChunk(version, path, offset, length);
    const bool allowed = QByteArray(QTest::currentDataTag()) == "a listed file";
    QCOMPARE(chunk.has_value(), allowed);
    if (allowed)
        QCOMPARE(*chunk, QByteArray("program"));
}

void tst_ReleaseStore::publishRefusals_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("folder"); // under the test's folder
    QTest::newRow("three-part version") << QStringLiteral("1.0.3") << QStringLiteral("build");
    QTest::newRow("version with a letter") << QStringLiteral("1.0.0.3b") << QStringLiteral("build");
    QTest::newRow("already published") << QStringLiteral("1.0.0.2") << QStringLiteral("build");
    QTest::newRow("below the newest") << QStringLiteral("1.0.0.1") << QStringLiteral("build");
    QTest::newRow("missing folder") << QStringLiteral("1.0.0.3") << QStringLiteral("nothing-here");
    QTest::newRow("only site files") << QStringLiteral("1.0.0.3") << QStringLiteral("siteonly");
    QTest::newRow("a key file that is no key")
        << QStringLiteral("1.0.0.3") << QStringLiteral("junkkey");
    QTest::newRow("another key, no change asked for")
        << QStringLiteral("1.0.0.3") << QStringLiteral("otherkey");
    QTest::newRow("the key file in another letter case")
        << QStringLiteral("1.0.0.3") << QStringLiteral("casekey");
}

void tst_ReleaseStore::publishRefusals()
{
    QFETCH(QString, version);
    QFETCH(QString, folder);
    ReleaseStore store(m_storeFolder);
    QVERIFY(store.publish(m_source, TVersion(QStringLiteral("1.0.0.2")), m_key));
    QVERIFY(writeTestFile(m_dir->filePath(QStringLiteral("siteonly/Tarvo.ini")), {"x"}));
    const QByteArray otherKey = SigningKey::generate()->publicKey().toBase64() + '\n';
    for (const auto &[folder, name, text] :
         {std::tuple{"junkkey", "ReleaseKey.pub", QByteArray("junk\n")},
          std::tuple{"otherkey", "ReleaseKey.pub", otherKey},
          std::tuple{"casekey", "releasekey.pub", m_key.publicKey().toBase64()}}) {
        QVERIFY(writeTestFiles(
            m_dir->filePath(QLatin1String(folder)),
            {{QStringLiteral("Tarvo"), {"program", true}}, {QLatin1String(name), {text}}}));
    }
    const QStringList before
        = QDir(m_storeFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const auto published = store.publish(m_dir->filePath(folder), TVersion(version), m_key);
    QVERIFY(!published);
    QVERIFY(!published.error().isEmpty());
    QCOMPARE(QDir(m_storeFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    QCOMPARE(store.newestRelease().value()->manifest,
             store.release(TVersion(QStringLiteral("1.0.0.2")))->manifest);
}

void tst_ReleaseStore::publishCarriesTheKey()
{
    ReleaseStore store(m_storeFolder);
    const QByteArray ownKey = m_key.publicKey().toBase64() + '\n';
    const auto keyFileOf = [&](const QString &version) {
        QFile file(m_storeFolder + QLatin1Char('/') + version
                   + QStringLiteral("/files/ReleaseKey.pub"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // The folder's own key file, the signing key's: carried as it is.
    QVERIFY(writeTestFile(m_source + QStringLiteral("/ReleaseKey.pub"), {"  " + ownKey}));
    auto published = store.publish(m_source, TVersion(QStringLiteral("1.0.0.2")), m_key);
    QVERIFY2(published, qPrintable(Tarvo::errorOf(published)));
    QVERIFY(!published->keyAdded && !published->keyChanged);
    QCOMPARE(keyFileOf(QStringLiteral("1.0.0.2")), "  " + ownKey);

    // Another key, asked for: the workstations that install 1.0.0.3 trust that one from then on.
    const SigningKey next = *SigningKey::generate();
    const QByteArray nextKey = next.publicKey().toBase64() + '\n';
    QVERIFY(writeTestFile(m_source + QStringLiteral("/ReleaseKey.pub"), {nextKey}));
    published = store.publish(
        m_source, TVersion(QStringLiteral("1.0.0.3")), m_key, ReleaseStore::KeyChange::Allow);
    QVERIFY2(published, qPrintable(Tarvo::errorOf(published)));
    QVERIFY(published->keyChanged);
    QCOMPARE(keyFileOf(QStringLiteral("1.0.0.3")), nextKey);
    // Signed with the key before it.
    QVERIFY(store.verify(TVersion(QStringLiteral("1.0.0.3")),
                         *VerifyingKey::fromRaw(m_key.publicKey())));
}

void tst_ReleaseStore::verifyFindsAlteredFile()
{
    ReleaseStore store(m_storeFolder);
    QVERIFY(store.publish(m_source, TVersion(QStringLiteral("1.0.0.2")), m_key));
    const VerifyingKey key = *VerifyingKey::fromRaw(m_key.publicKey());
    QVERIFY(store.verify(TVersion(QStringLiteral("1.0.0.2")), key));

    QFile stored(m_storeFolder + QStringLiteral("/1.0.0.2/files/ZQDB.BPL"));
    QVERIFY(stored.open(QIODevice::ReadWrite));
    stored.seek(500 * 1024);
    stored.write("q");
    stored.close();
    const auto checked = store.verify(TVersion(QStringLiteral("1.0.0.2")), key);
    QVERIFY(!checked);
    QCOMPARE(checked.error().kind, UpgradeError::Kind::FileAltered);
    QVERIFY(checked.error().message.contains(QStringLiteral("ZQDB.BPL")));
}

QTEST_GUILESS_MAIN(tst_ReleaseStore)
#include "tst_releasestore.moc"
