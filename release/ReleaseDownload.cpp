#include "ReleaseDownload.h"

#include "InstalledRelease.h"
#include "ReleaseInstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace Tarvo::Release {

namespace {
using Kind = UpgradeError::Kind;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

UpgradeError altered(const QString &path)
{
    return {Kind::FileAltered,
            QStringLiteral("文件“%1”与升级包的清单不符（在服务器上被改动过或已损坏），不能安装。")
                .arg(path)};
}
} // namespace

ReleaseDownload::ReleaseDownload(ReleaseSource &source,
                                 SignedManifest signedManifest,
                                 ReleaseManifest manifest,
                                 QString stagingFolder)
    : m_source(source)
    , m_signed(std::move(signedManifest))
    , m_manifest(std::move(manifest))
    , m_staging(std::move(stagingFolder))
{}

ReleaseDownload::~ReleaseDownload() = default; // an unfinished QSaveFile leaves nothing behind

QString ReleaseDownload::currentFile() const
{
    return m_fileIndex < fileCount() ? m_manifest.files().at(m_fileIndex).path : QString();
}

UpgradeError
ReleaseDownload::writeFailed(const QString &fileName, const QString &reason, bool full) const
{
    if (full)
        return {Kind::DiskFull, QStringLiteral("磁盘已满，无法写入“%1”。").arg(native(fileName))};
    return {Kind::NotWritable, QStringLiteral("无法写入“%1”：%2").arg(native(fileName), reason)};
}

UpgradeResult<> ReleaseDownload::openCurrent()
{
    const ReleaseFile &file = m_manifest.files().at(m_fileIndex);
    const QString target = m_staging + QLatin1Char('/') + file.path;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return std::unexpected(writeFailed(target, QStringLiteral("无法建立文件夹"), false));
    m_file = std::make_unique<QSaveFile>(target);
    if (!m_file->open(QIODevice::WriteOnly))
        return std::unexpected(writeFailed(target, m_file->errorString(), false));
    m_offset = 0;
    m_hash.reset();
    return {};
}

UpgradeResult<> ReleaseDownload::finishCurrent()
{
    const ReleaseFile &file = m_manifest.files().at(m_fileIndex);
    if (m_offset != file.size || m_hash.result() != file.sha256)
        return std::unexpected(altered(file.path));
    ReleaseInstaller::reachStep(QStringLiteral("stage ") + file.path);
    if (!m_file->commit()) {
        const bool full = m_file->error() == QFileDevice::ResourceError;
        return std::unexpected(writeFailed(m_file->fileName(), m_file->errorString(), full));
    }
    if (file.executable) {
        QFile staged(m_file->fileName());
        staged.setPermissions(staged.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                              | QFileDevice::ExeOther);
    }
    m_file.reset();
    ++m_fileIndex;
    return {};
}

UpgradeResult<> ReleaseDownload::stageManifest()
{
    for (const auto &[name, bytes] : InstalledRelease::record(m_signed, m_manifest)) {
        QSaveFile file(m_staging + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
            || !file.commit()) {
            return std::unexpected(writeFailed(
                file.fileName(), file.errorString(), file.error() == QFileDevice::ResourceError));
        }
    }
    return {};
}

UpgradeResult<bool> ReleaseDownload::step()
{
    if (m_done)
        return true;
    if (m_fileIndex >= fileCount()) {
        if (UpgradeResult<> staged = stageManifest(); !staged)
            return std::unexpected(staged.error());
        m_done = true;
        return true;
    }
    if (!m_file) {
        if (UpgradeResult<> opened = openCurrent(); !opened)
            return std::unexpected(opened.error());
    }
    const ReleaseFile &file = m_manifest.files().at(m_fileIndex);
    if (m_offset < file.size) {
        const qint64 length = std::min(ReleaseSource::ChunkSize, file.size - m_offset);
        Result<QByteArray> chunk
            = m_source.readChunk(m_manifest.version().toString(), file.path, m_offset, length);
        if (!chunk)
            return std::unexpected(UpgradeError{Kind::Unreachable, chunk.error()});
        // A short chunk before the end means the file on the server is shorter than signed.
        if (chunk->size() != length)
            return std::unexpected(altered(file.path));
        if (m_file->write(*chunk) != chunk->size()) {
            return std::unexpected(writeFailed(m_file->fileName(),
                                               m_file->errorString(),
                                               m_file->error() == QFileDevice::ResourceError));
        }
        m_hash.addData(*chunk);
        m_offset += chunk->size();
        m_bytesDone += chunk->size();
        if (m_offset < file.size)
            return false;
    }
    if (UpgradeResult<> finished = finishCurrent(); !finished)
        return std::unexpected(finished.error());
    return false;
}

} // namespace Tarvo::Release
