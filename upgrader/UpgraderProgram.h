#pragma once

#include "ReleaseSource.h"
#include "UpgradeError.h"

#include <QString>

#include <functional>
#include <memory>

class TZQConfiguration;

namespace Tarvo::Upgrader {

// ZQUpgrade.exe as a whole, for the installation in `appFolder` (the folder the upgrader lives
// in): its configuration is the site's Tarvo.ini (Tarvo::SiteFolder), the release comes from the
// application server that configuration names, the window shows the upgrade, and when the
// window has closed the program "Tarvo" of the folder is started again through the platform
// layer — the new one after an upgrade, the old one, unchanged, after a failure or a cancel.
class UpgraderProgram
{
public:
    // Where the release comes from: made from the installation's configuration, or why there is
    // no such source.
    using SourceFactory
        = std::function<Release::UpgradeResult<std::unique_ptr<Release::ReleaseSource>>(
            const TZQConfiguration &configuration)>;

    explicit UpgraderProgram(const QString &appFolder, SourceFactory sourceFactory = {});

    // Shows the window, runs the upgrade, starts the program again; the exit code (0 when the
    // release was installed).
    int exec();

    // The program the upgrader starts again: "Tarvo.exe" on Windows, "Tarvo" elsewhere.
    static QString programFileName();
    // The application server of the configuration's channel string, over the channel.
    static Release::UpgradeResult<std::unique_ptr<Release::ReleaseSource>>
    channelSource(const TZQConfiguration &configuration);

private:
    QString m_appFolder;
    SourceFactory m_sourceFactory;
};

} // namespace Tarvo::Upgrader
