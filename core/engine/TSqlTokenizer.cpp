#include "TSqlTokenizer.h"

namespace Tarvo::Engine {

namespace {

char32_t codePointAt(QStringView s, qsizetype i, qsizetype *length)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isWordStart(char32_t c)
{
    return c == U'_' || c == U'#' || QChar::isLetter(c);
}

bool isAsciiWordPart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
           || c == u'_' || c == u'#' || c == u'@' || c == u'$';
}

bool isWordPart(char32_t c)
{
    return c == U'_' || c == U'#' || c == U'@' || c == U'$' || QChar::isLetterOrNumber(c)
           || QChar::isMark(c);
}

qsizetype skipWordPart(QStringView s, qsizetype i)
{
    qsizetype length = 0;
    while (i < s.size()) {
        // Names are mostly ASCII: the Unicode tables only for the rest.
        if (const char16_t c = s[i].unicode(); c < 0x80) {
            if (!isAsciiWordPart(c))
                break;
            ++i;
        } else if (isWordPart(codePointAt(s, i, &length))) {
            i += length;
        } else {
            break;
        }
    }
    return i;
}

// Returns the index after the closing quote; a doubled quote is an escape.
qsizetype skipQuoted(QStringView s, qsizetype i, QChar quote, bool *terminated)
{
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    *terminated = false;
    return i;
}

qsizetype skipBlockComment(QStringView s, qsizetype i, bool *terminated)
{
    int depth = 1;
    i += 2;
    while (i < s.size()) {
        if (s[i] == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
            ++depth;
            i += 2;
        } else if (s[i] == u'*' && i + 1 < s.size() && s[i + 1] == u'/') {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    *terminated = false;
    return i;
}

qsizetype skipNumber(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    if (s[i] == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        i += 2;
        while (i < n && isHexDigit(s[i]))
            ++i;
        return i;
    }
    while (i < n && isAsciiDigit(s[i]))
        ++i;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isAsciiDigit(s[i]))
            ++i;
    }
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        if (j < n && isAsciiDigit(s[j])) {
            i = j;
            while (i < n && isAsciiDigit(s[i]))
                ++i;
        }
    }
    return i;
}

// Length of the operator at i, 0 if none.
qsizetype punctLength(QStringView s, qsizetype i)
{
    static constexpr char16_t singles[] = u"(),;.+-*/%=<>!&|^~:";
    const QChar c = s[i];
    if (i + 1 < s.size()) {
        const QChar d = s[i + 1];
        if ((c == u'<' && (d == u'>' || d == u'=')) || (c == u'>' && d == u'=')
            || (c == u'!' && (d == u'=' || d == u'<' || d == u'>')))
            return 2;
    }
    for (char16_t p : singles) {
        if (p != 0 && c == p)
            return 1;
    }
    return 0;
}

QString unescape(QStringView inner, QChar quote)
{
    QString result = inner.toString();
    result.replace(QString(2, quote), QString(quote));
    return result;
}

} // namespace

bool equalsIgnoringAsciiCase(QStringView text, QLatin1String ascii)
{
    if (text.size() != ascii.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t a = text[i].unicode();
        char16_t b = char16_t(uchar(ascii[i].toLatin1()));
        if (a >= u'A' && a <= u'Z')
            a += 32;
        if (b >= u'A' && b <= u'Z')
            b += 32;
        if (a != b)
            return false;
    }
    return true;
}

bool TSqlToken::isTrivia() const
{
    return kind == TSqlTokenKind::Whitespace || kind == TSqlTokenKind::LineComment
           || kind == TSqlTokenKind::BlockComment;
}

bool TSqlToken::isPunct(QLatin1String punct) const
{
    return kind == TSqlTokenKind::Punct && text == punct;
}

bool TSqlToken::isWord(QLatin1String keyword) const
{
    return kind == TSqlTokenKind::Word && equalsIgnoringAsciiCase(text, keyword);
}

bool TSqlToken::isName() const
{
    return kind == TSqlTokenKind::Word || kind == TSqlTokenKind::BracketName
           || kind == TSqlTokenKind::QuotedName;
}

bool TSqlToken::isName(QLatin1String name) const
{
    return isName() && equalsIgnoringAsciiCase(value(), name);
}

QString TSqlToken::value() const
{
    const QStringView t(text);
    const qsizetype closing = terminated ? 1 : 0;
    switch (kind) {
    case TSqlTokenKind::StringLiteral:
        return unescape(t.mid(1, t.size() - 1 - closing), u'\'');
    case TSqlTokenKind::NationalString:
        return unescape(t.mid(2, t.size() - 2 - closing), u'\'');
    case TSqlTokenKind::BracketName:
        return unescape(t.mid(1, t.size() - 1 - closing), u']');
    case TSqlTokenKind::QuotedName:
        return unescape(t.mid(1, t.size() - 1 - closing), u'"');
    default:
        return text;
    }
}

TSqlTokenSpan scanToken(QStringView sql, qsizetype start)
{
    const qsizetype n = sql.size();
    qsizetype i = start;
    const QChar c = sql[i];
    const QChar next = i + 1 < n ? sql[i + 1] : QChar();
    TSqlTokenKind kind = TSqlTokenKind::Other;
    bool terminated = true;
    qsizetype length = 0;
    const char32_t cp = codePointAt(sql, i, &length);

    if (c.isSpace()) {
        kind = TSqlTokenKind::Whitespace;
        while (i < n && sql[i].isSpace())
            ++i;
    } else if (c == u'-' && next == u'-') {
        kind = TSqlTokenKind::LineComment;
        i += 2;
        while (i < n && sql[i] != u'\n' && sql[i] != u'\r')
            ++i;
    } else if (c == u'/' && next == u'*') {
        kind = TSqlTokenKind::BlockComment;
        i = skipBlockComment(sql, i, &terminated);
    } else if (c == u'\'') {
        kind = TSqlTokenKind::StringLiteral;
        i = skipQuoted(sql, i + 1, u'\'', &terminated);
    } else if ((c == u'N' || c == u'n') && next == u'\'') {
        kind = TSqlTokenKind::NationalString;
        i = skipQuoted(sql, i + 2, u'\'', &terminated);
    } else if (c == u'[') {
        kind = TSqlTokenKind::BracketName;
        i = skipQuoted(sql, i + 1, u']', &terminated);
    } else if (c == u'"') {
        kind = TSqlTokenKind::QuotedName;
        i = skipQuoted(sql, i + 1, u'"', &terminated);
    } else if (isAsciiDigit(c)) {
        kind = TSqlTokenKind::Number;
        i = skipNumber(sql, i);
    } else if (c == u'@') {
        kind = TSqlTokenKind::Variable;
        i = skipWordPart(sql, i + 1);
    } else if (isWordStart(cp)) {
        kind = TSqlTokenKind::Word;
        i = skipWordPart(sql, i + length);
    } else if (const qsizetype p = punctLength(sql, i)) {
        kind = TSqlTokenKind::Punct;
        i += p;
    } else {
        i += length; // keeps a surrogate pair together
    }
    return {kind, i, terminated};
}

QList<TSqlToken> tokenize(QStringView sql)
{
    QList<TSqlToken> tokens;
    for (qsizetype i = 0; i < sql.size();) {
        const TSqlTokenSpan span = scanToken(sql, i);
        tokens.append({span.kind, sql.sliced(i, span.end - i).toString(), span.terminated});
        i = span.end;
    }
    return tokens;
}

} // namespace Tarvo::Engine
