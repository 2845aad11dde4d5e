#include "SiteFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Tarvo {

namespace {
bool holdsConfiguration(const QString &folder)
{
    return !folder.isEmpty()
           && QFileInfo(QDir(folder).filePath(SiteFolder::configurationFileName())).isFile();
}
} // namespace

QString SiteFolder::locate(const QString &appFolder)
{
    return locate(appFolder, systemFolder(), userFolder());
}

QString
SiteFolder::locate(const QString &appFolder, const QString &systemFolder, const QString &userFolder)
{
    for (const QString &folder : {appFolder, systemFolder}) {
        if (holdsConfiguration(folder))
            return QDir(folder).absolutePath();
    }
    const QString user = QDir(userFolder).absolutePath();
    QDir().mkpath(user);
    return user;
}

QString SiteFolder::systemFolder()
{
    return QStringLiteral(TARVO_SYSTEM_SITE_DIR);
}

QString SiteFolder::userFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tarvo"));
}

} // namespace Tarvo
