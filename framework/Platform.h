#pragma once

#include "framework_global.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace Tarvo {

// The operating system as the shell needs it, over NativePlatform. The program uses the one
// instance(); tests install a recording one where the point is to see what was asked.
class TARVO_FRAMEWORK_EXPORT Platform
{
public:
    virtual ~Platform() = default;

    // The workstation's name.
    virtual QString computerName();
    // Registers the running executable with the firewall as `name`; never fails visibly.
    virtual void addFirewallException(const QString &name);
    virtual QString shortPath(const QString &path);
    virtual bool startHidden(const QString &commandLine);
    virtual bool shellOpen(const QString &file, const QString &parameters);
    virtual void setAppWindowStyle(QWidget *window);
    // Writes `lines` in the system code page with the system's line ends; throws ZQException
    // with the system's reason when the file cannot be written.
    virtual void writeSystemTextFile(const QString &path, const QStringList &lines);

    // A script of three lines that starts `executable` again and ends: on Windows a batch file
    // (the short path — or the quoted path where it has no blank-free short form —, "cls",
    // "exit"); elsewhere the same steps for /bin/sh.
    virtual QStringList restartScriptLines(const QString &executable);
    // The command line that runs the script file `script`, its path quoted.
    virtual QString scriptCommandLine(const QString &script);

    // The two forms of the script and its command line, whichever system runs: for Windows
    // with `shortPath` as the system gave it for `executable` (empty when it gave none).
    static QStringList batchRestartScript(const QString &executable, const QString &shortPath);
    static QString batchCommandLine(const QString &script);
    static QStringList shellRestartScript(const QString &executable);
    static QString shellCommandLine(const QString &script);

    static Platform &instance();
    // Installs `platform` and returns the one it replaces (null for the built-in one).
    static std::unique_ptr<Platform> install(std::unique_ptr<Platform> platform);
};

} // namespace Tarvo

// Registers the running executable with the firewall under the application title.
TARVO_FRAMEWORK_EXPORT void AddFirewallException();
// Gives a top-level window its own taskbar button.
TARVO_FRAMEWORK_EXPORT void SetAppWindowStyle(QWidget *window);
