#pragma once

#include <QString>

namespace Tarvo::Sql {

// `text` as a T-SQL string literal: in single quotes, every inner quote doubled, no N prefix.
QString quoted(const QString &text);

} // namespace Tarvo::Sql
