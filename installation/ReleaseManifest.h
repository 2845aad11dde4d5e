#pragma once

#include "Result.h"
#include "Version.h"
#include "installation_global.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Tarvo::Release {

// One file of a release: where it goes under the application folder, how long it is, its
// SHA-256, and whether it is a program (so that it gets the executable bit where that exists).
struct ReleaseFile
{
    QString path; // relative, "/"-separated
    qint64 size = 0;
    QByteArray sha256; // 32 raw bytes
    bool executable = false;

    bool operator==(const ReleaseFile &) const = default;
};

// What a release is: its version and its files. The manifest travels and is kept as the exact
// bytes the publisher signed (JSON, UTF-8):
//
//   {"format": 1, "product": "Tarvo", "version": "1.0.0.2",
//    "files": [{"path": "Tarvo", "size": 123, "sha256": "<64 hex>", "executable": true}, …]}
//
// Nothing reads a manifest before its signature has been checked (SignedManifest), and
// fromJson() then refuses anything but exactly that form: a version of four dotted parts, paths
// that stay inside the application folder and do not name the site's own files, no path twice
// (not even in another letter case, which Windows would take for the same file).
class TARVO_INSTALLATION_EXPORT ReleaseManifest
{
public:
    static constexpr int Format = 1;

    ReleaseManifest() = default;
    ReleaseManifest(TVersion version, QList<ReleaseFile> files);

    const TVersion &version() const { return m_version; }
    const QList<ReleaseFile> &files() const { return m_files; }
    const ReleaseFile *file(const QString &path) const;
    qint64 totalSize() const;

    QByteArray toJson() const;
    static Result<ReleaseManifest> fromJson(const QByteArray &json);

    // Why `path` may not be a file of a release; empty when it may.
    static QString pathProblem(const QString &path);
    // Names at the top of the application folder that belong to the site or to the installed
    // release's own record, never to a release's files (compared without letter case).
    static const QStringList &reservedNames();

private:
    TVersion m_version;
    QList<ReleaseFile> m_files;
};

} // namespace Tarvo::Release
