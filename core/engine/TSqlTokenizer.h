#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

namespace Tarvo::Engine {

enum class TSqlTokenKind {
    Whitespace,
    LineComment,    // -- up to the end of the line
    BlockComment,   // /* ... */, nesting as in T-SQL
    StringLiteral,  // '...' with '' inside
    NationalString, // N'...'
    BracketName,    // [...] with ]] inside
    QuotedName,     // "..." with "" inside
    Number,
    Word,     // identifier or keyword
    Variable, // @name, @@name
    Punct,    // one character, or <> <= >= != !< !>
    Other
};

// One lexical piece of a T-SQL text. text is the exact slice of the source, so the texts of all
// tokens of a text concatenate back to it.
struct TSqlToken
{
    TSqlTokenKind kind = TSqlTokenKind::Other;
    QString text;
    // False for a literal, comment or quoted name cut off by the end of the text.
    bool terminated = true;

    bool isTrivia() const;
    bool isPunct(QLatin1String punct) const;
    // A Word equal to keyword, ignoring ASCII case only (keywords are ASCII; Unicode case
    // folding would make odd letters match).
    bool isWord(QLatin1String keyword) const;
    bool isName() const; // Word, BracketName or QuotedName
    // A name (bare, bracketed or quoted) whose value is name, ignoring ASCII case.
    bool isName(QLatin1String name) const;
    // A name without its quoting, or a string literal's content without quotes and escapes.
    QString value() const;
};

// Where the token that starts at index `start` of a text ends, without copying it: what
// tokenize() is made of, for scans that only look at the tokens.
struct TSqlTokenSpan
{
    TSqlTokenKind kind;
    qsizetype end;
    bool terminated;
};
TSqlTokenSpan scanToken(QStringView sql, qsizetype start);

// Splits sql into tokens. Never fails: an unterminated literal, comment or bracket runs to the end
// of the text, and anything unknown becomes an Other token.
QList<TSqlToken> tokenize(QStringView sql);

bool equalsIgnoringAsciiCase(QStringView text, QLatin1String ascii);

} // namespace Tarvo::Engine
