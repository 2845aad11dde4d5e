#include "PasswordEncoding.h"

#include "Global.h"
#include "StringCodec.h"
#include "ZQConfiguration.h"

using Tarvo::StringCodec;

QString EncodeString(const QString &text)
{
    return StringCodec(Global().GetConfiguration().siteKey()).encode(text);
}

QString DecodeString(const QString &text)
{
    return StringCodec(Global().GetConfiguration().siteKey()).decode(text);
}
