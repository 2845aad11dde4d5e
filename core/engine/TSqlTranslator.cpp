#include "TSqlTranslator.h"

#include "TSqlTokenizer.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <utility>

namespace Tarvo::Engine {

namespace {

using Kind = TSqlTokenKind;
using L1 = QLatin1String;

// Dates are stored as ISO text; %f gives seconds with milliseconds.
const QLatin1String kNow("strftime('%Y-%m-%d %H:%M:%f','now','localtime')");

// sysobjects for the embedded engine: user tables and views of the open database file.
const QLatin1String kSysObjects("(SELECT rowid AS id, name,"
                                " CASE type WHEN 'table' THEN 'U' ELSE 'V' END AS xtype,"
                                " CASE type WHEN 'table' THEN 'U' ELSE 'V' END AS type"
                                " FROM sqlite_master WHERE type IN ('table','view') AND name NOT "
                                "LIKE 'sqlite\\_%' ESCAPE '\\')");

// The original tokens with the passes' edits on top. Passes look at the original stream, so an
// edit made by one pass never hides from another the structure it needs to see.
class Rewriter
{
public:
    explicit Rewriter(QList<TSqlToken> tokens)
        : m_tokens(std::move(tokens))
        , m_replacement(m_tokens.size())
        , m_suffix(m_tokens.size())
        , m_match(m_tokens.size(), -1)
        , m_enclosing(m_tokens.size(), -1)
    {
        QList<int> open;
        for (int i = 0; i < size(); ++i) {
            m_enclosing[i] = open.isEmpty() ? -1 : open.constLast();
            if (isPunct(i, L1("("))) {
                open.append(i);
            } else if (isPunct(i, L1(")")) && !open.isEmpty()) {
                m_match[i] = open.constLast();
                m_match[open.takeLast()] = i;
                m_enclosing[i] = open.isEmpty() ? -1 : open.constLast();
            } else if (isPunct(i, L1(";"))) {
                open.clear(); // parentheses never span statements
                m_enclosing[i] = -1;
            }
        }
    }

    int size() const { return int(m_tokens.size()); }
    const TSqlToken &at(int i) const { return m_tokens.at(i); }
    bool changed() const { return m_changed; }

    bool isPunct(int i, QLatin1String p) const { return inRange(i) && at(i).isPunct(p); }
    bool isWord(int i, QLatin1String w) const { return inRange(i) && at(i).isWord(w); }
    bool isName(int i) const { return inRange(i) && at(i).isName(); }
    bool isEdited(int i) const { return m_replacement.at(i).has_value(); }
    bool isRemoved(int i) const { return isEdited(i) && m_replacement.at(i)->isEmpty(); }

    // The partner of a parenthesis, -1 if it has none.
    int match(int i) const { return m_match.at(i); }
    // The innermost open parenthesis around i within its statement, -1 if none.
    int enclosing(int i) const { return m_enclosing.at(i); }

    // The first token after i that is not whitespace or a comment; end if none before end.
    int next(int i, int end) const
    {
        int j = i + 1;
        while (j < end && at(j).isTrivia())
            ++j;
        return j;
    }

    // The last token before i that is not whitespace or a comment; begin - 1 if none.
    int previous(int i, int begin) const
    {
        int j = i - 1;
        while (j >= begin && at(j).isTrivia())
            --j;
        return j;
    }

    // Statements as [begin, end) token ranges between the ';' separators.
    QList<std::pair<int, int>> statements() const
    {
        QList<std::pair<int, int>> result;
        int begin = 0;
        for (int i = 0; i <= size(); ++i) {
            if (i == size() || isPunct(i, L1(";"))) {
                result.append({begin, i});
                begin = i + 1;
            }
        }
        return result;
    }

    void replace(int i, const QString &text)
    {
        m_replacement[i] = text;
        m_changed = true;
    }

    void append(int i, const QString &text)
    {
        m_suffix[i] += text;
        m_changed = true;
    }

    // Drops tokens [first, last] exactly as they are.
    void erase(int first, int last)
    {
        for (int i = first; i <= last; ++i)
            replace(i, QString());
    }

