#include "ShapeCache.h"

#include "CoreLog.h"
#include "SqliteStatements.h"
#include "TSqlShape.h"
#include "TSqlTranslator.h"

#include <memory>

namespace Tarvo::Database {

ShapeCache::ShapeCache(int size)
{
    setSize(size);
}

void ShapeCache::setSize(int size)
{
    clear();
    m_shapes.setMaxCost(qMax(0, size));
    m_texts.setMaxCost(size > 0 ? size : DefaultSize);
}

void ShapeCache::clear()
{
    m_shapes.clear();
    m_texts.clear();
}

QList<BoundStatement> ShapeCache::statementsFor(const QString &tsql, const Prepare &prepare)
{
    if (m_shapes.maxCost() > 0) {
        const Engine::TSqlShape shape = Engine::TSqlShape::of(tsql);
        if (shape.isParameterised()) {
            const Shape *statements = m_shapes.object(shape.text());
            if (!statements)
                statements = translate(tsql, shape, prepare);
            if (statements && !statements->isEmpty()) {
                const QVariantList &values = shape.values();
                QList<BoundStatement> result;
                result.reserve(statements->size());
                for (const ShapedStatement &statement : *statements) {
                    result.append({statement.sql,
                                   statement.count == values.size()
                                       ? values
                                       : values.mid(statement.first, statement.count)});
                }
                return result;
            }
        }
    }
    return asItStands(tsql);
}

QList<BoundStatement> ShapeCache::asItStands(const QString &tsql)
{
    const QStringList *statements = m_texts.object(tsql);
    if (!statements) {
        auto *translated = new QStringList(sqliteStatements(tsql));
        ++m_translationCount;
        // Sizes only: a statement may hold an encoded password.
        qCDebug(lcEngine) << "translated" << tsql.size() << "characters of T-SQL into"
                          << translated->size() << "SQLite statement(s)";
        m_texts.insert(tsql, translated);
        statements = translated;
    }
    QList<BoundStatement> result;
    result.reserve(statements->size());
    for (const QString &statement : *statements)
        result.append({statement, {}});
    return result;
}

const ShapeCache::Shape *
ShapeCache::translate(const QString &tsql, const Engine::TSqlShape &shape, const Prepare &prepare)
{
    const QStringList shaped
        = splitSqliteStatements(Engine::TSqlTranslator().translate(shape.text()));
    const QStringList plain = sqliteStatements(tsql);
    ++m_translationCount;
    const QVariantList &values = shape.values();
    auto statements = std::make_unique<Shape>();
    bool sound = shaped.size() == plain.size();
    qsizetype first = 0;
    for (qsizetype k = 0; sound && k < shaped.size(); ++k) {
        const qsizetype count = Engine::TSqlShape::placeholderCount(shaped.at(k));
        sound = first + count <= values.size()
                && Engine::TSqlShape::withLiterals(shaped.at(k), values, first) == plain.at(k);
        statements->append({shaped.at(k), first, count});
        first += count;
    }
    sound = sound && first == values.size();
    // Where SQLite's grammar wants a literal (the length in CAST(x AS varchar(20)), RAISE's
    // message), a parameter does not prepare while the literal does.
    for (qsizetype k = 0; sound && k < shaped.size(); ++k) {
        if (!prepare(shaped.at(k))) {
            if (!prepare(plain.at(k)))
                return nullptr;
            sound = false;
        }
    }
    qCDebug(lcEngine) << "shape of" << tsql.size() << "characters with" << values.size()
                      << "literal(s) taken out:" << (sound ? "parameterised" : "runs as its texts");
    if (!sound)
        statements->clear();
    const Shape *kept = statements.get();
    m_shapes.insert(shape.text(), statements.release());
    return kept;
}

} // namespace Tarvo::Database
