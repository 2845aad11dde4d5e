// The SQL console's script files: their bytes decoded as their byte-order mark says, then cut
// into batches at the GO lines. Checks: no batch holds a GO line or a line break of the input
// other than the CR LF the splitter puts before each line, every line of the input that is not
// GO lands in a batch in order, and the number of batches follows from the GO lines.

#include "FuzzSupport.h"
#include "ScriptText.h"

#include <QStringList>

using Tarvo::Fuzz::check;
using namespace Tarvo::DbTools;

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

bool isGo(const QString &line)
{
    const QString word = trimBlanks(line);
    static const QStringList spellings{
        QStringLiteral("GO"), QStringLiteral("Go"), QStringLiteral("gO"), QStringLiteral("go")};
    return spellings.contains(word);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = decodeScriptFile(Tarvo::Fuzz::bytesOf(data, size));
    const QStringList batches = splitScript(text);

    // The input's lines, cut independently: CR LF is one break, any other break ends a line.
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            line += text[i];
            continue;
        }
        lines << line;
        line.clear();
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    if (!line.isEmpty())
        lines << line;

    QString expected; // every line that is not GO, each after a CR LF, batch after batch
    int goLines = 0;
    QString afterLastGo;
    for (const QString &l : lines) {
        if (isGo(l)) {
            ++goLines;
            afterLastGo.clear();
        } else {
            expected += QLatin1String("\r\n") + l;
            afterLastGo += QLatin1String("\r\n") + l;
        }
    }
    const bool trailingBatch = !trimBlanks(afterLastGo).isEmpty();
    check(batches.size() == goLines + (trailingBatch ? 1 : 0), "wrong number of batches", text);

    QString joined;
    for (const QString &batch : batches) {
        check(batch.isEmpty() || batch.startsWith(QLatin1String("\r\n")),
              "a batch does not begin with a line break",
              text,
              batch);
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (batch[i] == u'\r')
                check(i + 1 < batch.size() && batch[i + 1] == u'\n',
                      "a bare CR in a batch",
                      text,
                      batch);
            else if (isLineBreak(batch[i]))
                check(batch[i] == u'\n' && i > 0 && batch[i - 1] == u'\r',
                      "an input line break in a batch",
                      text,
                      batch);
        }
        for (const QString &l : batch.split(QLatin1String("\r\n")))
            check(!isGo(l), "a GO line inside a batch", text, batch);
        joined += batch;
    }
    // The blanks after the last GO make no batch and are the only lines dropped.
    const QString dropped = trailingBatch ? QString() : afterLastGo;
    check(joined + dropped == expected, "lines lost, added or reordered", text, joined);
    return 0;
}
