#include "Version.h"

#include <QStringList>

TVersion::TVersion(const QString &text)
{
    const QStringList pieces = text.trimmed().split(QLatin1Char('.'));
    bool allGood = pieces.size() == 4;
    for (int i = 0; i < pieces.size() && i < 4; ++i) {
        const QString piece = pieces.at(i).trimmed();
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        const bool digitsOnly = !piece.isEmpty()
                                && std::all_of(piece.begin(), piece.end(),
                                               [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (ok && digitsOnly && value >= 0) {
            m_parts[i] = value;
        } else {
            allGood = false;
        }
    }
    m_valid = allGood;
}

QString TVersion::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(m_parts[0]).arg(m_parts[1]).arg(m_parts[2]).arg(m_parts[3]);
}
