#include "Values.h"

#include "ZQException.h"

#include <QMetaProperty>
#include <QObject>
#include <QStringList>

bool ZQVarIsNull(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

bool SameStr(const QString &a, const QString &b)
{
    return a == b;
}

namespace Tarvo {

bool textToBool(const QString &text, bool *ok)
{
    const QString trimmed = text.trimmed();
    *ok = true;
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    const qlonglong number = trimmed.toLongLong(ok);
    return *ok && number != 0;
}

QList<std::pair<QString, QString>> settingsPairs(const QString &text)
{
    QList<std::pair<QString, QString>> pairs;
    for (const QString &piece : text.split(QLatin1Char(';'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() >= 2)
            pairs.append({parts.at(0), parts.at(1)});
    }
    return pairs;
}

} // namespace Tarvo

void SetPropValue(QObject *object, const QString &name, const QVariant &value)
{
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    if (index < 0) {
        object->setProperty(name.toLatin1().constData(), value);
        return;
    }
    const QMetaProperty property = meta->property(index);
    QVariant converted = value;
    bool ok = true;
    if (property.metaType().id() == QMetaType::Bool && value.typeId() == QMetaType::QString) {
        converted = Tarvo::textToBool(value.toString(), &ok);
    } else if (converted.metaType() != property.metaType()) {
        ok = converted.convert(property.metaType());
    }
    if (!ok || !property.write(object, converted)) {
        throw Tarvo::ZQException(
            QStringLiteral("无法把“%1”赋给属性 %2。").arg(value.toString(), name));
    }
}
