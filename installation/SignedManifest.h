#pragma once

#include "ReleaseManifest.h"
#include "installation_global.h"

#include <QByteArray>

namespace Tarvo::Release {

// A manifest as the publisher signed it: its exact bytes and the Ed25519 signature of them.
// It is read only through VerifyingKey::verified(), so that no field of an unsigned or altered
// manifest is ever acted on.
struct TARVO_INSTALLATION_EXPORT SignedManifest
{
    QByteArray manifest;
    QByteArray signature; // 64 raw bytes

    // The signature as it is kept in a file: base64 on one line.
    QByteArray signatureFileText() const;
    // The signature from that text (empty text: no signature).
    static QByteArray signatureFromFileText(const QByteArray &text);
};

} // namespace Tarvo::Release
