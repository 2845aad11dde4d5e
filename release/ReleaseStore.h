#pragma once

#include "ReleaseManifest.h"
#include "ReleaseSource.h"
#include "UpgradeError.h"
#include "VerifyingKey.h"
#include "release_global.h"

#include <QString>
#include <QStringList>

namespace Tarvo::Release {

class SigningKey;

// The releases the application server offers, in a folder its configuration names. Each
// release is a folder named by its version:
//
//   <store>/1.0.0.2/Release.manifest   the manifest, as signed
//   <store>/1.0.0.2/Release.sig        its signature, base64
//   <store>/1.0.0.2/files/…            the files, laid out as in the application folder
//
// publish() builds a release in a hidden folder of the store and renames it into place, so the
// server never sees half a release. A published version is never changed; to withdraw one, an
// administrator deletes its folder. The newest release is the one with the highest version.
//
// One store may serve several sessions at once, each on its own thread: it keeps nothing in
// memory, so reading is safe from any thread and a release withdrawn and published again is
// served as it now is.
class TARVO_RELEASE_EXPORT ReleaseStore final : public ReleaseSource
{
public:
    struct Published
    {
        ReleaseManifest manifest;
        QStringList skipped;     // files of the site that were left out
        bool keyAdded = false;   // the folder had no key file: the signing key's was added
        bool keyChanged = false; // the release carries another key than the one it is signed with
    };
    // Whether a release may carry another key than the one that signs it: the key that the
    // workstations installing it will check every later release with.
    enum class KeyChange { Refuse, Allow };

    explicit ReleaseStore(const QString &folder);

    QString folder() const { return m_folder; }

    // Makes a release of version `version` from the files under `sourceFolder` (subfolders
    // included, every file as it is), signs its manifest with `key` and stores it. The site's
    // own files (Tarvo.ini, Data/, Profile/, …) are left out and listed. Every release carries
    // the key file (VerifyingKey::fileName()): the folder's, which must be a key, and unless
    // `keyChange` allows it the public half of `key`; when the folder has none, that of `key` is
    // added. Refuses a version that is not four dotted numbers, one already published, one not
    // above the newest, and a folder without files.
    Result<Published> publish(const QString &sourceFolder,
                              const TVersion &version,
                              const SigningKey &key,
                              KeyChange keyChange = KeyChange::Refuse);

    // The published versions, lowest first.
    QList<TVersion> versions() const;
    Result<SignedManifest> release(const TVersion &version) const;
    // Checks a stored release as a workstation would: the signature under `key`, then every
    // file's size and SHA-256.
    UpgradeResult<ReleaseManifest> verify(const TVersion &version, const VerifyingKey &key) const;

    Result<std::optional<SignedManifest>> newestRelease() override;
    Result<QByteArray>
    readChunk(const QString &version, const QString &path, qint64 offset, qint64 length) override;

private:
    QString releaseFolder(const TVersion &version) const;
    Result<ReleaseManifest> manifestOf(const TVersion &version) const;

    QString m_folder;
};

} // namespace Tarvo::Release
