#include "ChannelLog.h"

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

} // namespace Tarvo::Channel
