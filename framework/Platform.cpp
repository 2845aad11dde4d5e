#include "Platform.h"

#include "NativePlatform.h"
#include "ZQApplication.h"
#include "ZQException.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>
#include <QWidget>

namespace NP = Tarvo::NativePlatform;

namespace Tarvo {

namespace {
std::unique_ptr<Platform> &installed()
{
    static std::unique_ptr<Platform> platform;
    return platform;
}
} // namespace

QString Platform::computerName()
{
    return QSysInfo::machineHostName();
}

void Platform::addFirewallException(const QString &name)
{
    const QString exe = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    NP::addFirewallException(name.toStdWString(), exe.toStdWString());
}

QString Platform::shortPath(const QString &path)
{
    return QString::fromStdWString(NP::shortPath(QDir::toNativeSeparators(path).toStdWString()));
}

bool Platform::startHidden(const QString &commandLine)
{
    return NP::startHidden(commandLine.toStdWString());
}

bool Platform::shellOpen(const QString &file, const QString &parameters)
{
    return NP::shellOpen(QDir::toNativeSeparators(file).toStdWString(), parameters.toStdWString());
}

void Platform::setAppWindowStyle(QWidget *window)
{
    if (window)
        NP::setAppWindowStyle(reinterpret_cast<void *>(window->winId()));
}

void Platform::writeSystemTextFile(const QString &path, const QStringList &lines)
{
    std::vector<std::wstring> native;
    for (const QString &line : lines)
        native.push_back(line.toStdWString());
    std::string error;
    if (!NP::writeSystemTextFile(QDir::toNativeSeparators(path).toStdWString(), native, &error)) {
        throw ZQException(QStringLiteral("无法写入文件“%1”：%2")
                              .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error)));
    }
}

QStringList Platform::restartScriptLines(const QString &executable)
{
#ifdef Q_OS_WIN
    return batchRestartScript(executable, shortPath(executable));
#else
    return shellRestartScript(executable);
#endif
}

QString Platform::scriptCommandLine(const QString &script)
{
#ifdef Q_OS_WIN
    return batchCommandLine(script);
#else
    return shellCommandLine(script);
#endif
}

QStringList Platform::batchRestartScript(const QString &executable, const QString &shortPath)
{
    // Where no blank-free short form exists the full path goes quoted.
    QString program = shortPath;
    if (program.isEmpty() || program.contains(QLatin1Char(' ')))
        program = QLatin1Char('"') + executable + QLatin1Char('"');
    return {program, QStringLiteral("cls"), QStringLiteral("exit")};
}

QString Platform::batchCommandLine(const QString &script)
{
    // Quoted: an unquoted path with blanks would let Windows try "C:\Program.exe" first.
    return QLatin1Char('"') + script + QLatin1Char('"');
}

namespace {
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace

QStringList Platform::shellRestartScript(const QString &executable)
{
    return {shellQuoted(executable) + QStringLiteral(" &"), QStringLiteral("clear"), QStringLiteral("exit")};
}

QString Platform::shellCommandLine(const QString &script)
{
    return QStringLiteral("/bin/sh ") + shellQuoted(script);
}

Platform &Platform::instance()
{
    static Platform builtIn;
    return installed() ? *installed() : builtIn;
}

std::unique_ptr<Platform> Platform::install(std::unique_ptr<Platform> platform)
{
    std::swap(installed(), platform);
    return platform;
}

} // namespace Tarvo

void AddFirewallException()
{
    Tarvo::Platform::instance().addFirewallException(ZQApplication::Title());
}

void SetAppWindowStyle(QWidget *window)
{
    Tarvo::Platform::instance().setAppWindowStyle(window);
}
