#include "OdbcValueReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlResult>

#ifdef Q_OS_WIN
#include <qt_windows.h> // the ODBC headers of Windows build on its types
#endif
#include <sql.h>
#include <sqlext.h>

#include <cstring>

namespace Tarvo::Database {

namespace {

#ifdef Q_OS_WIN
// Windows' driver manager hands narrow text over in the ANSI code page, which cannot hold every
// character of an nvarchar column: text is read as UTF-16 there. FreeTDS on Linux is asked for
// UTF-8 (ClientCharset), so narrow text is whole.
constexpr SQLSMALLINT kTextType = SQL_C_WCHAR;
QString decodeText(const QByteArray &bytes)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                              bytes.size() / qsizetype(sizeof(char16_t)));
}
#else
constexpr SQLSMALLINT kTextType = SQL_C_CHAR;
QString decodeText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}
#endif
constexpr qsizetype kTextTerminator = kTextType == SQL_C_WCHAR ? 2 : 1;

QString diagnostics(SQLHANDLE statement)
{
    QStringList messages;
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
#ifdef Q_OS_WIN
    SQLWCHAR state[SQL_SQLSTATE_SIZE + 1];
    SQLWCHAR text[SQL_MAX_MESSAGE_LENGTH];
    for (SQLSMALLINT record = 1; SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT,
                                                              statement,
                                                              record,
                                                              state,
                                                              &native,
                                                              text,
                                                              SQL_MAX_MESSAGE_LENGTH,
                                                              &length));
         ++record) {
        messages << QString::fromUtf16(reinterpret_cast<const char16_t *>(text));
    }
#else
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1];
    SQLCHAR text[SQL_MAX_MESSAGE_LENGTH];
    for (SQLSMALLINT record = 1;
         SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, statement, record, state, &native, text,
                                     sizeof text, &length));
         ++record) {
        messages << QString::fromUtf8(reinterpret_cast<const char *>(text));
    }
#endif
    return messages.isEmpty() ? QStringLiteral("无法读取查询结果。") : messages.join(QLatin1Char(' '));
}

// The length of the terminated text in `chunk`, at most `room` bytes; `terminator` is the size
// of one character unit (1 for narrow text, 2 for UTF-16).
qsizetype terminatedLength(const char *chunk, qsizetype room, qsizetype terminator)
{
    if (terminator == 1)
        return qsizetype(::strnlen(chunk, size_t(room)));
    qsizetype length = 0;
    while (length + 1 < room && (chunk[length] != 0 || chunk[length + 1] != 0))
        length += 2;
    return length;
}

// A fixed-size value; false on a driver error.
template<typename T>
bool readFixed(SQLHANDLE statement, int column, SQLSMALLINT cType, T *buffer, bool *isNull)
{
    SQLLEN indicator = 0;
    const SQLRETURN result = SQLGetData(statement, SQLUSMALLINT(column + 1), cType, buffer,
                                        sizeof(T), &indicator);
    if (!SQL_SUCCEEDED(result))
        return false;
    *isNull = indicator == SQL_NULL_DATA;
    return true;
}

// Text or bytes in chunks until the driver reports the value complete; `terminator` is the
// size of the terminating null the driver writes after text (none after bytes).
enum class ChunksRead { Complete, Failed, TooLarge };

ChunksRead readChunks(SQLHANDLE statement,
                      int column,
                      SQLSMALLINT cType,
                      qsizetype terminator,
                      qint64 maxBytes,
                      QByteArray *data,
                      bool *isNull)
{
    char chunk[8192];
    const qsizetype room = qsizetype(sizeof chunk) - terminator;
    data->clear();
    *isNull = false;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN result = SQLGetData(statement, SQLUSMALLINT(column + 1), cType, chunk,
                                            sizeof chunk, &indicator);
        if (result == SQL_NO_DATA)
            return ChunksRead::Complete;
        if (!SQL_SUCCEEDED(result))
            return ChunksRead::Failed;
        if (indicator == SQL_NULL_DATA) {
            *isNull = true;
            return ChunksRead::Complete;
        }
        // The indicator is what was left before this call, or "no total" when a converting
        // driver does not know it yet; the value is complete once what was left fits.
        const bool complete = indicator != SQL_NO_TOTAL && indicator <= room;
        if (complete) {
            data->append(chunk, qsizetype(indicator));
            return maxBytes > 0 && data->size() > maxBytes ? ChunksRead::TooLarge
                                                           : ChunksRead::Complete;
        }
        // A converting driver fills less than the whole chunk rather than cut a character.
        data->append(chunk, terminator ? terminatedLength(chunk, room, terminator) : room);
        if (maxBytes > 0 && data->size() > maxBytes) {
            data->clear();
            return ChunksRead::TooLarge;
        }
    }
}

} // namespace

