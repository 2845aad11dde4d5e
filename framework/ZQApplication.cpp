#include "ZQApplication.h"

#include "Global.h"
#include "SiteFolder.h"
#include "ZQConfiguration.h"

#include <QCoreApplication>

void ZQApplication::Initialize()
{
    const QString appPath = QCoreApplication::applicationDirPath();
    Initialize(appPath, Tarvo::SiteFolder::locate(appPath));
}

void ZQApplication::Initialize(const QString &appPath)
{
    Initialize(appPath, appPath);
}

void ZQApplication::Initialize(const QString &appPath, const QString &sitePath)
{
    Global().initialize(appPath, sitePath);
    Global().GetConfiguration().ensureSiteKey();
}

void ZQApplication::Finalize()
{
    Global().finalize();
}

namespace {
QString &title()
{
    static QString text;
    return text;
}
} // namespace

QString ZQApplication::Title()
{
    return title();
}

void ZQApplication::SetTitle(const QString &text)
{
    title() = text;
}
