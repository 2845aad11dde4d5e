#pragma once

#include <QString>
#include <QStringView>
#include <QVariantList>

namespace Tarvo::Engine {

// A T-SQL text with its literal values taken out. Texts that differ only in those values have one
// shape, which the embedded engine translates and prepares once and then runs with the values
// bound as parameters, in the order of the '?' that stand in their place.
//
// A literal is taken out only where SQLite treats the bound value as it treats the literal and
// the translation does not depend on it: string literals ('…', N'…') and whole decimal numbers
// (no leading zero, within 64 bits), in statements that start with SELECT, INSERT, UPDATE,
// DELETE or WITH, outside the result columns of a SELECT, ORDER BY, GROUP BY (and HAVING),
// LIMIT/OFFSET, TOP and OBJECT_ID(…), and only where a blank or an operator stands on either
// side. A text that holds a comment, an @variable, a ':' or a character the tokenizer does not
// know keeps all its literals. docs/embedded-engine.md gives the reasons.
class TSqlShape final
{
public:
    static TSqlShape of(QStringView tsql);

    // The text with '?' in place of each literal taken out; the text itself when none is.
    const QString &text() const { return m_text; }
    // The values taken out, in order: QString for a string literal, qint64 for a number.
    const QVariantList &values() const { return m_values; }
    bool isParameterised() const { return !m_values.isEmpty(); }

    // The literal SQLite reads as `value`, a value of values(): exactly the text it was taken
    // from, without the N of an N'…' literal (which the translation drops too).
    static QString sqliteLiteral(const QVariant &value);
    // The number of '?' placeholders in `sql`, a translation of a shape or a part of one.
    static qsizetype placeholderCount(QStringView sql);
    // `sql` with its placeholders replaced, in order, by the literals of values[first],
    // values[first + 1] …: the text the literals were taken out of, translated.
    static QString withLiterals(QStringView sql, const QVariantList &values, qsizetype first = 0);

private:
    QString m_text;
    QVariantList m_values;
};

} // namespace Tarvo::Engine
