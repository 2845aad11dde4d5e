// The business packages and the console as the shell uses them: loaded by exact file name,
// their classes registered, their modules found in the catalogue (made from their metadata)
// before loading, their windows created through the form manager as top-level windows and as
// tabs of the main window.
#include "BusinessFixture.h"
#include "WidgetDriver.h"

#include "FormManager.h"
#include "ModuleManager.h"
#include "PackageMetaData.h"

#include <QAccessible>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>

using namespace WidgetDriver;

class tst_BusinessPackages : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void packagesRegisterTheirClasses_data();
    void packagesRegisterTheirClasses();
    void catalogueNamesModulesBeforeLoading_data();
    void catalogueNamesModulesBeforeLoading();
    void everyModuleOfAPackageHasItsClass_data();
    void everyModuleOfAPackageHasItsClass();
    void siteCatalogueOverridesPackages();
    void moduleWindowsCloseAsWindowAndAsTab_data();
    void moduleWindowsCloseAsWindowAndAsTab();
    void billOpensAsTab_data();
    void billOpensAsTab();
    void controlsAreNamed_data();
    void controlsAreNamed();

private:
    void start(const QString &catalogue = {});
    static void loadPackage(const QString &fileName)
    {
        Global().Load(Global().GetAppPath() + fileName);
    }

    std::unique_ptr<BusinessFixture> m_fixture;
    std::unique_ptr<ScopedDialogRecorder> m_boxes;
};

void tst_BusinessPackages::start(const QString &catalogue)
{
    m_fixture = std::make_unique<BusinessFixture>(catalogue);
    QVERIFY2(m_fixture->ready(), qPrintable(m_fixture->error()));
    m_boxes = std::make_unique<ScopedDialogRecorder>();
}

void tst_BusinessPackages::cleanup()
{
    // Windows go before their packages are unloaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_boxes)
        QVERIFY2((*m_boxes)->boxes.isEmpty(), qPrintable(messages(**m_boxes).join(QLatin1Char('\n'))));
    m_boxes.reset();
    m_fixture.reset();
}

void tst_BusinessPackages::packagesRegisterTheirClasses_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("classes");

    QTest::newRow("cache manager") << QStringLiteral("ZQCacheMgr.BPL") << QStringList();
    QTest::newRow("bill common") << QStringLiteral("ZQBillCommon.BPL")
                                 << QStringList{QStringLiteral("TZQUserPassFrom")};
    QTest::newRow("business manager")
        << QStringLiteral("ZQBusinessMgr.BPL")
        << QStringList{QStringLiteral("TfrmBill_SalesOrder"), QStringLiteral("TfrmSYS_AccountOption"),
                       QStringLiteral("TfrmSYS_AutoWarning")};
    QTest::newRow("console") << QStringLiteral("ZQSYS_Console.bpl")
                             << QStringList{QStringLiteral("TfrmSYS_Console")};
}

void tst_BusinessPackages::packagesRegisterTheirClasses()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, classes);

    start();
    const QStringList before = ZQFormMgr().registeredClasses();
    loadPackage(fileName);
    QVERIFY(Global().IsLoaded(Global().GetAppPath() + fileName));

    QStringList added;
    for (const QString &name : ZQFormMgr().registeredClasses()) {
        if (!before.contains(name))
            added << name;
    }
    QCOMPARE(added, classes);
}

void tst_BusinessPackages::catalogueNamesModulesBeforeLoading_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");

    QTest::newRow("account options") << 1001 << QStringLiteral("TfrmSYS_AccountOption")
                                     << QStringLiteral("账套选项");
    QTest::newRow("auto warning") << 1009 << QStringLiteral("TfrmSYS_AutoWarning")
                                  << QStringLiteral("自动预警");
    QTest::newRow("sales order") << 2001 << QStringLiteral("TfrmBill_SalesOrder")
                                 << QStringLiteral("销售订单");
}

// As the main window's menu does: the class from the catalogue, then the package, then the window.
void tst_BusinessPackages::catalogueNamesModulesBeforeLoading()
{
    QFETCH(int, id);
    QFETCH(QString, className);
    QFETCH(QString, caption);

    start();
    QCOMPARE(ZQModuleMgr().GetValue(id, QStringLiteral("BL")), className);
    QCOMPARE(ZQModuleMgr().GetValue(id, QStringLiteral("Caption")), caption);
    TZQModuleItem *module = ZQModuleMgr().GetValue(id);
    QVERIFY(module);
    QCOMPARE(module->packageFile(), QStringLiteral("ZQBusinessMgr.BPL"));
    QVERIFY(!module->Loaded());
    QVERIFY(!ZQFormMgr().IsRegistered(className));

    module->Load();
    QVERIFY(module->Loaded());
    // The catalogue's entry is the one the caller still holds.
    QCOMPARE(ZQModuleMgr().GetValue(id), module);
    QVERIFY(ZQFormMgr().IsRegistered(className));

    QWidget mainWindow;
    mainWindow.show();
    QPointer<QWidget> form = ZQFormMgr().CreateForm(className, &mainWindow,
                                                    {{QStringLiteral("BillID"), id}}, fsNormal);
    QVERIFY(form);
    QVERIFY(form->isWindow());
    QVERIFY(form->isVisible());
    QCOMPARE(form->parentWidget(), &mainWindow);
    QCOMPARE(form->property("BillID").toInt(), id);
    QVERIFY(form->windowTitle().startsWith(caption));
}

