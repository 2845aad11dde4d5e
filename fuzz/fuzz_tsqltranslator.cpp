// The T-SQL tokenizer and translator of the embedded engine, which every statement of the shell,
// the packages and the SQL console passes through. Checks: tokens reassemble the input, a text
// without rewritable constructs comes back unchanged, and no N'' or [name] survives translation.

#include "FuzzSupport.h"
#include "TSqlTokenizer.h"
#include "TSqlTranslator.h"

using namespace Tarvo::Engine;
using Tarvo::Fuzz::check;

namespace {

// Whether the translator may change the text, judged on its tokens alone and on the generous side.
bool mayBeRewritten(const QList<TSqlToken> &tokens)
{
    static const QLatin1String triggers[] = {QLatin1String("dbo"),
                                             QLatin1String("sysobjects"),
                                             QLatin1String("isnull"),
                                             QLatin1String("getdate"),
                                             QLatin1String("object_id"),
                                             QLatin1String("top")};
    // Only rewritten inside CREATE TABLE/INDEX.
    static const QLatin1String createClauses[] = {QLatin1String("identity"),
                                                  QLatin1String("clustered"),
                                                  QLatin1String("nonclustered"),
                                                  QLatin1String("on"),
                                                  QLatin1String("with"),
                                                  QLatin1String("max"),
                                                  QLatin1String("textimage_on"),
                                                  QLatin1String("filestream_on")};
    bool create = false;
    bool createClause = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TSqlToken &t = tokens[i];
        if (t.kind == TSqlTokenKind::NationalString || t.kind == TSqlTokenKind::BracketName)
            return true;
        if (t.isPunct(QLatin1String(".")) && i + 1 < tokens.size()
            && tokens[i + 1].isPunct(QLatin1String("."))) // db..T
            return true;
        for (const QLatin1String &w : triggers) {
            if (t.isName(w))
                return true;
        }
        create = create || t.isWord(QLatin1String("create"));
        for (const QLatin1String &w : createClauses)
            createClause = createClause || t.isWord(w);
    }
    return create && createClause;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = Tarvo::Fuzz::textOf(data, size);

    const QList<TSqlToken> tokens = tokenize(input);
    QString reassembled;
    for (const TSqlToken &t : tokens) {
        check(!t.text.isEmpty(), "empty token", input);
        reassembled += t.text;
    }
    check(reassembled == input, "tokens do not reassemble the input", input, reassembled);

    const QString output = TSqlTranslator().translate(input);
    if (!mayBeRewritten(tokens))
        check(output == input, "text without rewritable constructs was changed", input, output);
    for (const TSqlToken &t : tokenize(output)) {
        check(t.kind != TSqlTokenKind::NationalString, "N'' left in the output", input, output);
        check(t.kind != TSqlTokenKind::BracketName || !t.terminated,
              "[name] left in the output",
              input,
              output);
    }
    return 0;
}
