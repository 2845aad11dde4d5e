#include "ChannelLog.h"

#include <QCryptographicHash>

namespace Tarvo::Channel {

Q_LOGGING_CATEGORY(lcChannel, "tarvo.channel", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChannelAudit, "tarvo.channel.audit", QtInfoMsg)

QString logSafe(const QString &text)
{
    constexpr qsizetype MaxLength = 200;
    QString safe = text.left(MaxLength);
    for (QChar &c : safe) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char('?');
    }
    if (text.size() > MaxLength)
        safe += QStringLiteral("…");
    return safe;
}

QString clientDigest(const QByteArray &clientId)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(clientId, QCryptographicHash::Sha256).left(4).toHex());
}

QString describeSession(const SessionInfo &info)
{
    QString text
        = QStringLiteral("session %1 from %2").arg(info.sessionId).arg(info.peer.toString());
    if (!info.organisation.isEmpty())
        text += QStringLiteral(", organisation \"%1\"").arg(logSafe(info.organisation));
    if (!info.clientId.isEmpty())
        text += QStringLiteral(", client %1").arg(clientDigest(info.clientId));
    if (info.accountSet)
        text += QStringLiteral(", account set %1").arg(*info.accountSet);
    if (!info.user.isEmpty())
        text += QStringLiteral(", user \"%1\"").arg(logSafe(info.user));
    return text;
}

} // namespace Tarvo::Channel
