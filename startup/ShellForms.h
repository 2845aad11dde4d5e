#pragma once

class TZQFormManager;

namespace Tarvo::Startup {

// Registers the shell's own windows with the form registry: the direct login window
// "TfrmSYS_BaseLogin", the middle-tier login window "TfrmSYS_ROBaseLogin" and the main window
// "TfrmMain".
void registerShellForms(TZQFormManager &forms);

} // namespace Tarvo::Startup
