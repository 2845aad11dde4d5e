#include "InstalledRelease.h"

#include "ReleaseLog.h"
#include "ReleaseManifest.h"
#include "SignedManifest.h"
#include "ZQConfiguration.h"

#include <QDir>
#include <QFile>

namespace Tarvo::Release {

namespace {
// The version in the record file of `appFolder`; invalid when there is none.
TVersion recordedVersion(const QString &appFolder)
{
    QFile file(QDir(appFolder).filePath(InstalledRelease::versionFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const TVersion version(QString::fromLatin1(file.read(64)).trimmed());
    if (!version.isValid())
        qCWarning(lcRelease) << "The installation's version record cannot be read:"
                             << file.fileName();
    return version;
}

TVersion higher(const TVersion &a, const TVersion &b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return b > a ? b : a;
}
} // namespace

bool InstalledRelease::isRecordFile(const QString &path)
{
    return path == manifestFileName() || path == signatureFileName() || path == versionFileName();
}

std::optional<ReleaseManifest> InstalledRelease::read(const QString &appFolder)
{
    QFile file(QDir(appFolder).filePath(manifestFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Result<ReleaseManifest> manifest = ReleaseManifest::fromJson(file.readAll());
    if (!manifest) {
        qCWarning(lcRelease) << "The installed release's manifest cannot be read:"
                             << manifest.error();
        return std::nullopt;
    }
    return *std::move(manifest);
}

QString InstalledRelease::version(const QString &appFolder)
{
    const std::optional<ReleaseManifest> manifest = read(appFolder);
    const TVersion version
        = higher(manifest ? manifest->version() : TVersion(), recordedVersion(appFolder));
    return version.isValid() ? version.toString() : QString();
}

TVersion InstalledRelease::floor(const QString &appFolder)
{
    return higher(TVersion(version(appFolder)), TVersion(QStringLiteral(TARVO_CLIENT_VERSION)));
}

void InstalledRelease::applyTo(TZQConfiguration &configuration, const QString &appFolder)
{
    configuration.setInstalledVersion(version(appFolder));
}

QList<std::pair<QString, QByteArray>> InstalledRelease::record(const SignedManifest &signedRelease,
                                                               const ReleaseManifest &release)
{
    return {
        {manifestFileName(), signedRelease.manifest},
        {signatureFileName(), signedRelease.signatureFileText()},
        {versionFileName(), release.version().toString().toLatin1() + '\n'},
    };
}

} // namespace Tarvo::Release
