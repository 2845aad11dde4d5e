#include "Global.h"

#include "AuthorMgr.h"
#include "CacheService.h"
#include "DBAccess.h"
#include "FormManager.h"
#include "InstalledRelease.h"
#include "ModuleManager.h"
#include "PackageLoader.h"
#include "SiteFolder.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QDir>

using Tarvo::PackageLoader;
using Tarvo::ZQException;

TGlobal::TGlobal() = default;
TGlobal::~TGlobal() = default;

namespace {
QString folderPath(const QString &folder)
{
    QString path = QDir::toNativeSeparators(QDir(folder).absolutePath());
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path;
}
} // namespace

void TGlobal::initialize(const QString &appPath, const QString &sitePath)
{
    finalize();
    m_appPath = folderPath(appPath);
    m_sitePath = folderPath(sitePath);
    m_configuration = std::make_unique<TZQConfiguration>(
        m_sitePath + Tarvo::SiteFolder::configurationFileName());
    Tarvo::Release::InstalledRelease::applyTo(*m_configuration, m_appPath);
    m_packages = std::make_unique<PackageLoader>();
    m_formManager = std::make_unique<TZQFormManager>();
    m_moduleManager = std::make_unique<TZQModuleManager>();
    m_moduleManager->readPackages(m_appPath);
    const QString catalogue = QStringLiteral("Modules.ini");
    m_moduleManager->readCatalogue(m_appPath + catalogue);
    if (m_sitePath != m_appPath)
        m_moduleManager->readCatalogue(m_sitePath + catalogue);
    m_authorMgr = std::make_unique<TZQAuthorMgr>();
    m_initialized = true;
}

void TGlobal::finalize()
{
    // Services first: they may hold objects whose code lives in the packages.
    m_cacheService.reset();
    m_dbAccess.reset();
    m_authorMgr.reset();
    m_moduleManager.reset();
    m_formManager.reset();
    m_packages.reset();
    m_configuration.reset();
    m_user = {};
    m_account = {};
    m_company = {};
    m_businessInfo = {};
    m_operation = {};
    m_initialized = false;
}

void TGlobal::Load(const QString &fileName)
{
    if (!m_packages)
        throw ZQException(QStringLiteral("框架尚未初始化，无法加载程序包“%1”。").arg(fileName));
    if (const auto loaded = m_packages->load(fileName, *this); !loaded)
        throw ZQException(loaded.error());
}

bool TGlobal::IsLoaded(const QString &fileName) const
{
    return m_packages && m_packages->isLoaded(fileName);
}

TZQConfiguration &TGlobal::GetConfiguration() const
{
    return *m_configuration;
}

TGlobal &Global()
{
    static TGlobal global;
    return global;
}

TZQFormManager &ZQFormMgr()
{
    return Global().formManager();
}

TZQModuleManager &ZQModuleMgr()
{
    return Global().moduleManager();
}

TZQAuthorMgr &ZQAuthorMgr()
{
    return Global().authorManager();
}