    // Drops a clause [first, last] together with one of the blanks around it, never joining the
    // tokens on either side into one.
    void removeClause(int first, int last)
    {
        erase(first, last);
        int before = first - 1;
        while (before >= 0 && isRemoved(before))
            --before;
        int after = last + 1;
        while (after < size() && isRemoved(after))
            ++after;
        const bool blankBefore = before < 0 || isBlank(before);
        const bool blankAfter = after >= size() || isBlank(after);
        if (blankBefore && blankAfter) {
            if (after < size())
                erase(after, after);
            else if (before >= 0)
                erase(before, before);
        } else if (blankBefore && before >= 0
                   && (isPunct(after, L1(",")) || isPunct(after, L1(")"))
                       || isPunct(after, L1(";")))) {
            erase(before, before); // no blank before a comma or closing parenthesis
        } else if (!blankBefore && !blankAfter) {
            replace(first, QStringLiteral(" "));
        }
    }

    // The text of tokens [first, end) with the edits applied.
    QString render(int first, int end) const
    {
        QString out;
        for (int i = first; i < end; ++i) {
            out += m_replacement.at(i) ? *m_replacement.at(i) : at(i).text;
            out += m_suffix.at(i);
        }
        return out;
    }

private:
    bool inRange(int i) const { return i >= 0 && i < size(); }
    bool isBlank(int i) const { return at(i).kind == Kind::Whitespace && !isEdited(i); }

