#include "InstalledRelease.h"

#include "ReleaseLog.h"
#include "ReleaseManifest.h"
#include "ZQConfiguration.h"

#include <QDir>
#include <QFile>

namespace Tarvo::Release {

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
    return manifest ? manifest->version().toString() : QString();
}

void InstalledRelease::applyTo(TZQConfiguration &configuration, const QString &appFolder)
{
    configuration.setInstalledVersion(version(appFolder));
}

} // namespace Tarvo::Release
