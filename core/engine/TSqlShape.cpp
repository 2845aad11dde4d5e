#include "TSqlShape.h"

#include "TSqlTokenizer.h"

#include <QVarLengthArray>

namespace Tarvo::Engine {

namespace {

using Kind = TSqlTokenKind;
using L1 = QLatin1String;

bool isAnyWord(QStringView word, std::initializer_list<L1> keywords)
{
    for (const L1 &keyword : keywords) {
        if (equalsIgnoringAsciiCase(word, keyword))
            return true;
    }
    return false;
}

// Where literals keep their place at one level of parentheses.
struct Level
{
    // The parenthesis itself was opened where literals keep their place (inside a result
    // column, after TOP or OBJECT_ID).
    bool keepsAll = false;
    // Between SELECT and the end of its result columns: an unnamed column is named by its text.
    bool resultColumns = false;
    // ORDER BY, GROUP BY (HAVING with it), LIMIT, OFFSET: a bare number there is a column's
    // position or a count, not a value.
    bool tail = false;

    bool keepsLiterals() const { return keepsAll || resultColumns || tail; }
};

// The words that move a level of parentheses from one part of a SELECT to the next.
enum class ClauseWord { None, Select, Tail, Compound, Other };

// One comparison per word at most: most words of a statement are names.
ClauseWord clauseWord(QStringView word)
{
    const auto is = [word](const char *keyword) {
        return equalsIgnoringAsciiCase(word, L1(keyword));
    };
    const char16_t first = word.isEmpty() ? u'\0' : char16_t(word.front().unicode() | 0x20);
    switch (word.size()) {
    case 4:
        return (first == u'f' && is("FROM")) || (first == u'i' && is("INTO")) ? ClauseWord::Other
                                                                              : ClauseWord::None;
    case 5:
        switch (first) {
        case u'o':
            return is("ORDER") ? ClauseWord::Tail : ClauseWord::None;
        case u'g':
            return is("GROUP") ? ClauseWord::Tail : ClauseWord::None;
        case u'l':
            return is("LIMIT") ? ClauseWord::Tail : ClauseWord::None;
        case u'u':
            return is("UNION") ? ClauseWord::Compound : ClauseWord::None;
        case u'w':
            return is("WHERE") ? ClauseWord::Other : ClauseWord::None;
        default:
            return ClauseWord::None;
        }
    case 6:
        switch (first) {
        case u's':
            return is("SELECT") ? ClauseWord::Select : ClauseWord::None;
        case u'o':
            return is("OFFSET") ? ClauseWord::Tail : ClauseWord::None;
        case u'e':
            return is("EXCEPT") ? ClauseWord::Compound : ClauseWord::None;
        case u'h':
            return is("HAVING") ? ClauseWord::Other : ClauseWord::None;
        case u'w':
            return is("WINDOW") ? ClauseWord::Other : ClauseWord::None;
        default:
            return ClauseWord::None;
        }
    case 9:
        return first == u'i' && is("INTERSECT") ? ClauseWord::Compound : ClauseWord::None;
    default:
        return ClauseWord::None;
    }
}

void enterWord(Level &level, QStringView word)
{
    switch (clauseWord(word)) {
    case ClauseWord::Select:
        level.resultColumns = true;
        level.tail = false;
        break;
    case ClauseWord::Tail: // ORDER, GROUP, LIMIT, OFFSET
        level.resultColumns = false;
        level.tail = true;
        break;
    case ClauseWord::Compound: // UNION, EXCEPT, INTERSECT
        level.resultColumns = false;
        level.tail = false;
        break;
    case ClauseWord::Other: // FROM, WHERE, HAVING, WINDOW, INTO
        level.resultColumns = false;
        break;
    case ClauseWord::None:
        break;
    }
}

// The value SQLite makes of a literal token, or an invalid QVariant where binding it could
// behave differently from the literal.
QVariant literalValue(Kind kind, QStringView token)
{
    if (kind == Kind::Number) {
        for (const QChar c : token) {
            if (c < u'0' || c > u'9')
                return {}; // 1.5, 1e3, 0x1F: reals and blobs-to-be keep their text
        }
        if (token.size() > 1 && token.front() == u'0')
            return {}; // 007 would come back as 7
        bool ok = false;
        const qlonglong number = token.toLongLong(&ok);
        return ok ? QVariant(number) : QVariant(); // beyond 64 bits SQLite reads a real
    }
    const qsizetype open = kind == Kind::NationalString ? 2 : 1;
    const QStringView inner = token.sliced(open, token.size() - open - 1);
    // SQLite's tokenizer ends a literal at a NUL character; a bound value would not.
    if (inner.contains(QChar(0)))
        return {};
    // SQLite refuses a text with a lone surrogate, but takes it as a bound value.
    if (!inner.isValidUtf16())
        return {};
    QString value = inner.toString();
    value.replace(QLatin1String("''"), QLatin1String("'"));
    return value;
}

// Whether a placeholder may stand in for the token [begin, end): with a blank or an operator on
// either side it cannot join a neighbour into another token, neither in SQLite nor in Qt's own
// scan for placeholders. '(' after it would make Qt's ":0(…)" one name.
bool standsAlone(QStringView sql, qsizetype begin, qsizetype end, Kind previous)
{
    if (begin > 0 && previous != Kind::Whitespace && previous != Kind::Punct)
        return false;
    if (end >= sql.size())
        return true;
    const TSqlTokenSpan next = scanToken(sql, end);
    return next.kind == Kind::Whitespace || (next.kind == Kind::Punct && sql[end] != u'(');
}

} // namespace

TSqlShape TSqlShape::of(QStringView tsql)
{
    TSqlShape shape;
    const auto unchanged = [&shape, tsql] {
        shape.m_text = tsql.toString();
        shape.m_values.clear();
        return shape;
    };

    QVarLengthArray<Level, 16> levels(1);
    bool statementStart = true;
    Kind previous = Kind::Whitespace; // the token before, trivia included
    QStringView lastWord;             // the last significant token, when it is a word
    qsizetype copied = 0;             // tsql is copied into the shape up to here
    for (qsizetype i = 0; i < tsql.size();) {
        const TSqlTokenSpan span = scanToken(tsql, i);
        const QStringView token = tsql.sliced(i, span.end - i);
        if (!span.terminated)
            return unchanged();
        Level &level = levels.back();
        switch (span.kind) {
        case Kind::Whitespace:
            break;
        case Kind::LineComment:
        case Kind::BlockComment:
        case Kind::Variable:
        case Kind::Other:
            // Qt scans the text for placeholders without knowing comments; SQLite reads @x,
            // '?' and '$x' as parameters of its own.
            return unchanged();
        case Kind::Punct: {
            const char16_t punct = token.size() == 1 ? token.front().unicode() : u'\0';
            if (punct == u':' || (statementStart && punct != u';'))
                return unchanged();
            if (punct == u'(') {
                const bool keepsAll
                    = level.keepsLiterals() || isAnyWord(lastWord, {L1("TOP"), L1("OBJECT_ID")});
                levels.append(Level{keepsAll});
            } else if (punct == u')') {
                if (levels.size() > 1)
                    levels.pop_back();
            } else if (punct == u';') {
                levels.resize(1);
                levels.back() = Level{};
                statementStart = true;
            }
            break;
        }
        case Kind::Word:
            if (statementStart) {
                // DDL and everything else keeps its literals: DEFAULT 0, IDENTITY(1,1), SET
                // options and the like are part of what the statement is.
                if (!isAnyWord(
                        token,
                        {L1("SELECT"), L1("INSERT"), L1("UPDATE"), L1("DELETE"), L1("WITH")}))
                    return unchanged();
                statementStart = false;
            }
            enterWord(level, token);
            break;
        case Kind::BracketName:
        case Kind::QuotedName:
            if (statementStart)
                return unchanged();
            break;
        case Kind::StringLiteral:
        case Kind::NationalString:
        case Kind::Number: {
            if (statementStart)
                return unchanged();
            if (level.keepsLiterals() || equalsIgnoringAsciiCase(lastWord, L1("TOP"))
                || !standsAlone(tsql, i, span.end, previous))
                break;
            QVariant value = literalValue(span.kind, token);
            if (!value.isValid())
                break;
            if (shape.m_text.isEmpty())
                shape.m_text.reserve(tsql.size());
            shape.m_text += tsql.sliced(copied, i - copied);
            shape.m_text += QLatin1Char('?');
            copied = span.end;
            shape.m_values.append(std::move(value));
            break;
        }
        }
        if (span.kind != Kind::Whitespace)
            lastWord = span.kind == Kind::Word ? token : QStringView();
        previous = span.kind;
        i = span.end;
    }
    if (shape.m_values.isEmpty())
        return unchanged();
    shape.m_text += tsql.sliced(copied);
    return shape;
}

QString TSqlShape::sqliteLiteral(const QVariant &value)
{
    if (value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    QString text = value.toString();
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

qsizetype TSqlShape::placeholderCount(QStringView sql)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const TSqlTokenSpan span = scanToken(sql, i);
        if (span.kind == Kind::Other && span.end == i + 1 && sql[i] == u'?')
            ++count;
        i = span.end;
    }
    return count;
}

QString TSqlShape::withLiterals(QStringView sql, const QVariantList &values, qsizetype first)
{
    QString result;
    result.reserve(sql.size() + 16 * (values.size() - first));
    qsizetype next = first;
    for (qsizetype i = 0; i < sql.size();) {
        const TSqlTokenSpan span = scanToken(sql, i);
        if (span.kind == Kind::Other && span.end == i + 1 && sql[i] == u'?' && next < values.size())
            result += sqliteLiteral(values.at(next++));
        else
            result += sql.sliced(i, span.end - i);
        i = span.end;
    }
    return result;
}

} // namespace Tarvo::Engine
