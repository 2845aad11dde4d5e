#pragma once

#include "ReleaseInstaller.h"
#include "ReleaseManifest.h"
#include "SignedManifest.h"
#include "UpgradeError.h"
#include "release_global.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class TZQConfiguration;

namespace Tarvo::Release {

class ReleaseDownload;
class ReleaseSource;
class UpgradeLock;

// One upgrade of an application folder from a source, without a window: take the upgrade lock,
// recover what an earlier upgrade left, ask the source for its newest release, check the
// signature with the installation's own key (VerifyingKey::fromInstallation), refuse a release
// that is not above the highest version the installation has held (InstalledRelease::floor) or
// that carries no key, download and check every file into the staging folder (one chunk per pass of
// the event loop, so a window stays responsive and can cancel), then install it. Until the
// installation begins, cancel() stops it; whatever ends it, the installation is either the old
// one or the new one, whole.
//
// The configuration is read for nothing that decides what is installed; its GetVersion() is
// told the installation's version.
class TARVO_RELEASE_EXPORT UpgradeRun final : public QObject
{
    Q_OBJECT

public:
    UpgradeRun(const QString &appFolder,
               TZQConfiguration &configuration,
               ReleaseSource *source,
               QObject *parent = nullptr);
    ~UpgradeRun() override;

    // Why there is no source (the configuration names no application server); the run then
    // fails with it once it has recovered the folder and read the installed version.
    void setSourceError(const UpgradeError &error) { m_sourceError = error; }

    // Starts on the next pass of the event loop; the outcome comes as succeeded() or failed().
    void start();
    // Stops a download; too late once the files are being replaced.
    void cancel();
    bool canCancel() const { return !m_installing && !m_finished; }
    bool isFinished() const { return m_finished; }

    QString fromVersion() const { return m_from; }
    QString toVersion() const { return m_manifest.version().toString(); }

signals:
    void releaseFound(const QString &fromVersion, const QString &toVersion);
    void fileStarted(const QString &path, int index, int count);
    void progressed(qint64 bytesDone, qint64 bytesTotal);
    void installing();
    void succeeded(const QString &version);
    void failed(const Tarvo::Release::UpgradeError &error);

private:
    void begin();
    void downloadNext();
    void install();
    void fail(const UpgradeError &error);
    void post(void (UpgradeRun::*step)());

    ReleaseInstaller m_installer;
    TZQConfiguration &m_configuration;
    ReleaseSource *m_source;
    std::optional<UpgradeError> m_sourceError;
    std::unique_ptr<UpgradeLock> m_lock;
    SignedManifest m_signed;
    ReleaseManifest m_manifest;
    std::unique_ptr<ReleaseDownload> m_download;
    QString m_from;
    QString m_currentFile;
    bool m_cancelled = false;
    bool m_installing = false;
    bool m_finished = false;
};

} // namespace Tarvo::Release
