#include "PasswordEncoding.h"

#include "Global.h"
#include "StringCodec.h"
#include "ZQConfiguration.h"

using Tarvo::StringCodec;

namespace {
StringCodec siteCodec()
{
    return StringCodec(Global().GetConfiguration().siteKey());
}
} // namespace

QString EncodeString(const QString &text)
{
    return siteCodec().encode(text);
}

QString DecodeString(const QString &text)
{
    return siteCodec().decode(text);
}

namespace Tarvo {

QString encodeStringLegacy(const QString &text)
{
    return siteCodec().encodeLegacy(text);
}

bool storedPasswordMatches(const QString &stored, const QString &password)
{
    const std::optional<QString> decoded = siteCodec().tryDecode(stored);
    return decoded && *decoded == password;
}

} // namespace Tarvo
