#include "ZQApplication.h"

#include "Global.h"
#include "ReleaseInstaller.h"
#include "SiteFolder.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QCoreApplication>

using Tarvo::ZQException;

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
    // An upgrade interrupted in the middle is undone (or finished) before anything of the
    // folder is read, so the program never runs on a mix of two releases.
    if (const auto recovered = Tarvo::Release::ReleaseInstaller::recoverAtStart(appPath); !recovered)
        throw ZQException(recovered.error());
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
