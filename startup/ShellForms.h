#pragma once

class TZQFormManager;

// Registers the shell's own windows with the form registry: the direct login window
// "TfrmSYS_BaseLogin", the middle-tier login window "TfrmSYS_ROBaseLogin" and the main window
// "TfrmMain".
void registerShellForms(TZQFormManager &forms);
