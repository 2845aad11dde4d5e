#pragma once

#include "Version.h"
#include "installation_global.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class TZQConfiguration;

namespace Tarvo::Release {

class ReleaseManifest;
struct SignedManifest;

// The record an application folder keeps of its releases, beside the program:
//   Release.manifest, Release.sig  the installed release's manifest and signature, as the
//                                  upgrader installed them;
//   Release.version                the highest version the installation has ever held, written
//                                  by cmake --install (the build's version, never lowered) and by
//                                  every upgrade.
// An upgrade never installs a version at or below floor(), whatever a settings file says: the
// record is the installation's own, and the site's shared Tarvo.ini has no say in it.
class TARVO_INSTALLATION_EXPORT InstalledRelease
{
public:
    static QString manifestFileName() { return QStringLiteral("Release.manifest"); }
    static QString signatureFileName() { return QStringLiteral("Release.sig"); }
    static QString versionFileName() { return QStringLiteral("Release.version"); }
    static bool isRecordFile(const QString &path);

    // The installed release's manifest; nothing when there is none or it cannot be read. Its
    // signature was checked when it was installed, and is not checked again here.
    static std::optional<ReleaseManifest> read(const QString &appFolder);
    // The installation's version text ("1.0.0.2"): the higher of the installed release's and
    // the recorded one; empty when the folder has no record (the build folder).
    static QString version(const QString &appFolder);
    // The version an upgrade must go above: version(), and never below the version of the
    // program this library was built with.
    static TVersion floor(const QString &appFolder);
    // Tells `configuration` the version of the installation in `appFolder`, which its
    // GetVersion() then reports instead of the configured one.
    static void applyTo(TZQConfiguration &configuration, const QString &appFolder);

    // The record an upgrade to `release` stages and puts in place, in that order: file name and
    // bytes.
    static QList<std::pair<QString, QByteArray>> record(const SignedManifest &signedRelease,
                                                        const ReleaseManifest &release);
};

} // namespace Tarvo::Release
