#pragma once

#include "ReleaseFixture.h"

#include "InstalledRelease.h"
#include "UpgradeError.h"
#include "UpgradeRun.h"
#include "ZQConfiguration.h"

#include <QSignalSpy>

#include <optional>

// A folder installation at version 1.0.0.1 (the program's files with the publisher's public key
// ReleaseKey.pub and the record of the installed version, Release.version, as cmake --install
// lays them out; the site's configuration, its data and login profile) and a release store
// beside it. The file names are spelled out: they are what an installation holds on disk.
class TestSite
{
public:
    TestSite()
    {
        m_key = *Tarvo::Release::SigningKey::generate();
        m_ok = writeTestFiles(appFolder(), programFiles101())
               && writeTestFiles(appFolder(), installedFiles())
               && writeTestFiles(appFolder(), siteFiles());
    }

    bool isValid() const { return m_ok && m_root.isValid(); }
    QString root() const { return m_root.path(); }
    QString appFolder() const { return m_root.filePath(QStringLiteral("tarvo")); }
    QString storeFolder() const { return m_root.filePath(QStringLiteral("store")); }
    QString configurationFile() const { return appFolder() + QStringLiteral("/Tarvo.ini"); }
    const Tarvo::Release::SigningKey &key() const { return m_key; }

    static FileSet programFiles101()
    {
        return {
            {QStringLiteral("Tarvo"), {"program 1.0.0.1", true}},
            {QStringLiteral("ZQUpgrade.exe"), {"upgrader 1.0.0.1", true}},
            {QStringLiteral("libTarvoCore.so"), {"core library 1"}},
            {QStringLiteral("ZQDB.BPL"), {"database package 1"}},
            {QStringLiteral("translations/qt_zh_CN.qm"), {"texts 1"}},
        };
    }
    // 1.0.0.2 changes the program and two packages, keeps the library, adds a package in a new
    // folder.
    static FileSet programFiles102()
    {
        FileSet files = programFiles101();
        files[QStringLiteral("Tarvo")] = {"program 1.0.0.2", true};
        files[QStringLiteral("ZQDB.BPL")] = {QByteArray(600 * 1024, '2')};
        files[QStringLiteral("translations/qt_zh_CN.qm")] = {"texts 2"};
        files[QStringLiteral("plugins/reports/ZQReport.BPL")] = {"report package"};
        return files;
    }
    // 1.0.0.3 drops the database package.
    static FileSet programFiles103()
    {
        FileSet files = programFiles102();
        files[QStringLiteral("Tarvo")] = {"program 1.0.0.3", true};
        files.remove(QStringLiteral("ZQDB.BPL"));
        return files;
    }
    // What the installation has besides the program's files: the publisher's key and the
    // record of its version.
    FileSet installedFiles() const
    {
        return {
            {QStringLiteral("ReleaseKey.pub"), {keyFileText(m_key)}},
            {QStringLiteral("Release.version"), {"1.0.0.1\n"}},
        };
    }
    static QByteArray keyFileText(const Tarvo::Release::SigningKey &key)
    {
        return key.publicKey().toBase64() + '\n';
    }
    FileSet siteFiles() const
    {
        return {
            {QStringLiteral("Tarvo.ini"), {"[General]\nConnectMode=1002\nVersion=1.0.0.1\n"}},
            {QStringLiteral("Data/master.db"), {"site data"}},
            {QStringLiteral("Profile/Account.dat"), {"login profile"}},
            {QStringLiteral("notes.txt"), {"an administrator's own file"}},
        };
    }

