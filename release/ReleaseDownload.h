#pragma once

#include "ReleaseManifest.h"
#include "ReleaseSource.h"
#include "SignedManifest.h"
#include "UpgradeError.h"
#include "release_global.h"

#include <QCryptographicHash>
#include <QString>

#include <memory>

class QSaveFile;

namespace Tarvo::Release {

// Fetches a release's files from a source into the staging folder, one chunk per step(), and
// checks each file against the signed manifest as soon as it is complete: its size and its
// SHA-256 must be what the manifest says. A file is kept only once it has passed, and the
// staging folder finally gets the signed manifest itself, to be installed with the files.
// Nothing here touches the application folder.
class TARVO_RELEASE_EXPORT ReleaseDownload
{
public:
    ReleaseDownload(ReleaseSource &source,
                    SignedManifest signedManifest,
                    ReleaseManifest manifest,
                    QString stagingFolder);
    ~ReleaseDownload();

    // Fetches the next chunk; true when all files are staged and checked.
    UpgradeResult<bool> step();

    qint64 bytesDone() const { return m_bytesDone; }
    qint64 bytesTotal() const { return m_manifest.totalSize(); }
    int fileIndex() const { return m_fileIndex; }
    int fileCount() const { return int(m_manifest.files().size()); }
    // The file being fetched; empty when none is.
    QString currentFile() const;

private:
    UpgradeResult<> openCurrent();
    UpgradeResult<> finishCurrent();
    UpgradeResult<> stageManifest();
    UpgradeError writeFailed(const QString &fileName, const QString &reason, bool full) const;

    ReleaseSource &m_source;
    SignedManifest m_signed;
    ReleaseManifest m_manifest;
    QString m_staging;
    int m_fileIndex = 0;
    qint64 m_offset = 0;
    qint64 m_bytesDone = 0;
    std::unique_ptr<QSaveFile> m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    bool m_done = false;
};

} // namespace Tarvo::Release
