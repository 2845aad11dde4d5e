// The navigation tab as the main window opens it: the catalogue's modules, opened as tabs.
#include "Installation.h"
#include "RecordingDialogService.h"

#include "FormManager.h"
#include "ModuleManager.h"

#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

class tst_Navigation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsModulesWithWindows();
    void opensModuleAsTab();
    void refusesWithoutViewRight();

private:
    QListWidget *openNavigation();

    QTemporaryDir m_catalogueDir;
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<QMdiArea> m_area;
};

void tst_Navigation::init()
{
    const QString catalogue = m_catalogueDir.filePath(QStringLiteral("Modules.ini"));
    QFile file(catalogue);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The business package brings 1001, 1009 and 2001 through its metadata; the site adds one
    // without a window.
    file.write("[3000]\nBL=\"  \"\nCaption=没有窗口\n");
    file.close();
    m_installation = std::make_unique<Installation>(catalogue);
    QVERIFY(m_installation->catalogueCopied());
    m_area = std::make_unique<QMdiArea>();
    m_area->setViewMode(QMdiArea::TabbedView);
    m_area->show();
    ZQFormMgr().setMdiArea(m_area.get());
    Global().GetUser().IsAdmin = true;
}

void tst_Navigation::cleanup()
{
    m_area.reset();
    m_installation.reset();
}

QListWidget *tst_Navigation::openNavigation()
{
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQNavTrading.BPL"));
    QWidget *navigation = ZQFormMgr().CreateForm(QStringLiteral("TZQNavigationFrom"), nullptr, {}, fsMDIChild);
    return navigation->findChild<QListWidget *>(QStringLiteral("lvModules"));
}

void tst_Navigation::listsModulesWithWindows()
{
    QListWidget *modules = openNavigation();
    QVERIFY(modules);
    QStringList captions;
    for (int i = 0; i < modules->count(); ++i)
        captions << modules->item(i)->text();
    // By module id; a module without a window class is not offered.
    QCOMPARE(captions, QStringList({QStringLiteral("账套选项"), QStringLiteral("自动预警"),
                                    QStringLiteral("销售订单")}));
}

void tst_Navigation::opensModuleAsTab()
{
    QListWidget *modules = openNavigation();
    QVERIFY(!ZQModuleMgr().GetValue(2001)->Loaded());
    emit modules->itemActivated(modules->item(2));
    QVERIFY(ZQModuleMgr().GetValue(2001)->Loaded());
    QCOMPARE(m_area->subWindowList().size(), 2);
    QWidget *bill = m_area->subWindowList().last()->widget();
    QCOMPARE(QLatin1String(bill->metaObject()->className()), QLatin1String("TfrmBill_SalesOrder"));
    QCOMPARE(bill->property("BillID").toInt(), 2001);
}

void tst_Navigation::refusesWithoutViewRight()
{
    ScopedDialogRecorder dialogs;
    Global().GetUser().IsAdmin = false; // and no connection to read rights from
    QListWidget *modules = openNavigation();
    emit modules->itemActivated(modules->item(0));
    QCOMPARE(dialogs->boxes.size(), 1);
    QCOMPARE(dialogs->boxes[0].message, QStringLiteral("您没有查看数据的权限！"));
    QCOMPARE(m_area->subWindowList().size(), 1);
    QVERIFY(!ZQModuleMgr().GetValue(1001)->Loaded());
}

QTEST_MAIN(tst_Navigation)
#include "tst_navigation.moc"
