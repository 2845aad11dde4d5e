#include "FormManager.h"

#include "Utils.h"
#include "ZQException.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

using Tarvo::ZQException;

namespace {
// Kept on the window itself, so that the record lives and dies with it.
const char kCreationProperty[] = "zqTabCreation";
const QString kClassName = QStringLiteral("className");
const QString kParams = QStringLiteral("params");

void recordCreation(QWidget *form, const QString &className, const TFormParams &params)
{
    QVariantList pairs;
    for (const auto &[name, value] : params)
        pairs.append(QVariant(QVariantList{name, value}));
    form->setProperty(kCreationProperty, QVariantMap{{kClassName, className}, {kParams, pairs}});
}
} // namespace

void TZQFormManager::RegisterClass(const QString &className, Factory factory)
{
    m_factories.insert(className, std::move(factory));
}

QWidget *TZQFormManager::CreateForm(const QString &className,
                                    QWidget *owner,
                                    const TFormParams &params,
                                    TFormStyle style)
{
    const auto factory = m_factories.constFind(className);
    if (factory == m_factories.constEnd())
        throw ZQException(QStringLiteral("窗口类“%1”未注册，无法创建窗口。").arg(className));
    if (style == fsMDIChild && !m_mdiArea)
        throw ZQException(QStringLiteral("没有主窗口可以容纳窗口“%1”。").arg(className));

    std::unique_ptr<QWidget> form((*factory)(owner));
    if (!form)
        throw ZQException(QStringLiteral("无法创建窗口“%1”。").arg(className));
    for (const auto &[name, value] : params)
        SetPropValue(form.get(), name, value);

    if (style == fsModal) {
        auto dialog = qobject_cast<QDialog *>(form.get());
        if (!dialog)
            throw ZQException(
                QStringLiteral("窗口“%1”不是对话框，无法以模态方式打开。").arg(className));
        if (owner)
            dialog->setParent(owner, dialog->windowFlags() | Qt::Window);
        const QPointer<QDialog> shown = static_cast<QDialog *>(form.release());
        const auto freeLater = qScopeGuard([&shown] {
            if (shown)
                shown->deleteLater();
        });
        shown->exec();
        return shown;
    }

    form->setAttribute(Qt::WA_DeleteOnClose);
    if (style == fsMDIChild) {
        recordCreation(form.get(), className, params);
        QMdiSubWindow *sub = m_mdiArea->addSubWindow(form.get());
        sub->setAttribute(Qt::WA_DeleteOnClose);
        QWidget *shown = form.release();
        sub->show();
        return shown;
    }
    if (owner)
        form->setParent(owner, form->windowFlags() | Qt::Window);
    QWidget *shown = form.release();
    shown->show();
    return shown;
}

TZQFormManager::Creation TZQFormManager::creationOf(const QWidget *form)
{
    Creation creation;
    if (!form)
        return creation;
    const QVariantMap record = form->property(kCreationProperty).toMap();
    creation.className = record.value(kClassName).toString();
    for (const QVariant &pair : record.value(kParams).toList()) {
        const QVariantList nameValue = pair.toList();
        if (nameValue.size() == 2)
            creation.params.append({nameValue[0].toString(), nameValue[1]});
    }
    return creation;
}