    // The application folder as it must be with `programFiles`: the site's own files and the
    // publisher's key too, and the installed release's record when they came from the store's
    // release `version` (else the record cmake --install left).
    FileSet expectedInstallation(const FileSet &programFiles, const QString &version = {}) const
    {
        FileSet files = programFiles;
        for (const FileSet &more : {installedFiles(), siteFiles()}) {
            for (auto it = more.cbegin(); it != more.cend(); ++it)
                files.insert(it.key(), it.value());
        }
        if (!version.isEmpty()) {
            const auto release
                = Tarvo::Release::ReleaseStore(storeFolder()).release(TVersion(version));
            files.insert(QStringLiteral("Release.manifest"), {release->manifest});
            files.insert(QStringLiteral("Release.sig"), {release->signatureFileText()});
            files.insert(QStringLiteral("Release.version"), {version.toLatin1() + '\n'});
        }
        return files;
    }

    // Publishes `files` as `version` into the store.
    bool publish(const QString &version,
                 const FileSet &files,
                 Tarvo::Release::ReleaseStore::KeyChange keyChange
                 = Tarvo::Release::ReleaseStore::KeyChange::Refuse)
    {
        const QString folder = m_root.filePath(QStringLiteral("build-") + version);
        if (!writeTestFiles(folder, files))
            return false;
        Tarvo::Release::ReleaseStore store(storeFolder());
        const auto published = store.publish(folder, TVersion(version), m_key, keyChange);
        if (!published)
            qWarning() << published.error();
        return published.has_value();
    }

    // Puts `files` into the store as release `version`, signed with `key` (the site's when
    // none), without the checks of ReleaseStore::publish: a release as a careless publisher or
    // an attacker could make it.
    bool publishUnchecked(const QString &version,
                          const FileSet &files,
                          const Tarvo::Release::SigningKey *key = nullptr)
    {
        const QString folder = storeFolder() + QLatin1Char('/') + version;
        if (!writeTestFiles(folder + QStringLiteral("/files"), files))
            return false;
        QList<Tarvo::Release::ReleaseFile> entries;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            entries.append({it.key(),
                            it->bytes.size(),
                            QCryptographicHash::hash(it->bytes, QCryptographicHash::Sha256),
                            it->executable});
        }
        const QByteArray manifest
            = Tarvo::Release::ReleaseManifest(TVersion(version), entries).toJson();
        const auto signature = (key ? *key : m_key).sign(manifest);
        return signature
               && writeTestFiles(
                   folder,
                   {{QStringLiteral("Release.manifest"), {manifest}},
                    {QStringLiteral("Release.sig"),
                     {Tarvo::Release::SignedManifest{manifest, *signature}.signatureFileText()}}});
    }

    // The configuration's version as the program reports it.
    QString reportedVersion() const
    {
        TZQConfiguration configuration(configurationFile());
        Tarvo::Release::InstalledRelease::applyTo(configuration, appFolder());
        return configuration.GetVersion();
    }

    // Runs an upgrade from the store to its end: nothing on success, else why it stopped.
    std::optional<Tarvo::Release::UpgradeError>
    upgrade(Tarvo::Release::ReleaseSource *source = nullptr,
            const std::function<void(Tarvo::Release::UpgradeRun &)> &during = {})
    {
        Tarvo::Release::ReleaseStore store(storeFolder());
        TZQConfiguration configuration(configurationFile());
        Tarvo::Release::UpgradeRun run(appFolder(), configuration, source ? source : &store);
        std::optional<Tarvo::Release::UpgradeError> error;
        bool done = false;
        QObject::connect(&run, &Tarvo::Release::UpgradeRun::succeeded, &run, [&] { done = true; });
        QObject::connect(&run,
                         &Tarvo::Release::UpgradeRun::failed,
                         &run,
                         [&](const Tarvo::Release::UpgradeError &e) {
                             error = e;
                             done = true;
                         });
        if (during)
            during(run);
        run.start();
        if (!QTest::qWaitFor([&] { return done; }, 60000))
            return Tarvo::Release::UpgradeError{Tarvo::Release::UpgradeError::Kind::Cancelled,
                                                QStringLiteral("the upgrade did not end")};
        return error;
    }

private:
    QTemporaryDir m_root;
    Tarvo::Release::SigningKey m_key;
    bool m_ok = false;
};
