// DecodeString: the stored passwords of the catalogue and the configuration's ConStr, decoded
// with the site key. Checks: whatever is stored, decoding returns (text or nothing), and a text
// it returns encodes to a code that decodes to it again.

#include "FuzzSupport.h"
#include "StringCodec.h"

using Tarvo::StringCodec;
using Tarvo::Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const StringCodec codec(QByteArrayLiteral("0123456789abcdef0123456789abcdef"));
    // Codes are ASCII; read the bytes one per character so that every byte value reaches it.
    const QString code
        = size > 0 && data[0] == 1
              ? Tarvo::Fuzz::textOf(data, size)
              : QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = codec.decode(code);
    if (text.isEmpty())
        return 0;
    const QString again = codec.encode(text);
    check(codec.decode(again) == text, "a decoded text does not survive encoding", code, text);
    return 0;
}
