#include "Global.h"

#include "AuthorMgr.h"
#include "CacheService.h"
#include "DBAccess.h"
#include "FormManager.h"
#include "ModuleManager.h"
#include "PackageLoader.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QDir>

TGlobal::TGlobal() = default;
TGlobal::~TGlobal() = default;

void TGlobal::initialize(const QString &appPath)
{
    finalize();
    m_appPath = QDir::toNativeSeparators(QDir(appPath).absolutePath());
    if (!m_appPath.endsWith(QDir::separator()))
        m_appPath += QDir::separator();
    m_configuration = std::make_unique<TZQConfiguration>(m_appPath + QStringLiteral("Tarvo.ini"));
    m_packages = std::make_unique<PackageLoader>();
    m_formManager = std::make_unique<TZQFormManager>();
    m_moduleManager = std::make_unique<TZQModuleManager>(m_appPath + QStringLiteral("Modules.ini"));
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
    m_packages->load(fileName, *this);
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
