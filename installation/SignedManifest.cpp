#include "SignedManifest.h"

namespace Tarvo::Release {

QByteArray SignedManifest::signatureFileText() const
{
    return signature.toBase64() + '\n';
}

QByteArray SignedManifest::signatureFromFileText(const QByteArray &text)
{
    const auto decoded
        = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that is no base64 stays as it is: not empty, so it counts as a wrong signature rather
    // than as none.
    return decoded ? decoded.decoded : text.trimmed();
}

} // namespace Tarvo::Release
