#include "ReleaseStore.h"

#include "InstalledRelease.h"
#include "ReleaseLog.h"
#include "SigningKey.h"
#include "VerifyingKey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

namespace Tarvo::Release {

namespace {
const QString kFiles = QStringLiteral("files");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

Result<> writeWhole(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failure(
            QStringLiteral("无法写入“%1”：%2").arg(native(fileName), file.errorString()));
    return {};
}

Result<QByteArray> readWhole(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failure(
            QStringLiteral("无法读取“%1”：%2").arg(native(fileName), file.errorString()));
    return file.readAll();
}

// Copies `from` to `to`, hashing exactly the bytes written, so that the manifest describes the
// copy even if the source changes meanwhile.
Result<ReleaseFile> copyHashed(const QString &from, const QString &to, const QString &path)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("无法读取“%1”：%2").arg(native(from), in.errorString()));
    QSaveFile out(to);
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !out.open(QIODevice::WriteOnly))
        return failure(QStringLiteral("无法写入“%1”：%2").arg(native(to), out.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    ReleaseFile file;
    file.path = path;
    while (!in.atEnd()) {
        const QByteArray block = in.read(1024 * 1024);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return failure(QStringLiteral("无法读取“%1”：%2").arg(native(from), in.errorString()));
        if (out.write(block) != block.size())
            return failure(QStringLiteral("无法写入“%1”：%2").arg(native(to), out.errorString()));
        hash.addData(block);
        file.size += block.size();
    }
    if (!out.commit())
        return failure(QStringLiteral("无法写入“%1”：%2").arg(native(to), out.errorString()));
    file.sha256 = hash.result();
    file.executable = QFileInfo(from).isExecutable();
    return file;
}

// The key file a release is to carry, read from the folder being published.
Result<> checkKeyFile(const QString &fileName,
                      const QString &path,
                      const SigningKey &key,
                      ReleaseStore::KeyChange keyChange,
                      ReleaseStore::Published &result)
{
    if (path != VerifyingKey::fileName())
        return failure(
            QStringLiteral("公钥文件应名为 %1，而不是“%2”。").arg(VerifyingKey::fileName(), path));
    const Result<VerifyingKey> carried = VerifyingKey::fromFile(fileName);
    if (!carried)
        return failure(QStringLiteral("“%1”不是公钥：%2").arg(native(fileName), carried.error()));
    if (carried->raw() == key.publicKey())
        return {};
    if (keyChange != ReleaseStore::KeyChange::Allow) {
        return failure(
            QStringLiteral(
                "“%1”中的公钥不是签名用的私钥的公钥：安装这个版本的工作站从此只接受"
                "用另一把私钥签名的升级包。确要更换发布密钥，请明确要求更换（--change-key）。")
                .arg(native(fileName)));
    }
    result.keyChanged = true;
    return {};
}
} // namespace

ReleaseStore::ReleaseStore(const QString &folder)
    : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
{}

QString ReleaseStore::releaseFolder(const TVersion &version) const
{
    return m_folder + QLatin1Char('/') + version.toString();
}