    const QList<TSqlToken> m_tokens;
    QList<std::optional<QString>> m_replacement;
    QList<QString> m_suffix;
    QList<int> m_match;
    QList<int> m_enclosing;
    bool m_changed = false;
};

QString sqlString(QString value)
{
    value.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

QString quotedName(QString name)
{
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

bool isPlainIdentifier(const QString &name)
{
    if (name.isEmpty() || (name.front() >= u'0' && name.front() <= u'9'))
        return false;
    for (const QChar c : name) {
        if (!(c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')
              || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

// The index of the schema part of a multi-part name: dbo, or the empty part of db..T. All parts
// up to it name a server, database and schema and are dropped, since the embedded engine opens
// one file per database. -1 if the name keeps all its parts. parts hold the part values, an empty
// optional for an empty part; the last part is never empty.
int schemaIndex(const QList<std::optional<QString>> &parts)
{
    int schema = -1;
    for (int k = 0; k < std::min(3, int(parts.size()) - 1); ++k) {
        const bool empty = !parts[k].has_value();
        if ((empty && k > 0) || (!empty && equalsIgnoringAsciiCase(*parts[k], L1("dbo"))))
            schema = k;
    }
    if (schema >= 0) {
        while (!parts[schema + 1].has_value())
            ++schema;
    }
    return schema;
}

// The table name in an OBJECT_ID argument: "[dbo].[T]", "dbo.T", "db..T" and "T" all give T.
// Anything else is kept whole, so it names no table and OBJECT_ID gives NULL.
QString objectName(const QString &qualified)
{
    QList<std::optional<QString>> parts;
    bool expectName = true;
    for (const TSqlToken &t : tokenize(qualified)) {
        if (t.isTrivia())
            continue;
        if (expectName && t.isName()) {
            parts.append(t.value());
            expectName = false;
        } else if (t.isPunct(L1(".")) && !parts.isEmpty()) {
            if (expectName)
                parts.append(std::nullopt);
            expectName = true;
        } else {
            return qualified;
        }
    }
    if (expectName)
        return qualified;
    const int schema = schemaIndex(parts);
    if (schema + 2 != parts.size())
        return parts.size() == 1 ? *parts.constFirst() : qualified;
    return *parts.constLast();
}

bool isClauseKeyword(const TSqlToken &t)
{
    static const QLatin1String keywords[]
        = {L1("WHERE"), L1("JOIN"),   L1("INNER"),   L1("LEFT"),   L1("RIGHT"),     L1("FULL"),
           L1("CROSS"), L1("OUTER"),  L1("NATURAL"), L1("ON"),     L1("USING"),     L1("GROUP"),
           L1("ORDER"), L1("HAVING"), L1("UNION"),   L1("EXCEPT"), L1("INTERSECT"), L1("LIMIT"),
           L1("WITH"),  L1("OPTION"), L1("FOR"),     L1("WINDOW"), L1("SELECT"),    L1("SET")};
    for (const QLatin1String &k : keywords) {
        if (t.isWord(k))
            return true;
    }
    return false;
}

void replaceSysObjects(Rewriter &rw, int i)
{
    // An alias that follows is kept; otherwise the subquery is named sysobjects, so that
    // sysobjects.name still resolves.
    const int next = rw.next(i, rw.size());
    const bool aliased = rw.isName(next) && !isClauseKeyword(rw.at(next));
    rw.replace(i, kSysObjects + (aliased ? QString() : QStringLiteral(" AS sysobjects")));
}

void rewriteNames(Rewriter &rw)
{
    for (int i = 0; i < rw.size(); ++i) {
        if (!rw.isName(i) || rw.isPunct(i - 1, L1(".")))
            continue;
        const int first = i;
        QList<int> parts{i}; // the token of each part, -1 for the empty part of db..T
        int j = i + 1;
        while (rw.isPunct(j, L1("."))) {
            if (rw.isName(j + 1)) {
                parts.append(j + 1);
                j += 2;
            } else if (rw.isPunct(j + 1, L1("."))) {
                parts.append(-1);
                ++j;
            } else {
                break;
            }
        }
        i = j - 1;
        if (parts.constLast() < 0)
            continue;

        QList<std::optional<QString>> values;
        for (int p : parts)
            values.append(p < 0 ? std::nullopt : std::optional<QString>(rw.at(p).value()));
        const int schema = schemaIndex(values);
        if (schema >= 0) {
            rw.erase(first, parts[schema + 1] - 1);
            parts.remove(0, schema + 1);
        }
        // sysobjects.name is a column; only the table itself becomes the subquery.
        if (parts.size() == 1 && rw.at(parts[0]).isName(L1("sysobjects"))
            && !rw.isPunct(j, L1(".")))
            replaceSysObjects(rw, parts[0]);
    }
}

bool isLiteral(const Rewriter &rw, int i)
{
    return i < rw.size()
           && (rw.at(i).kind == Kind::StringLiteral || rw.at(i).kind == Kind::NationalString)
           && rw.at(i).terminated;
}

// OBJECT_ID('[dbo].[T]'[, 'U']) with literal arguments: the rowid of T in sqlite_master, which is
// also the id column of the sysobjects subquery.
void rewriteObjectId(Rewriter &rw, int i, int open)
{
    const int end = rw.size();
    const int name = rw.next(open, end);
    if (!isLiteral(rw, name))
        return;
    int close = rw.next(name, end);
    QString typeFilter = QStringLiteral("IN ('table','view')");
    if (rw.isPunct(close, L1(","))) {
        const int type = rw.next(close, end);
        if (!isLiteral(rw, type))
            return;
        close = rw.next(type, end);
        const QString code = rw.at(type).value().trimmed();
        if (equalsIgnoringAsciiCase(code, L1("U")))
            typeFilter = QStringLiteral("= 'table'");
        else if (equalsIgnoringAsciiCase(code, L1("V")))
            typeFilter = QStringLiteral("= 'view'");
        else
            typeFilter = QStringLiteral("IS NULL"); // no other kinds of object exist here
    }
    if (!rw.isPunct(close, L1(")")))
        return;
    rw.replace(i,
               QStringLiteral("(SELECT rowid FROM sqlite_master WHERE type %1 AND name = %2 "
                              "COLLATE NOCASE)")
                   .arg(typeFilter, sqlString(objectName(rw.at(name).value()))));
    rw.erase(i + 1, close);
}

void rewriteFunctions(Rewriter &rw)
{
    const int end = rw.size();
    for (int i = 0; i < end; ++i) {
        const TSqlToken &t = rw.at(i);
        if (t.kind != Kind::Word || rw.isPunct(i - 1, L1(".")))
            continue;
        const int open = rw.next(i, end);
        if (!rw.isPunct(open, L1("(")))
            continue;
        if (t.isWord(L1("ISNULL"))) {
            rw.replace(i, QStringLiteral("IFNULL"));
        } else if (t.isWord(L1("GETDATE"))) {
            const int close = rw.next(open, end);
            if (rw.isPunct(close, L1(")"))) {
                rw.replace(i, kNow);
                rw.erase(i + 1, close);
            }
        } else if (t.isWord(L1("OBJECT_ID"))) {
            rewriteObjectId(rw, i, open);
        }
    }
}

bool isFileGroup(const Rewriter &rw, int i)
{
    return rw.isName(i) && !rw.isWord(i, L1("DELETE")) && !rw.isWord(i, L1("UPDATE"))
           && !rw.isWord(i, L1("CONFLICT"));
}

// After a closing parenthesis of CREATE TABLE/INDEX: WITH (index options), ON [filegroup],
// TEXTIMAGE_ON [filegroup]. SQLite has none of them.
void dropStorageOptions(Rewriter &rw, int close, int end)
{
    int i = close;
    for (;;) {
        const int k = rw.next(i, end);
        const int after = rw.next(k, end);
        if (rw.isWord(k, L1("WITH")) && rw.isPunct(after, L1("(")) && rw.match(after) >= 0) {
            i = rw.match(after);
        } else if ((rw.isWord(k, L1("ON")) || rw.isWord(k, L1("TEXTIMAGE_ON"))
                    || rw.isWord(k, L1("FILESTREAM_ON")))
                   && isFileGroup(rw, after)) {
            i = after;
        } else {
            return;
        }
        rw.removeClause(k, i);
    }
}

// One comma-separated entry of a CREATE TABLE body: a column or a table constraint.
struct TableItem
{
    int separatorBefore; // '(' of the body or ','
    int separatorAfter;  // ',' or ')' of the body
    int first;           // first and last significant tokens
    int last;
    bool isConstraint = false;
    int type = -1; // column: the type name, its "(…)" arguments, IDENTITY
    int args = -1;
    int identity = -1;
};

// PRIMARY KEY inside [first, last]: the index of PRIMARY, -1 if none.
int findPrimaryKey(const Rewriter &rw, int first, int last)
{
    for (int i = first; i <= last; ++i) {
        if (rw.isWord(i, L1("PRIMARY")) && rw.isWord(rw.next(i, last + 1), L1("KEY")))
            return i;
    }
    return -1;
}

// Another key than the IDENTITY column's: SQLite allows one primary key, so it becomes UNIQUE.
void demotePrimaryKey(Rewriter &rw, int primary, int end)
{
    rw.replace(primary, QStringLiteral("UNIQUE"));
    const int key = rw.next(primary, end);
    rw.removeClause(key, key);
}

QList<TableItem> tableItems(const Rewriter &rw, int open, int close)
{
    QList<TableItem> items;
    int separator = open;
    for (int i = open + 1; i <= close; ++i) {
        if (rw.isPunct(i, L1("(")) && rw.match(i) > i) {
            i = rw.match(i);
            continue;
        }
        if (i != close && !rw.isPunct(i, L1(",")))
            continue;
        TableItem item{separator, i, rw.next(separator, i), rw.previous(i, separator + 1)};
        separator = i;
        if (item.first >= item.separatorAfter)
            continue;
        const int head = rw.isWord(item.first, L1("CONSTRAINT"))
                             ? rw.next(rw.next(item.first, i), i)
                             : item.first;
        item.isConstraint = rw.isWord(head, L1("PRIMARY")) || rw.isWord(head, L1("UNIQUE"))
                            || rw.isWord(head, L1("FOREIGN")) || rw.isWord(head, L1("CHECK"))
                            || rw.isWord(head, L1("INDEX"));
        if (!item.isConstraint) {
            item.type = rw.next(item.first, i);
            if (!rw.isName(item.type)) {
                item.type = -1;
            } else {
                const int args = rw.next(item.type, i);
                if (rw.isPunct(args, L1("(")) && rw.match(args) > args)
                    item.args = args;
            }
            for (int k = item.first; k <= item.last; ++k) {
                if (rw.isWord(k, L1("IDENTITY"))) {
                    item.identity = k;
                    break;
                }
            }
        }
        items.append(item);
    }
    return items;
}

void rewriteColumnType(Rewriter &rw, const TableItem &column)
{
    const TSqlToken &type = rw.at(column.type);
    const QString name = type.value();
    const bool isMax
        = column.args >= 0 && rw.isWord(rw.next(column.args, rw.size()), L1("MAX"))
          && rw.next(rw.next(column.args, rw.size()), rw.size()) == rw.match(column.args);
    if (isMax
        && (equalsIgnoringAsciiCase(name, L1("varchar"))
            || equalsIgnoringAsciiCase(name, L1("nvarchar"))
            || equalsIgnoringAsciiCase(name, L1("varbinary")))) {
        rw.replace(column.type,
                   equalsIgnoringAsciiCase(name, L1("varbinary")) ? QStringLiteral("blob")
                                                                  : QStringLiteral("text"));
        rw.erase(column.args, rw.match(column.args));
    } else if (type.kind == Kind::BracketName && type.terminated && isPlainIdentifier(name)) {
        rw.replace(column.type, name); // [int] -> int: a type name, not an identifier
    }
}

// IDENTITY(seed, increment): SQLite numbers an INTEGER PRIMARY KEY AUTOINCREMENT column 1, 2, 3 …
// and, like SQL Server, never hands out a number again after a delete.
void makeIdentityKey(Rewriter &rw, const TableItem &column, int end)
{
    rw.replace(column.type, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
    if (column.args >= 0)
        rw.erase(column.args, rw.match(column.args));
    int identityEnd = column.identity;
    const int open = rw.next(column.identity, end);
    if (rw.isPunct(open, L1("(")) && rw.match(open) > open)
        identityEnd = rw.match(open);
    rw.removeClause(column.identity, identityEnd);

    // Its own PRIMARY KEY is now part of the type.
    const int primary = findPrimaryKey(rw, column.first, column.last);
    if (primary < 0)
        return;
    int from = primary;
    const int constraintWord = rw.previous(rw.previous(primary, column.first), column.first);
    if (rw.isWord(constraintWord, L1("CONSTRAINT")))
        from = constraintWord;
    int to = rw.next(primary, end);
    for (int k = rw.next(to, end); k <= column.last; k = rw.next(k, end)) {
        if (!rw.isWord(k, L1("CLUSTERED")) && !rw.isWord(k, L1("NONCLUSTERED"))
            && !rw.isWord(k, L1("ASC")) && !rw.isWord(k, L1("DESC")))
            break;
        to = k;
    }
    rw.removeClause(from, to);
}

// The columns of a PRIMARY KEY (…) table constraint, or an empty list if it has another form.
QStringList keyColumns(const Rewriter &rw, int primary, int last)
{
    int open = rw.next(rw.next(primary, last + 1), last + 1);
    while (rw.isWord(open, L1("CLUSTERED")) || rw.isWord(open, L1("NONCLUSTERED")))
        open = rw.next(open, last + 1);
    if (!rw.isPunct(open, L1("(")) || rw.match(open) < open)
        return {};
    QStringList columns;
    bool expectName = true;
    for (int i = rw.next(open, last + 1); i < rw.match(open); i = rw.next(i, last + 1)) {
        if (expectName && rw.isName(i)) {
            columns.append(rw.at(i).value());
            expectName = false;
        } else if (!expectName && rw.isPunct(i, L1(","))) {
            expectName = true;
        } else if (expectName || !(rw.isWord(i, L1("ASC")) || rw.isWord(i, L1("DESC")))) {
            return {};
        }
    }
    return columns;
}

void rewriteTableBody(Rewriter &rw, int tableWord, int end)
{
    int open = rw.next(tableWord, end);
    while (rw.isName(open) || rw.isPunct(open, L1(".")))
        open = rw.next(open, end);
    if (!rw.isPunct(open, L1("(")) || rw.match(open) < open)
        return;
    const QList<TableItem> items = tableItems(rw, open, rw.match(open));

    const TableItem *identity = nullptr;
    for (const TableItem &item : items) {
        if (!item.isConstraint && item.type >= 0 && item.identity > item.type) {
            identity = &item;
            break;
        }
    }
    const QString identityName = identity ? rw.at(identity->first).value() : QString();

    for (const TableItem &item : items) {
        if (&item == identity) {
            makeIdentityKey(rw, item, end);
            continue;
        }
        if (!item.isConstraint && item.type >= 0)
            rewriteColumnType(rw, item);
        const int primary = identity ? findPrimaryKey(rw, item.first, item.last) : -1;
        if (primary < 0)
            continue;
        const QStringList key
            = item.isConstraint ? keyColumns(rw, primary, item.last) : QStringList();
        if (key.size() == 1 && key.constFirst().compare(identityName, Qt::CaseInsensitive) == 0) {
            // The IDENTITY column's key, now declared with the column: drop the constraint
            // together with one of the commas around it.
            if (rw.isPunct(item.separatorBefore, L1(",")))
                rw.removeClause(item.separatorBefore, item.last);
            else if (rw.isPunct(item.separatorAfter, L1(",")))
                rw.removeClause(item.first, item.separatorAfter);
            else
                rw.removeClause(item.first, item.last);
        } else {
            demotePrimaryKey(rw, primary, end);
        }
    }
}

void rewriteCreate(Rewriter &rw, int begin, int end)
{
    const int create = rw.next(begin - 1, end);
    if (!rw.isWord(create, L1("CREATE")))
        return;
    int k = rw.next(create, end);
    const bool isTable = rw.isWord(k, L1("TABLE"));
    if (!isTable) {
        if (rw.isWord(k, L1("UNIQUE")))
            k = rw.next(k, end);
        if (rw.isWord(k, L1("CLUSTERED")) || rw.isWord(k, L1("NONCLUSTERED")))
            k = rw.next(k, end);
        if (!rw.isWord(k, L1("INDEX")))
            return;
    }
    // Whole entries first, so that the storage options inside a dropped one do not decide which
    // blanks around it stay.
    if (isTable)
        rewriteTableBody(rw, k, end);
    for (int i = create; i < end; ++i) {
        if (rw.isRemoved(i))
            continue;
        if (rw.isWord(i, L1("CLUSTERED")) || rw.isWord(i, L1("NONCLUSTERED")))
            rw.removeClause(i, i);
        else if (rw.isPunct(i, L1(")")))
            dropStorageOptions(rw, i, end);
    }
}

void rewriteQuoting(Rewriter &rw)
{
    for (int i = 0; i < rw.size(); ++i) {
        if (rw.isEdited(i))
            continue;
        const TSqlToken &t = rw.at(i);
        if (t.kind == Kind::NationalString)
            rw.replace(i, t.text.mid(1));
        else if (t.kind == Kind::BracketName && t.terminated)
            rw.replace(i, quotedName(t.value()));
    }
}

// SELECT [DISTINCT|ALL] TOP n … becomes SELECT … LIMIT n, with LIMIT at the end of the
// parenthesised group or statement holding the SELECT. Only where that SELECT is the only one at
// its level and no UNION/EXCEPT/INTERSECT joins it, since LIMIT would then bind elsewhere.
void rewriteTop(Rewriter &rw, int begin, int end)
{
    QHash<int, int> selectsPerGroup;
    QSet<int> compoundGroups;
    for (int i = begin; i < end; ++i) {
        if (rw.isWord(i, L1("SELECT")))
            ++selectsPerGroup[rw.enclosing(i)];
        else if (rw.isWord(i, L1("UNION")) || rw.isWord(i, L1("EXCEPT"))
                 || rw.isWord(i, L1("INTERSECT")))
            compoundGroups.insert(rw.enclosing(i));
    }
    for (int select = begin; select < end; ++select) {
        if (!rw.isWord(select, L1("SELECT")))
            continue;
        int top = rw.next(select, end);
        if (rw.isWord(top, L1("DISTINCT")) || rw.isWord(top, L1("ALL")))
            top = rw.next(top, end);
        if (!rw.isWord(top, L1("TOP")))
            continue;
        const int group = rw.enclosing(select);
        if (selectsPerGroup.value(group) != 1 || compoundGroups.contains(group))
            continue;
        const int groupEnd = group >= 0 ? rw.match(group) : end;
        if (groupEnd < 0)
            continue;

        const int count = rw.next(top, end);
        int countEnd = count;
        QString limit;
        if (count < end
            && (rw.at(count).kind == Kind::Number || rw.at(count).kind == Kind::Variable)) {
            limit = rw.render(count, count + 1);
        } else if (rw.isPunct(count, L1("(")) && rw.match(count) > count) {
            countEnd = rw.match(count);
            const int inner = rw.next(count, countEnd);
            limit = rw.next(inner, countEnd) == countEnd && inner < countEnd
                        ? rw.render(inner, inner + 1)
                        : rw.render(count, countEnd + 1);
        } else {
            continue;
        }
        // TOP n PERCENT and WITH TIES have no LIMIT form; SQLite reports them.
        const int after = rw.next(countEnd, end);
        if (rw.isWord(after, L1("PERCENT")) || rw.isWord(after, L1("WITH")))
            continue;
        const int last = rw.previous(groupEnd, countEnd + 1);
        if (last <= countEnd || !rw.at(last).terminated)
            continue;
        rw.removeClause(top, countEnd);
        rw.append(last, QStringLiteral(" LIMIT ") + limit);
    }
}

} // namespace

QString TSqlTranslator::translate(const QString &tsql) const
{
    Rewriter rw(tokenize(tsql));
    rewriteNames(rw);
    rewriteFunctions(rw);
    const QList<std::pair<int, int>> statements = rw.statements();
    for (const auto &[begin, end] : statements)
        rewriteCreate(rw, begin, end);
    rewriteQuoting(rw);
    // Last, so that the count it moves into LIMIT carries the other rewrites.
    for (const auto &[begin, end] : statements)
        rewriteTop(rw, begin, end);
    return rw.changed() ? rw.render(0, rw.size()) : tsql;
}

} // namespace Tarvo::Engine
