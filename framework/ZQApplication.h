#pragma once

#include "framework_global.h"

#include <QString>

// The framework's first and last call of a run.
class TARVO_FRAMEWORK_EXPORT ZQApplication
{
public:
    // Prepares Global() for the application folder of the running executable and the site
    // folder Tarvo::SiteFolder finds for it, or for `appPath` as both: first finishes or undoes
    // an upgrade of the application folder that was interrupted (throws ZQException while an
    // upgrade runs or when that fails), then reads the configuration (giving a new site its site
    // key; the version is the installed release's when there is one), empties the registries and
    // makes the module catalogue from the packages' metadata and the catalogue files. Needs a
    // QCoreApplication.
    static void Initialize();
    static void Initialize(const QString &appPath);
    static void Initialize(const QString &appPath, const QString &sitePath);
    // Releases the services, the registries and the signed-in state.
    static void Finalize();

    // The application title: the name of the firewall entry and the main window's caption.
    static QString Title();
    static void SetTitle(const QString &title);
};
