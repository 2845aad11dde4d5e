#pragma once

#include "release_global.h"

#include <QString>

class TZQConfiguration;

#include <optional>

namespace Tarvo::Release {

class ReleaseManifest;

// The record of the release an application folder holds: the manifest and its signature as the
// upgrader installed them, beside the program ("Release.manifest", "Release.sig"). An
// installation made otherwise (cmake --install, the Debian package) has none until its first
// upgrade; its version is then the configuration's.
class TARVO_RELEASE_EXPORT InstalledRelease
{
public:
    static QString manifestFileName() { return QStringLiteral("Release.manifest"); }
    static QString signatureFileName() { return QStringLiteral("Release.sig"); }

    // The installed release's manifest; nothing when there is none or it cannot be read. Its
    // signature was checked when it was installed, and is not checked again here.
    static std::optional<ReleaseManifest> read(const QString &appFolder);
    // Its version text ("1.0.0.2"); empty when there is none.
    static QString version(const QString &appFolder);
    // Tells `configuration` the version of the release installed in `appFolder`, which its
    // GetVersion() then reports instead of the configured one.
    static void applyTo(TZQConfiguration &configuration, const QString &appFolder);
};

} // namespace Tarvo::Release
