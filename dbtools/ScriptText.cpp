#include "ScriptText.h"

#include <QStringDecoder>

namespace Tarvo::DbTools {

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

bool isGo(QStringView line)
{
    const QString word = trimBlanks(line);
    // Letters a–z only: "ｇｏ" or a dotted capital is not GO.
    return word.size() == 2 && (word[0] == u'G' || word[0] == u'g')
           && (word[1] == u'O' || word[1] == u'o');
}

QStringList lines(const QString &text)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        result << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        result << text.mid(start);
    return result;
}

} // namespace

QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QStringList splitScript(const QString &text)
{
    static const QString lineBreak = QStringLiteral("\r\n");
    QStringList batches;
    QString batch;
    for (const QString &line : lines(text)) {
        if (isGo(line)) {
            batches << batch;
            batch.clear();
        } else {
            batch += lineBreak + line;
        }
    }
    if (!trimBlanks(batch).isEmpty())
        batches << batch;
    return batches;
}

QString decodeScriptFile(const QByteArray &bytes)
{
    // Stateless: a broken sequence at the very end becomes U+FFFD instead of vanishing.
    const auto flags = QStringConverter::Flag::Stateless;
    if (const auto encoding = QStringConverter::encodingForData(bytes))
        return QStringDecoder(*encoding, flags).decode(bytes);
    return QStringDecoder(QStringConverter::System, flags).decode(bytes);
}

} // namespace Tarvo::DbTools