Result<ReleaseStore::Published> ReleaseStore::publish(const QString &sourceFolder,
                                                      const TVersion &version,
                                                      const SigningKey &key,
                                                      KeyChange keyChange)
{
    if (!version.isValid())
        return failure(QStringLiteral("版本号应为四段数字，如 1.0.0.2。"));
    const QList<TVersion> published = versions();
    if (std::ranges::find(published, version) != published.end())
        return failure(
            QStringLiteral("版本 %1 已经发布过；发布过的版本不能再改动。").arg(version.toString()));
    if (!published.isEmpty() && !(version > published.last())) {
        return failure(QStringLiteral("版本 %1 不高于已发布的最新版本 %2，工作站不会安装它。")
                           .arg(version.toString(), published.last().toString()));
    }
    const QDir source(sourceFolder);
    if (!source.exists())
        return failure(QStringLiteral("文件夹“%1”不存在。").arg(native(sourceFolder)));
    if (!QDir().mkpath(m_folder))
        return failure(QStringLiteral("无法建立发布目录“%1”。").arg(native(m_folder)));

    // Built where the server does not look, then renamed into place in one step.
    QTemporaryDir incoming(m_folder + QStringLiteral("/.incoming-XXXXXX"));
    if (!incoming.isValid())
        return failure(QStringLiteral("无法在发布目录“%1”中写入：%2")
                           .arg(native(m_folder), incoming.errorString()));

    Published result;
    QList<ReleaseFile> files;
    QDirIterator it(source.absolutePath(),
                    QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(source.relativeFilePath(it.next()));
    std::ranges::sort(paths);
    for (const QString &path : paths) {
        const QString top = path.section(QLatin1Char('/'), 0, 0);
        const bool siteOwned
            = std::ranges::any_of(ReleaseManifest::reservedNames(), [&](const QString &name) {
                  return top.compare(name, Qt::CaseInsensitive) == 0;
              });
        if (siteOwned) {
            result.skipped.append(path);
            continue;
        }
        if (const QString problem = ReleaseManifest::pathProblem(path); !problem.isEmpty())
            return failure(problem + QStringLiteral("。"));
        if (path.compare(VerifyingKey::fileName(), Qt::CaseInsensitive) == 0) {
            if (Result<> carried
                = checkKeyFile(source.filePath(path), path, key, keyChange, result);
                !carried)
                return failure(carried.error());
        }
        Result<ReleaseFile> file = copyHashed(
            source.filePath(path), incoming.filePath(kFiles + QLatin1Char('/') + path), path);
        if (!file)
            return failure(file.error());
        files.append(*file);
    }
    if (files.isEmpty())
        return failure(QStringLiteral("文件夹“%1”中没有可发布的文件。").arg(native(sourceFolder)));
    if (!std::ranges::any_of(
            files, [](const ReleaseFile &file) { return file.path == VerifyingKey::fileName(); })) {
        const QByteArray text = VerifyingKey::fromRaw(key.publicKey())->toFileText();
        const QString added
            = incoming.filePath(kFiles + QLatin1Char('/') + VerifyingKey::fileName());
        if (Result<> written = writeWhole(added, text); !written)
            return failure(written.error());
        files.append({VerifyingKey::fileName(),
                      text.size(),
                      QCryptographicHash::hash(text, QCryptographicHash::Sha256),
                      false});
        std::ranges::sort(files, {}, &ReleaseFile::path);
        result.keyAdded = true;
    }

    result.manifest = ReleaseManifest(version, files);
    SignedManifest signedManifest;
    signedManifest.manifest = result.manifest.toJson();
    Result<QByteArray> signature = key.sign(signedManifest.manifest);
    if (!signature)
        return failure(signature.error());
    signedManifest.signature = *signature;
    for (const auto &[name, bytes] :
         {std::pair{InstalledRelease::manifestFileName(), signedManifest.manifest},
          std::pair{InstalledRelease::signatureFileName(), signedManifest.signatureFileText()}}) {
        if (Result<> written = writeWhole(incoming.filePath(name), bytes); !written)
            return failure(written.error());
    }
    const QString target = releaseFolder(version);
    if (!QDir().rename(incoming.path(), target))
        return failure(QStringLiteral("无法把版本 %1 放入发布目录“%2”。")
                           .arg(version.toString(), native(m_folder)));
    incoming.setAutoRemove(false);
    // QTemporaryDir made it private; the server may run as another user than the publisher.
    QFile::setPermissions(target,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    qCInfo(lcRelease) << "Published release" << version.toString() << "with" << files.size()
                      << "files in" << m_folder;
    return result;
}

QList<TVersion> ReleaseStore::versions() const
{
    QList<TVersion> result;
    const QDir store(m_folder);
    for (const QString &name : store.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const TVersion version(name);
        if (version.isValid() && version.toString() == name
            && QFileInfo(
                   store.filePath(name + QLatin1Char('/') + InstalledRelease::manifestFileName()))
                   .isFile())
            result.append(version);
    }
    std::ranges::sort(result, std::less<>());
    return result;
}

Result<SignedManifest> ReleaseStore::release(const TVersion &version) const
{
    const QString folder = releaseFolder(version);
    Result<QByteArray> manifest
        = readWhole(folder + QLatin1Char('/') + InstalledRelease::manifestFileName());
    if (!manifest)
        return failure(manifest.error());
    SignedManifest result;
    result.manifest = *manifest;
    // A release without its signature file is offered unsigned; the workstation refuses it.
    QFile signature(folder + QLatin1Char('/') + InstalledRelease::signatureFileName());
    if (signature.open(QIODevice::ReadOnly))
        result.signature = SignedManifest::signatureFromFileText(signature.readAll());
    return result;
}

UpgradeResult<ReleaseManifest> ReleaseStore::verify(const TVersion &version,
                                                    const VerifyingKey &key) const
{
    Result<SignedManifest> stored = release(version);
    if (!stored)
        return upgradeFailure(UpgradeError::Kind::NoRelease, stored.error());
    UpgradeResult<ReleaseManifest> manifest = key.verified(*stored);
    if (!manifest)
        return manifest;
    for (const ReleaseFile &file : manifest->files()) {
        QFile data(releaseFolder(version) + QLatin1Char('/') + kFiles + QLatin1Char('/')
                   + file.path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!data.open(QIODevice::ReadOnly) || !hash.addData(&data) || data.size() != file.size
            || hash.result() != file.sha256) {
            return upgradeFailure(UpgradeError::Kind::FileAltered,
                                  QStringLiteral("版本 %1 的文件“%2”与清单不符。")
                                      .arg(version.toString(), file.path));
        }
    }
    return manifest;
}

Result<std::optional<SignedManifest>> ReleaseStore::newestRelease()
{
    const QList<TVersion> published = versions();
    if (published.isEmpty())
        return std::optional<SignedManifest>();
    Result<SignedManifest> newest = release(published.last());
    if (!newest)
        return failure(newest.error());
    return std::optional<SignedManifest>(*std::move(newest));
}

// Read for every chunk (a few microseconds), so that a store shared by sessions on several
// threads needs no lock.
Result<ReleaseManifest> ReleaseStore::manifestOf(const TVersion &version) const
{
    Result<QByteArray> bytes = readWhole(releaseFolder(version) + QLatin1Char('/')
                                         + InstalledRelease::manifestFileName());
    if (!bytes)
        return failure(QStringLiteral("没有发布版本 %1。").arg(version.toString()));
    return ReleaseManifest::fromJson(*bytes);
}

Result<QByteArray> ReleaseStore::readChunk(const QString &versionText,
                                           const QString &path,
                                           qint64 offset,
                                           qint64 length)
{
    const TVersion version(versionText);
    if (!version.isValid() || version.toString() != versionText)
        return failure(QStringLiteral("没有发布版本 %1。").arg(versionText));
    if (offset < 0 || length < 0 || length > MaxChunk)
        return failure(QStringLiteral("请求的文件片段不正确。"));
    Result<ReleaseManifest> manifest = manifestOf(version);
    if (!manifest)
        return failure(manifest.error());
    // Only a file the manifest lists: a request cannot reach anything else on the server.
    const ReleaseFile *listed = manifest->file(path);
    if (!listed)
        return failure(QStringLiteral("版本 %1 中没有文件“%2”。").arg(versionText, path));
    QFile file(releaseFolder(version) + QLatin1Char('/') + kFiles + QLatin1Char('/')
               + listed->path);
    if (!file.open(QIODevice::ReadOnly) || (offset > 0 && !file.seek(offset)))
        return failure(QStringLiteral("无法读取版本 %1 的文件“%2”。").arg(versionText, path));
    const QByteArray data = file.read(length);
    if (data.isEmpty() && length > 0 && file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("无法读取版本 %1 的文件“%2”。").arg(versionText, path));
    return data;
}

} // namespace Tarvo::Release
