#include "Version.h"

#include <QStringList>

TVersion::TVersion(const QString &text)
{
    // Each dotted part is read on its own, so that a damaged part costs only itself.
    QList<int> parts(4, 0);
    const QStringList pieces = text.trimmed().split(QLatin1Char('.'));
    bool allGood = pieces.size() == 4;
    for (int i = 0; i < pieces.size() && i < 4; ++i) {
        const QString piece = pieces.at(i).trimmed();
        qsizetype end = 0;
        const QVersionNumber number = QVersionNumber::fromString(piece, &end);
        // One plain decimal number and nothing else: no sign, no suffix, within an int.
        const bool whole = !piece.isEmpty() && piece.front() >= u'0' && piece.front() <= u'9'
                           && end == piece.size() && number.segmentCount() == 1;
        if (whole)
            parts[i] = number.majorVersion();
        else
            allGood = false;
    }
    m_number = QVersionNumber(parts);
    m_valid = allGood;
}