void tst_BusinessPackages::everyModuleOfAPackageHasItsClass_data()
{
    QTest::addColumn<QString>("fileName");
    for (const QString &fileName : QStringLiteral(TARVO_PACKAGE_FILES).split(QLatin1Char(',')))
        QTest::newRow(qPrintable(fileName)) << fileName;
}

// What a package's metadata promises the catalogue, its code keeps: every module's window class
// is registered once the package is loaded.
void tst_BusinessPackages::everyModuleOfAPackageHasItsClass()
{
    QFETCH(QString, fileName);

    start();
    const auto metaData = Tarvo::PackageMetaData::check(Global().GetAppPath() + fileName);
    QVERIFY2(metaData, qPrintable(metaData.error()));
    for (const Tarvo::PackageMetaData::Module &module : metaData->modules) {
        QCOMPARE(ZQModuleMgr().GetValue(module.id)->packageFile(), fileName);
        QVERIFY(!ZQModuleMgr().GetValue(module.id)->Loaded());
    }
    loadPackage(fileName);
    for (const Tarvo::PackageMetaData::Module &module : metaData->modules) {
        const QString className = module.values.value(QStringLiteral("BL"));
        QVERIFY2(ZQFormMgr().IsRegistered(className), qPrintable(className));
        QVERIFY(ZQModuleMgr().GetValue(module.id)->Loaded());
    }
}

// A site changes a caption and offers a second entry for a window the package has.
void tst_BusinessPackages::siteCatalogueOverridesPackages()
{
    QTemporaryDir dir;
    const QString catalogue = dir.filePath(QStringLiteral("Modules.ini"));
    QFile file(catalogue);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[2001]\nCaption=客户订单\n\n"
               "[3001]\nPackage=ZQBusinessMgr.BPL\nBL=TfrmSYS_AutoWarning\nCaption=库存预警\n");
    file.close();
    start(catalogue);

    QCOMPARE(ZQModuleMgr().GetValue(2001, QStringLiteral("Caption")), QStringLiteral("客户订单"));
    QCOMPARE(ZQModuleMgr().GetValue(2001, QStringLiteral("BL")),
             QStringLiteral("TfrmBill_SalesOrder"));
    QCOMPARE(ZQModuleMgr().GetValue(1001, QStringLiteral("Caption")), QStringLiteral("账套选项"));
    TZQModuleItem *added = ZQModuleMgr().GetValue(3001);
    QVERIFY(added);
    added->Load();
    QPointer<QWidget> form
        = ZQFormMgr().CreateForm(ZQModuleMgr().GetValue(3001, QStringLiteral("BL")),
                                 nullptr,
                                 {{QStringLiteral("BillID"), 3001}},
                                 fsNormal);
    QVERIFY(form);
    QCOMPARE(form->property("BillID").toInt(), 3001);
    form->close();
}

void tst_BusinessPackages::moduleWindowsCloseAsWindowAndAsTab_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("style");

    for (const char *name : {"TfrmSYS_AccountOption", "TfrmSYS_AutoWarning"}) {
        QTest::addRow("%s window", name) << QString::fromLatin1(name) << int(fsNormal);
        QTest::addRow("%s tab", name) << QString::fromLatin1(name) << int(fsMDIChild);
    }
}

