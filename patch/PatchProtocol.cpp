#include "PatchProtocol.h"

#include <QtEndian>

namespace Tarvo::Patch {

Q_LOGGING_CATEGORY(lcPatch, "tarvo.patch", QtWarningMsg)

namespace Protocol {

QByteArray encodeInt32(qint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

qint32 decodeInt32(const QByteArray &fourBytes)
{
    Q_ASSERT(fourBytes.size() == 4);
    return qFromBigEndian<qint32>(fourBytes.constData());
}

QByteArray encodeVersion(const QString &version)
{
    QByteArray bytes;
    bytes.reserve(version.size());
    for (const QChar c : version)
        bytes.append(c.unicode() <= 0xff ? char(c.unicode()) : '?');
    return bytes;
}

QString decodeVersion(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray replyLine(int code, const QByteArray &text)
{
    return QByteArray::number(code) + ' ' + text + "\r\n";
}

} // namespace Protocol
} // namespace Tarvo::Patch
