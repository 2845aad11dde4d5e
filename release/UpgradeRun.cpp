#include "UpgradeRun.h"

#include "InstalledRelease.h"
#include "ReleaseDownload.h"
#include "ReleaseLog.h"
#include "ReleaseSource.h"
#include "UpgradeLock.h"
#include "VerifyingKey.h"
#include "ZQConfiguration.h"

#include <QTimer>

namespace Tarvo::Release {

namespace {
using Kind = UpgradeError::Kind;
} // namespace

UpgradeRun::UpgradeRun(const QString &appFolder,
                       TZQConfiguration &configuration,
                       ReleaseSource *source,
                       QObject *parent)
    : QObject(parent)
    , m_installer(appFolder)
    , m_configuration(configuration)
    , m_source(source)
{}

UpgradeRun::~UpgradeRun()
{
    // A download that never finished leaves nothing behind.
    if (m_download && !m_finished) {
        m_download.reset();
        m_installer.discard();
    }
}

void UpgradeRun::post(void (UpgradeRun::*step)())
{
    QTimer::singleShot(0, this, step);
}

void UpgradeRun::start()
{
    post(&UpgradeRun::begin);
}

void UpgradeRun::cancel()
{
    if (canCancel())
        m_cancelled = true;
}

void UpgradeRun::fail(const UpgradeError &error)
{
    m_download.reset();
    // Only the staging folder can hold anything of this run; an interrupted install was undone
    // by the installer itself.
    if (m_lock && !m_installing)
        m_installer.discard();
    m_lock.reset();
    m_finished = true;
    qCWarning(lcRelease) << "Upgrade stopped:" << error.message;
    emit failed(error);
}

void UpgradeRun::begin()
{
    if (m_cancelled)
        return fail({Kind::Cancelled, QStringLiteral("升级已取消。")});
    UpgradeResult<std::unique_ptr<UpgradeLock>> lock = UpgradeLock::acquire(m_installer.layout());
    if (!lock) {
        m_finished = true;
        emit failed(lock.error());
        return;
    }
    m_lock = *std::move(lock);
    if (Result<ReleaseInstaller::Recovery> recovered = m_installer.recover(); !recovered)
        return fail({Kind::Unfinished,
                     QStringLiteral("上次升级没有完成，而放回原有文件时出错：%"
                                    "1\n请以有权修改程序文件夹的用户再运行一次升级程序。")
                         .arg(recovered.error())});
    const QString &appFolder = m_installer.layout().appFolder;
    InstalledRelease::applyTo(m_configuration, appFolder);
    // What the installation holds, never what the site's shared configuration says: its own
    // record of the highest version, and its own key.
    const TVersion installed = InstalledRelease::floor(appFolder);
    m_from = installed.toString();
    if (!m_configuration.GetNodeValue(VerifyingKey::configurationKey()).trimmed().isEmpty()) {
        qCWarning(lcRelease) << "[Release] PublicKey of" << m_configuration.fileName()
                             << "is ignored: releases are checked with the installation's"
                             << VerifyingKey::fileName();
    }
    UpgradeResult<VerifyingKey> key = VerifyingKey::fromInstallation(appFolder);
    if (!key)
        return fail(key.error());
    if (m_sourceError)
        return fail(*m_sourceError);
    if (!m_source)
        return fail({Kind::NotConfigured, QStringLiteral("没有设置应用服务器，无法升级。")});
    Result<std::optional<SignedManifest>> newest = m_source->newestRelease();
    if (!newest)
        return fail({Kind::Unreachable, newest.error()});
    if (!newest->has_value())
        return fail({Kind::NoRelease, QStringLiteral("应用服务器上没有发布任何版本，无法升级。")});
    m_signed = **newest;
    UpgradeResult<ReleaseManifest> manifest = key->verified(m_signed);
    if (!manifest)
        return fail(manifest.error());
    m_manifest = *std::move(manifest);
    const QString to = m_manifest.version().toString();
    if (m_manifest.version() == installed) {
        return fail({Kind::AlreadyCurrent,
                     QStringLiteral("本机已是应用服务器上的最新版本 %1，不需要升级。").arg(to)});
    }
    if (!(m_manifest.version() > installed)) {
        return fail({Kind::NotNewer,
                     QStringLiteral("应用服务器上的版本 %1 比本机的版本 %2 旧，不能安装。")
                         .arg(to, m_from)});
    }
    // The key travels in every release, so that the installation still has one afterwards.
    const ReleaseFile *keyFile = m_manifest.file(VerifyingKey::fileName());
    if (!keyFile) {
        return fail(
            {Kind::ManifestInvalid,
             QStringLiteral("升级包中没有发布者的公钥文件 %1，安装后将无法再校验升级包，不能安装。")
                 .arg(VerifyingKey::fileName())});
    }
    emit releaseFound(m_from, to);

    if (UpgradeResult<> room = m_installer.checkRoom(m_manifest); !room)
        return fail(room.error());
    if (UpgradeResult<> staging = m_installer.prepareStaging(); !staging)
        return fail(staging.error());
    m_download = std::make_unique<ReleaseDownload>(
        *m_source, m_signed, m_manifest, m_installer.layout().stagingFolder);
    emit progressed(0, m_download->bytesTotal());
    post(&UpgradeRun::downloadNext);
}

void UpgradeRun::downloadNext()
{
    if (m_cancelled)
        return fail({Kind::Cancelled, QStringLiteral("升级已取消。")});
    if (const QString file = m_download->currentFile(); !file.isEmpty() && file != m_currentFile) {
        m_currentFile = file;
        emit fileStarted(file, m_download->fileIndex(), m_download->fileCount());
    }
    UpgradeResult<bool> done = m_download->step();
    if (!done)
        return fail(done.error());
    emit progressed(m_download->bytesDone(), m_download->bytesTotal());
    post(*done ? &UpgradeRun::install : &UpgradeRun::downloadNext);
}

void UpgradeRun::install()
{
    if (m_cancelled)
        return fail({Kind::Cancelled, QStringLiteral("升级已取消。")});
    // The key the installation will check the next release with: it must be one.
    if (Result<VerifyingKey> next
        = VerifyingKey::fromFile(m_installer.layout().stagedFile(VerifyingKey::fileName()));
        !next) {
        return fail({Kind::ManifestInvalid,
                     QStringLiteral("升级包中的公钥文件 %1 不是公钥（%2），不能安装。")
                         .arg(VerifyingKey::fileName(), next.error())});
    }
    m_installing = true;
    emit installing();
    m_download.reset();
    if (UpgradeResult<> installed = m_installer.install(m_signed, m_manifest, m_from); !installed)
        return fail(installed.error());
    InstalledRelease::applyTo(m_configuration, m_installer.layout().appFolder);
    m_lock.reset();
    m_finished = true;
    emit succeeded(m_manifest.version().toString());
}

} // namespace Tarvo::Release
