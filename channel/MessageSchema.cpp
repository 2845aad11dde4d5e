#include "MessageSchema.h"

#include "Protocol.h"
#include "ValueCodec.h"

#include <QCborArray>
#include <QCborValue>

#include <initializer_list>
#include <limits>

namespace Tarvo::Channel {

namespace {

enum class Kind {
    Text,
    ClientId, // bytes, exactly 16
    UInt,     // integer ≥ 0
    Int32,    // integer within 32-bit signed range
    Bool,
    TextList,    // array of text
    Value,       // one field value (ValueCodec)
    DateTime,    // a valid date-time
    AccountSets, // array of {key: Int32, number: Text, name: Text}
    Rows,        // array of arrays of Value
    Bytes,       // byte string
    NoticeToken, // bytes, exactly Protocol::NoticeTokenSize
    CancelKey,   // bytes, exactly Protocol::CancelKeySize
};

struct Field
{
    QLatin1StringView name;
    Kind kind;
    bool required = true;
};

struct Shape
{
    MessageSchema::Stream stream;
    QLatin1StringView type;
    std::initializer_list<Field> fields;
};

using S = MessageSchema::Stream;
namespace M = Protocol::Msg;

const Field IdField{Protocol::Id, Kind::UInt};

// clang-format off
const Shape Shapes[] = {
    {S::ToServer, M::SignOn, {{QLatin1StringView("version"), Kind::UInt},
                             {QLatin1StringView("clientId"), Kind::ClientId},
                             {QLatin1StringView("clientFirst"), Kind::Text}}},
    {S::ToServer, M::Proof, {{QLatin1StringView("clientFinal"), Kind::Text}}},
    {S::ToServer, M::ListAccountSets, {IdField}},
    {S::ToServer, M::SelectAccountSet, {IdField, {QLatin1StringView("accountSet"), Kind::Int32}}},
    {S::ToServer, M::OpenCursor, {IdField, {QLatin1StringView("sql"), Kind::Text},
                                  {QLatin1StringView("pageRows"), Kind::UInt}}},
    {S::ToServer, M::Fetch, {IdField, {QLatin1StringView("cursor"), Kind::UInt},
                             {QLatin1StringView("pageRows"), Kind::UInt}}},
    {S::ToServer, M::CloseCursor, {IdField, {QLatin1StringView("cursor"), Kind::UInt}}},
    {S::ToServer, M::Scalar, {IdField, {QLatin1StringView("sql"), Kind::Text}}},
    {S::ToServer, M::Execute, {IdField, {QLatin1StringView("batches"), Kind::TextList},
                               {QLatin1StringView("transaction"), Kind::Bool}}},
    {S::ToServer, M::ServerTime, {IdField}},
    {S::ToServer, M::PostNotice, {IdField, {QLatin1StringView("tranType"), Kind::Int32},
                                  {QLatin1StringView("interId"), Kind::Int32},
                                  {QLatin1StringView("billNo"), Kind::Text},
                                  {QLatin1StringView("user"), Kind::Text}}},
    {S::ToServer, M::Ping, {IdField}},
    {S::ToServer, M::NewestRelease, {IdField}},
    {S::ToServer, M::ReleaseChunk, {IdField, {QLatin1StringView("version"), Kind::Text},
                                    {QLatin1StringView("path"), Kind::Text},
                                    {QLatin1StringView("offset"), Kind::UInt},
                                    {QLatin1StringView("length"), Kind::UInt}}},
    {S::ToServer, M::Workstation, {IdField, {QLatin1StringView("computer"), Kind::Text}}},
    {S::ToServer, M::ListSessions, {IdField}},
    {S::ToServer, M::Cancel, {{QLatin1StringView("session"), Kind::UInt},
                              {QLatin1StringView("key"), Kind::CancelKey},
                              {IdField}}},

    {S::ToWorkstation, M::Challenge, {{QLatin1StringView("serverFirst"), Kind::Text},
                                      {QLatin1StringView("mechanism"), Kind::Text}}},
    {S::ToWorkstation, M::SignedOn, {{QLatin1StringView("serverFinal"), Kind::Text},
                                     {QLatin1StringView("idleTimeout"), Kind::UInt},
                                     {QLatin1StringView("maxFrame"), Kind::UInt},
                                     {QLatin1StringView("engine"), Kind::Text},
                                     {QLatin1StringView("noticeToken"), Kind::NoticeToken},
                                     {QLatin1StringView("session"), Kind::UInt},
                                     {QLatin1StringView("cancelKey"), Kind::CancelKey}}},
    {S::ToWorkstation, M::AccountSets, {IdField, {QLatin1StringView("accountSets"), Kind::AccountSets}}},
    {S::ToWorkstation, M::Page, {IdField, {QLatin1StringView("cursor"), Kind::UInt},
                                 {QLatin1StringView("columns"), Kind::TextList, false},
                                 {QLatin1StringView("rows"), Kind::Rows},
                                 {QLatin1StringView("atEnd"), Kind::Bool}}},
    {S::ToWorkstation, M::Value, {IdField, {QLatin1StringView("value"), Kind::Value}}},
    {S::ToWorkstation, M::Time, {IdField, {QLatin1StringView("dateTime"), Kind::DateTime}}},
    {S::ToWorkstation, M::Done, {IdField}},
    {S::ToWorkstation, M::Pong, {IdField}},
    {S::ToWorkstation, M::Release, {IdField, {QLatin1StringView("manifest"), Kind::Bytes, false},
                                    {QLatin1StringView("signature"), Kind::Bytes, false}}},
    {S::ToWorkstation, M::Chunk, {IdField, {QLatin1StringView("data"), Kind::Bytes}}},
    {S::ToWorkstation, M::Sessions, {IdField, {QLatin1StringView("columns"), Kind::TextList},
                                     {QLatin1StringView("rows"), Kind::Rows}}},
    {S::ToWorkstation, M::Cancelled, {{QLatin1StringView("running"), Kind::Bool}}},
    {S::ToWorkstation, M::Error, {{Protocol::Id, Kind::UInt, false},
                                  {QLatin1StringView("code"), Kind::Text},
                                  {QLatin1StringView("reason"), Kind::Text}}},

    {S::ToNoticePort, M::Listen, {{QLatin1StringView("clientId"), Kind::ClientId},
                                  {QLatin1StringView("token"), Kind::NoticeToken}}},
    {S::ToListener, M::Listening, {}},
    {S::ToListener, M::Bill, {{QLatin1StringView("tranType"), Kind::Int32},
                              {QLatin1StringView("interId"), Kind::Int32},
                              {QLatin1StringView("billNo"), Kind::Text}}},
    {S::ToListener, M::Error, {{QLatin1StringView("code"), Kind::Text},
                               {QLatin1StringView("reason"), Kind::Text}}},
};
// clang-format on

bool isInt32(const QCborValue &v)
{
    return v.isInteger() && v.toInteger() >= std::numeric_limits<qint32>::min()
           && v.toInteger() <= std::numeric_limits<qint32>::max();
}

bool isTextList(const QCborValue &v)
{
    if (!v.isArray())
        return false;
    const QCborArray array = v.toArray();
    for (const QCborValue &item : array) {
        if (!item.isString())
            return false;
    }
    return true;
}

bool isAccountSets(const QCborValue &v)
{
    if (!v.isArray())
        return false;
    const QCborArray array = v.toArray();
    for (const QCborValue &item : array) {
        if (!item.isMap())
            return false;
        const QCborMap entry = item.toMap();
        if (entry.size() != 3 || !isInt32(entry.value(QLatin1StringView("key")))
            || !entry.value(QLatin1StringView("number")).isString()
            || !entry.value(QLatin1StringView("name")).isString())
            return false;
    }
    return true;
}

bool isRows(const QCborValue &v)
{
    if (!v.isArray())
        return false;
    const QCborArray rows = v.toArray();
    for (const QCborValue &row : rows) {
        if (!row.isArray())
            return false;
        const QCborArray values = row.toArray();
        for (const QCborValue &value : values) {
            if (!isValue(value))
                return false;
        }
    }
    return true;
}

bool hasKind(const QCborValue &v, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return v.isString();
    case Kind::ClientId:
        return v.isByteArray() && v.toByteArray().size() == Protocol::ClientIdSize;
    case Kind::NoticeToken:
        return v.isByteArray() && v.toByteArray().size() == Protocol::NoticeTokenSize;
    case Kind::CancelKey:
        return v.isByteArray() && v.toByteArray().size() == Protocol::CancelKeySize;
    case Kind::UInt:
        return v.isInteger() && v.toInteger() >= 0;
    case Kind::Int32:
        return isInt32(v);
    case Kind::Bool:
        return v.isBool();
    case Kind::TextList:
        return isTextList(v);
    case Kind::Value:
        return isValue(v);
    case Kind::DateTime:
        return v.isDateTime() && v.toDateTime().isValid();
    case Kind::AccountSets:
        return isAccountSets(v);
    case Kind::Rows:
        return isRows(v);
    case Kind::Bytes:
        return v.isByteArray();
    }
    return false;
}

} // namespace

