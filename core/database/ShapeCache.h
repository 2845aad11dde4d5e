#pragma once

#include "BoundStatement.h"
#include "core_global.h"

#include <QCache>
#include <QStringList>

#include <functional>

namespace Tarvo::Engine {
class TSqlShape;
}

namespace Tarvo::Database {

// The embedded engine's translations, kept for one connection. A text whose literals SQLite can
// take as parameters runs as its shape (Engine::TSqlShape): translated once, its statements
// prepared once by the connection, and every text of that shape binds its own values. Any other
// text is translated once by its whole text, as it stands. Each kind is kept up to size()
// entries (texts: 256 when shapes are off), the least recently used going first.
//
// A shape is used only after it has passed two checks on first sight: its statements, with the
// values put back in place of their placeholders, are the text's own translation character for
// character, and SQLite prepares them. A shape that fails either is kept as one whose texts run
// as they stand.
class TARVO_CORE_EXPORT ShapeCache final
{
public:
    static constexpr int DefaultSize = 256;
    // Prepares a statement on the connection (which keeps it); false when SQLite refuses it.
    using Prepare = std::function<bool(const QString &sqlite)>;

    explicit ShapeCache(int size = DefaultSize);

    // 0 turns shapes off: every text is translated and run as it stands, its literals in place.
    void setSize(int size);
    int size() const { return int(m_shapes.maxCost()); }
    void clear();

    // The SQLite statements to run for `tsql`, in order.
    QList<BoundStatement> statementsFor(const QString &tsql, const Prepare &prepare);
    // How many times a shape or a text has been translated.
    qint64 translationCount() const { return m_translationCount; }

private:
    // A shape's statements, each with its first value and how many it takes. Empty when the
    // shape's texts run as they stand.
    struct ShapedStatement
    {
        QString sql;
        qsizetype first = 0;
        qsizetype count = 0;
    };
    using Shape = QList<ShapedStatement>;

    QList<BoundStatement> asItStands(const QString &tsql);
    // Null when the checks cannot tell yet: the text's own statements do not prepare either
    // (a table still missing, a fault in the text), so that the next text of the shape tries
    // again.
    const Shape *
    translate(const QString &tsql, const Engine::TSqlShape &shape, const Prepare &prepare);

    QCache<QString, QStringList> m_texts;
    QCache<QString, Shape> m_shapes;
    qint64 m_translationCount = 0;
};

} // namespace Tarvo::Database
