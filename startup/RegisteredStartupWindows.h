#pragma once

#include "StartupWindows.h"

#include <functional>

class TZQFormManager;

namespace Tarvo::Startup {

// The start-up windows as the form registry knows them: "TfrmSYS_BaseLogin" for the direct
// login, "TfrmSYS_ROBaseLogin" for the middle tier and "TfrmMain". The shell's registrar adds
// them to the registry once the framework is initialised, before the first window is created.
class RegisteredStartupWindows final : public StartupWindows
{
public:
    using Registrar = std::function<void(TZQFormManager &)>;

    explicit RegisteredStartupWindows(Registrar registerShellForms = {});

    std::unique_ptr<QDialog> createLoginWindow(int connectMode) override;
    QWidget *createMainWindow() override;

private:
    Registrar m_registerShellForms;
};

} // namespace Tarvo::Startup
