#include "ZQApplication.h"

#include "Global.h"
#include "ZQConfiguration.h"

#include <QCoreApplication>

void ZQApplication::Initialize()
{
    Initialize(QCoreApplication::applicationDirPath());
}

void ZQApplication::Initialize(const QString &appPath)
{
    Global().initialize(appPath);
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
