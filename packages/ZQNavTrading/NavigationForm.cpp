#include "NavigationForm.h"

#include "Accessibility.h"
#include "AuthorMgr.h"
#include "Dialogs.h"
#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"

#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

TZQNavigationFrom::TZQNavigationFrom(QWidget *owner)
    : QWidget(owner)
    , m_modules(new QListWidget(this))
{
    setObjectName(QStringLiteral("TZQNavigationFrom"));
    setWindowTitle(QStringLiteral("导航"));
    m_modules->setObjectName(QStringLiteral("lvModules"));
    m_modules->setViewMode(QListView::IconMode);
    m_modules->setGridSize(QSize(120, 80));
    m_modules->setIconSize(QSize(32, 32));
    m_modules->setMovement(QListView::Static);
    m_modules->setFlow(QListView::LeftToRight);
    m_modules->setWrapping(true);
    m_modules->setResizeMode(QListView::Adjust);

    auto title = new QLabel(QStringLiteral("业务模块（双击打开）"), this);
    title->setObjectName(QStringLiteral("lblModules"));
    title->setBuddy(m_modules);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_modules);

    // One icon for every module: the style reads and decodes its image file at each call.
    const QIcon moduleIcon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    TZQModuleManager &modules = ZQModuleMgr();
    QList<int> ids = modules.ids();
    std::sort(ids.begin(), ids.end());
    for (int id : std::as_const(ids)) {
        if (modules.GetValue(id, QStringLiteral("BL")).trimmed().isEmpty())
            continue;
        QString caption = modules.GetValue(id, QStringLiteral("Caption"));
        if (caption.isEmpty())
            caption = QString::number(id);
        auto item = new QListWidgetItem(moduleIcon, caption, m_modules);
        item->setData(Qt::UserRole, id);
    }
    connect(m_modules, &QListWidget::itemActivated, this, &TZQNavigationFrom::openModule);
    Tarvo::describeComponents(this);
}

void TZQNavigationFrom::openModule(QListWidgetItem *item)
{
    const int id = item->data(Qt::UserRole).toInt();
    if (!ZQAuthorMgr().Verify(id, TZQAuthorMgr::ViewRight)) {
        DlgHint(QStringLiteral("您没有查看数据的权限！"), QStringLiteral("提示"));
        return;
    }
    TZQModuleItem *module = ZQModuleMgr().GetValue(id);
    if (module && !module->Loaded())
        module->Load();
    ZQFormMgr().CreateForm(ZQModuleMgr().GetValue(id, QStringLiteral("BL")), nullptr,
                           {{QStringLiteral("BillID"), id}}, fsMDIChild);
}
