#include "UpgradeLayout.h"

#include <QDir>
#include <QFileInfo>

namespace Tarvo::Release {

UpgradeLayout::UpgradeLayout(const QString &folder)
    : appFolder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
    , workFolder(appFolder + QStringLiteral(".upgrade"))
    , stagingFolder(workFolder + QStringLiteral("/staging"))
    , backupFolder(workFolder + QStringLiteral("/backup"))
    , journalFile(workFolder + QStringLiteral("/journal.json"))
    , lockFile(appFolder + QStringLiteral(".upgrade.lock"))
{}

} // namespace Tarvo::Release
