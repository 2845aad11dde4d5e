#include "NativePlatform.h"

#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QString>
#include <QStringEncoder>

namespace Tarvo::NativePlatform {

namespace {

// Starts `program` with `arguments` detached from us, as a process started from the desktop is:
// it outlives the program and nothing is left for us to wait for.
bool startDetached(const QString &program, const QStringList &arguments, bool silenceOutput)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (silenceOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    return process.startDetached();
}

QString fromWide(const std::wstring &text)
{
    return QString::fromStdWString(text);
}

} // namespace

bool addFirewallException(const std::wstring &, const std::wstring &) noexcept
{
    // Desktop firewalls here filter by port, not by program: nothing to register.
    return false;
}

std::wstring shortPath(const std::wstring &path)
{
    // Names have no 8.3 form; the caller quotes paths that hold blanks.
    return path;
}

bool startHidden(const std::wstring &commandLine)
{
    return startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), fromWide(commandLine)}, true);
}

bool shellOpen(const std::wstring &file, const std::wstring &parameters)
{
    const QFileInfo target(fromWide(file));
    // A program is run itself, as the Windows shell runs one; anything else goes to the
    // desktop's handler for its type.
    if (target.isFile() && target.isExecutable())
        return startDetached(target.filePath(), parameters.empty() ? QStringList() : QStringList{fromWide(parameters)},
                             false);
    return startDetached(QStringLiteral("xdg-open"), {target.filePath()}, true);
}

void setAppWindowStyle(void *)
{
    // Every top-level window without a transient parent has its own taskbar entry.
}

const char *lineEnd()
{
    return "\n";
}

bool writeSystemTextFile(const std::wstring &path, const std::vector<std::wstring> &lines,
                         std::string *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason.toLocal8Bit().toStdString();
        return false;
    };
    // Replaced whole or not at all.
    QSaveFile file(fromWide(path));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QStringEncoder encode(QStringEncoder::System);
    for (const std::wstring &line : lines) {
        const QByteArray bytes = encode(fromWide(line) + QLatin1String(lineEnd()));
        if (file.write(bytes) != bytes.size())
            return fail(file.errorString());
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace Tarvo::NativePlatform
