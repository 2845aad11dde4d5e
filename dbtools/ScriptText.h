#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Tarvo::DbTools {

// `text` without the blanks and control characters (everything up to U+0020) at both ends.
// Other white space, such as the ideographic space U+3000, stays.
QString trimBlanks(QStringView text);

// The batches of an SQL script, cut at its "GO" lines as SQL Server's tools do: a line that is
// "GO" in any letter case, with nothing but blanks around it, ends the current batch, which is
// passed on even when empty. Every other line is added to the current batch after a CR LF, so
// each batch begins with a line break. Whatever follows the last GO is a batch of its own only
// if it is more than blanks. Lines end at CR LF, LF or CR (and the memo's paragraph and line
// separators); a line break at the very end of the text starts no further line. GO is
// recognised by line alone: one inside a comment or a string splits too.
QStringList splitScript(const QString &text);

// The text of a script file: encoded as its byte-order mark says (UTF-8, UTF-16 or UTF-32,
// either byte order), otherwise in the system's encoding, which Qt 6 takes to be UTF-8 on Linux
// and the ANSI code page on Windows. Bytes that do not decode become U+FFFD.
QString decodeScriptFile(const QByteArray &bytes);

} // namespace Tarvo::DbTools
