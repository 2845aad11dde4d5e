#pragma once

#include "framework_global.h"

#include <QString>

// The framework's first and last call of a run.
class TARVO_FRAMEWORK_EXPORT ZQApplication
{
public:
    // Prepares Global() for the application folder of the running executable (or `appPath`):
    // reads the configuration (giving a new installation its site key) and empties the
    // registries. Needs a QCoreApplication.
    static void Initialize();
    static void Initialize(const QString &appPath);
    // Releases the services, the registries and the signed-in state.
    static void Finalize();

    // The application title: the name of the firewall entry and the main window's caption.
    static QString Title();
    static void SetTitle(const QString &title);
};