QString MessageSchema::check(const QCborMap &message, Stream stream)
{
    const QCborValue type = message.value(Protocol::Type);
    if (!type.isString())
        return QStringLiteral("the field \"type\" is missing or not text");
    const QString typeName = type.toString();
    const Shape *shape = nullptr;
    for (const Shape &candidate : Shapes) {
        if (candidate.stream == stream && candidate.type == typeName) {
            shape = &candidate;
            break;
        }
    }
    if (!shape)
        return QStringLiteral("unknown message type \"%1\"").arg(typeName);

    for (auto it = message.constBegin(); it != message.constEnd(); ++it) {
        const QString key = it.key().toString();
        if (key == Protocol::Type)
            continue;
        const Field *field = nullptr;
        for (const Field &candidate : shape->fields) {
            if (candidate.name == key) {
                field = &candidate;
                break;
            }
        }
        if (!field)
            return QStringLiteral("\"%1\" has no field \"%2\"").arg(typeName, key);
        if (!hasKind(it.value(), field->kind))
            return QStringLiteral("field \"%2\" of \"%1\" has the wrong type").arg(typeName, key);
    }
    for (const Field &field : shape->fields) {
        if (field.required && !message.contains(field.name))
            return QStringLiteral("\"%1\" lacks the field \"%2\"")
                .arg(typeName, QString(field.name));
    }
    return QString();
}

bool MessageSchema::isRequest(const QString &type)
{
    if (type == M::SignOn || type == M::Proof || type == M::Cancel)
        return false;
    for (const Shape &shape : Shapes) {
        if (shape.stream == S::ToServer && shape.type == type)
            return true;
    }
    return false;
}

QCborMap MessageSchema::closingError(const QString &code, const QString &reason)
{
    return {{Protocol::Type, QString(M::Error)},
            {QLatin1StringView("code"), code},
            {QLatin1StringView("reason"), reason}};
}

} // namespace Tarvo::Channel