Result<QVariant>
OdbcValueReader::read(QSqlQuery &query, int column, QMetaType type, qint64 maxBytes)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>() || !handle.constData())
        return failure(QStringLiteral("查询不是 ODBC 语句。"));
    QVariant result;
    QVariant *value = &result;
    SQLHANDLE statement = *static_cast<const SQLHANDLE *>(handle.constData());
    bool isNull = false;
    bool ok = false;
    ChunksRead chunks = ChunksRead::Complete;
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::Short: {
        SQLINTEGER number = 0;
        ok = readFixed(statement, column, SQL_C_SLONG, &number, &isNull);
        *value = isNull ? QVariant(QMetaType::fromType<int>()) : QVariant(int(number));
        break;
    }
    case QMetaType::UInt:
    case QMetaType::UShort: {
        SQLUINTEGER number = 0;
        ok = readFixed(statement, column, SQL_C_ULONG, &number, &isNull);
        *value = isNull ? QVariant(QMetaType::fromType<uint>()) : QVariant(uint(number));
        break;
    }
    case QMetaType::LongLong: {
        SQLBIGINT number = 0;
        ok = readFixed(statement, column, SQL_C_SBIGINT, &number, &isNull);
        *value = isNull ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(number));
        break;
    }
    case QMetaType::ULongLong: {
        SQLUBIGINT number = 0;
        ok = readFixed(statement, column, SQL_C_UBIGINT, &number, &isNull);
        *value = isNull ? QVariant(QMetaType::fromType<qulonglong>()) : QVariant(qulonglong(number));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        SQLDOUBLE number = 0;
        ok = readFixed(statement, column, SQL_C_DOUBLE, &number, &isNull);
        *value = isNull ? QVariant(QMetaType::fromType<double>()) : QVariant(double(number));
        break;
    }
    case QMetaType::QDate: {
        DATE_STRUCT date{};
        ok = readFixed(statement, column, SQL_C_DATE, &date, &isNull);
        *value = isNull ? QVariant(QMetaType::fromType<QDate>()) : QVariant(QDate(date.year, date.month, date.day));
        break;
    }
    case QMetaType::QTime: {
        TIME_STRUCT time{};
        ok = readFixed(statement, column, SQL_C_TIME, &time, &isNull);
        *value = isNull ? QVariant(QMetaType::fromType<QTime>()) : QVariant(QTime(time.hour, time.minute, time.second));
        break;
    }
    case QMetaType::QDateTime: {
        TIMESTAMP_STRUCT stamp{};
        ok = readFixed(statement, column, SQL_C_TIMESTAMP, &stamp, &isNull);
        *value = isNull ? QVariant(QMetaType::fromType<QDateTime>())
                        : QVariant(QDateTime(QDate(stamp.year, stamp.month, stamp.day),
                                             QTime(stamp.hour, stamp.minute, stamp.second,
                                                   int(stamp.fraction / 1000000))));
        break;
    }
    case QMetaType::QByteArray: {
        QByteArray bytes;
        chunks = readChunks(statement, column, SQL_C_BINARY, 0, maxBytes, &bytes, &isNull);
        ok = chunks != ChunksRead::Failed;
        *value = isNull ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(bytes);
        break;
    }
    default: {
        QByteArray text;
        chunks
            = readChunks(statement, column, kTextType, kTextTerminator, maxBytes, &text, &isNull);
        ok = chunks != ChunksRead::Failed;
        *value = isNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(decodeText(text));
        break;
    }
    }
    if (!ok)
        return failure(diagnostics(statement));
    if (chunks == ChunksRead::TooLarge)
        return failure(QStringLiteral("查询结果中的值超过了 %1 字节的上限。").arg(maxBytes));
    return result;
}

} // namespace Tarvo::Database
