#pragma once

#include "CurrentState.h"
#include "framework_global.h"

#include <QString>

#include <memory>

class IDBAccess;
class ICacheService;
class TZQAuthorMgr;
class TZQConfiguration;
class TZQFormManager;
class TZQModuleManager;

namespace Tarvo {
class PackageLoader;
}

// The framework's state for one run: the application and site folders, the configuration, the
// loaded packages and their registries, the services the packages provide and the signed-in state.
// ZQApplication::Initialize prepares it, ZQApplication::Finalize clears it; in between every
// part of the program reaches the same object through Global(). The framework owns everything
// it hands out.
class TARVO_FRAMEWORK_EXPORT TGlobal
{
public:
    TGlobal();
    ~TGlobal();

    TGlobal(const TGlobal &) = delete;
    TGlobal &operator=(const TGlobal &) = delete;

    // Application folder with its trailing separator.
    QString GetAppPath() const { return m_appPath; }
    // Folder of the site's writable state (Tarvo.ini, Data/, Profile/) with its trailing
    // separator; see Tarvo::SiteFolder. The application folder when the program keeps its site
    // beside itself.
    QString GetSitePath() const { return m_sitePath; }
    // Loads the package `fileName` (full path); throws ZQException with the loader's message,
    // which names the file, on failure.
    void Load(const QString &fileName);
    bool IsLoaded(const QString &fileName) const;
    const Tarvo::PackageLoader &packages() const { return *m_packages; }

    TZQConfiguration &GetConfiguration() const;

    // The data-access layer provided by "ZQDB.BPL"; null before that package is loaded.
    std::shared_ptr<IDBAccess> GetDBAccess() const { return m_dbAccess; }
    void SetDBAccess(std::shared_ptr<IDBAccess> access) { m_dbAccess = std::move(access); }

    // The cache package's service; null before "ZQCache.BPL" is loaded.
    std::shared_ptr<ICacheService> GetCacheService() const { return m_cacheService; }
    void SetCacheService(std::shared_ptr<ICacheService> service) { m_cacheService = std::move(service); }

    TZQUser &GetUser() { return m_user; }
    TZQAccount &GetAccount() { return m_account; }
    TZQCompany &GetCompany() { return m_company; }
    TZQBusinessInfo &GetBusinessInfo() { return m_businessInfo; }
    TZQOperation &GetOperation() { return m_operation; }

    TZQFormManager &formManager() const { return *m_formManager; }
    TZQModuleManager &moduleManager() const { return *m_moduleManager; }
    TZQAuthorMgr &authorManager() const { return *m_authorMgr; }

    bool isInitialized() const { return m_initialized; }

private:
    friend class ZQApplication;
    void initialize(const QString &appPath, const QString &sitePath);
    void finalize();

    bool m_initialized = false;
    QString m_appPath;
    QString m_sitePath;
    std::unique_ptr<TZQConfiguration> m_configuration;
    std::unique_ptr<Tarvo::PackageLoader> m_packages;
    std::unique_ptr<TZQFormManager> m_formManager;
    std::unique_ptr<TZQModuleManager> m_moduleManager;
    std::unique_ptr<TZQAuthorMgr> m_authorMgr;
    std::shared_ptr<IDBAccess> m_dbAccess;
    std::shared_ptr<ICacheService> m_cacheService;
    TZQUser m_user;
    TZQAccount m_account;
    TZQCompany m_company;
    TZQBusinessInfo m_businessInfo;
    TZQOperation m_operation;
};

// The framework state of this run.
TARVO_FRAMEWORK_EXPORT TGlobal &Global();

TARVO_FRAMEWORK_EXPORT TZQFormManager &ZQFormMgr();
TARVO_FRAMEWORK_EXPORT TZQModuleManager &ZQModuleMgr();
TARVO_FRAMEWORK_EXPORT TZQAuthorMgr &ZQAuthorMgr();
