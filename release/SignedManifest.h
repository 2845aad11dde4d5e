#pragma once

#include "ReleaseManifest.h"
#include "UpgradeError.h"
#include "VerifyingKey.h"
#include "release_global.h"

#include <QByteArray>

namespace Tarvo::Release {

// A manifest as the publisher signed it: its exact bytes and the Ed25519 signature of them.
// It is read only through verified(), so that no field of an unsigned or altered manifest is
// ever acted on.
struct TARVO_RELEASE_EXPORT SignedManifest
{
    QByteArray manifest;
    QByteArray signature; // 64 raw bytes

    // The manifest when `key` signed exactly these bytes and they form a valid manifest.
    UpgradeResult<ReleaseManifest> verified(const VerifyingKey &key) const;

    // The signature as it is kept in a file: base64 on one line.
    QByteArray signatureFileText() const;
    // The signature from that text (empty text: no signature).
    static QByteArray signatureFromFileText(const QByteArray &text);
};

} // namespace Tarvo::Release
