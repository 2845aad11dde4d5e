#pragma once

#include "ReleaseStore.h"
#include "SigningKey.h"
#include "VerifyingKey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

// Files for the release tests: a file's content and whether it is a program.
struct FileContent
{
    QByteArray bytes;
    bool executable = false;
    bool operator==(const FileContent &) const = default;
};
using FileSet = QMap<QString, FileContent>;

inline bool writeTestFile(const QString &fileName, const FileContent &content)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content.bytes) != content.bytes.size())
        return false;
    file.close();
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (content.executable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return file.setPermissions(permissions);
}

inline bool writeTestFiles(const QString &folder, const FileSet &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!writeTestFile(folder + QLatin1Char('/') + it.key(), it.value()))
            return false;
    }
    return true;
}

// Every file under `folder` (hidden ones too) with its content and program flag.
inline FileSet snapshot(const QString &folder)
{
    FileSet files;
    const QDir root(folder);
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        files.insert(root.relativeFilePath(path), {file.readAll(), QFileInfo(path).isExecutable()});
    }
    return files;
}

inline char *describeFileSet(const FileSet &files)
{
    QByteArray text;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        text += it.key().toUtf8() + (it->executable ? "*" : "") + "=" + it->bytes.left(40) + "; ";
    return qstrdup(text.constData());
}

namespace QTest {
template<> inline char *toString(const FileSet &files)
{
    return describeFileSet(files);
}
} // namespace QTest