// The navigation opens modules as tabs, the menu as windows; "关闭" must close either.
void tst_BusinessPackages::moduleWindowsCloseAsWindowAndAsTab()
{
    QFETCH(QString, className);
    QFETCH(int, style);

    start();
    loadPackage(QStringLiteral("ZQBusinessMgr.BPL"));
    QMdiArea area;
    area.setViewMode(QMdiArea::TabbedView);
    area.show();
    ZQFormMgr().setMdiArea(&area);

    QPointer<QWidget> form = ZQFormMgr().CreateForm(className, nullptr,
                                                    {{QStringLiteral("BillID"), 1001}},
                                                    TFormStyle(style));
    QVERIFY(form);
    QCOMPARE(area.subWindowList().size(), style == fsMDIChild ? 1 : 0);
    click(form, QStringLiteral("btnClose"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!form);
    QVERIFY(area.subWindowList().isEmpty());
}

void tst_BusinessPackages::billOpensAsTab_data()
{
    QTest::addColumn<int>("interId");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("userTitle"); // T_SYS_Menu's title of the bill type; empty: none
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("operationText");

    QTest::newRow("view from the popup") << 1234 << 4 << QString()
                                         << QStringLiteral("销售订单 - 1234")
                                         << QStringLiteral("查看（只读）");
    QTest::newRow("edit") << 77 << 1 << QString() << QStringLiteral("销售订单 - 77")
                          << QStringLiteral("编辑");
    QTest::newRow("new bill from the navigation")
        << 0 << 0 << QString() << QStringLiteral("销售订单 - 新单") << QStringLiteral("编辑");
    QTest::newRow("the user's own title") << 5 << 4 << QStringLiteral("客户订货单")
                                          << QStringLiteral("客户订货单 - 5")
                                          << QStringLiteral("查看（只读）");
}

// As the bill popup does: the bill type is the module; its package is loaded when needed.
void tst_BusinessPackages::billOpensAsTab()
{
    QFETCH(int, interId);
    QFETCH(int, operation);
    QFETCH(QString, userTitle);
    QFETCH(QString, caption);
    QFETCH(QString, operationText);

    start();
    if (!userTitle.isEmpty()) {
        QVERIFY(BusinessFixture::execute(
            {QStringLiteral("INSERT INTO T_SYS_Menu (FBillID, FAcctType, FUserTitleName) "
                            "VALUES (2001, 0, N%1)")
                 .arg(Tarvo::Sql::quoted(userTitle))}));
    }
    QMdiArea area;
    area.setViewMode(QMdiArea::TabbedView);
    area.show();
    ZQFormMgr().setMdiArea(&area);

    const int tranType = 2001;
    if (TZQModuleItem *module = ZQModuleMgr().GetValue(tranType); module && !module->Loaded())
        module->Load();
    const QString className = ZQModuleMgr().GetValue(tranType, QStringLiteral("BL"));
    QWidget *form = ZQFormMgr().CreateForm(className, nullptr,
                                           {{QStringLiteral("BillID"), tranType},
                                            {QStringLiteral("InterID"), interId},
                                            {QStringLiteral("Operation"), operation}},
                                           fsMDIChild);

    QCOMPARE(area.subWindowList().size(), 1);
    QMdiSubWindow *tab = area.subWindowList().first();
    QCOMPARE(tab->widget(), form);
    QCOMPARE(tab->windowTitle(), caption);
    QCOMPARE(form->property("BillID").toInt(), tranType);
    QCOMPARE(form->property("InterID").toInt(), interId);
    QCOMPARE(form->property("Operation").toInt(), operation);
    QCOMPARE(control<QLabel>(form, QStringLiteral("lblOperation"))->text(), operationText);
    QCOMPARE(control<QLabel>(form, QStringLiteral("lblInterID"))->text(),
             interId > 0 ? QString::number(interId) : QStringLiteral("新单"));
    tab->close();
}

void tst_BusinessPackages::controlsAreNamed_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("className");

    QTest::newRow("password") << QStringLiteral("ZQBillCommon.BPL") << QStringLiteral("TZQUserPassFrom");
    QTest::newRow("account options")
        << QStringLiteral("ZQBusinessMgr.BPL") << QStringLiteral("TfrmSYS_AccountOption");
    QTest::newRow("auto warning") << QStringLiteral("ZQBusinessMgr.BPL")
                                  << QStringLiteral("TfrmSYS_AutoWarning");
    QTest::newRow("bill") << QStringLiteral("ZQBusinessMgr.BPL") << QStringLiteral("TfrmBill_SalesOrder");
    QTest::newRow("console") << QStringLiteral("ZQSYS_Console.bpl") << QStringLiteral("TfrmSYS_Console");
}

// Automated drivers find every control by its component name, which assistive tools read as the
// description; what they announce is never that name.
void tst_BusinessPackages::controlsAreNamed()
{
    QFETCH(QString, fileName);
    QFETCH(QString, className);

    start();
    loadPackage(fileName);
    QPointer<QWidget> form = ZQFormMgr().CreateForm(className, nullptr, {}, fsNormal);
    QCOMPARE(form->objectName(), className);
    const QList<QWidget *> controls = controlsOf(form);
    QVERIFY(controls.size() >= 3);
    for (const QWidget *widget : controls) {
        const QString what = QStringLiteral("%1 “%2”").arg(QLatin1String(widget->metaObject()->className()),
                                                          widget->objectName());
        QVERIFY2(!widget->objectName().isEmpty(), qPrintable(what));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(widget));
        QVERIFY2(iface, qPrintable(what));
        QVERIFY2(iface->text(QAccessible::Description) == widget->objectName(), qPrintable(what));
        QVERIFY2(iface->text(QAccessible::Name) != widget->objectName(), qPrintable(what));
    }
    form->close();
}

QTEST_MAIN(tst_BusinessPackages)
#include "tst_businesspackages.moc"
