#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"
#include "PackageLoader.h"
#include "PackageMetaData.h"
#include "ZQApplication.h"
#include "ZQException.h"

#include "fixturepackage/LoadMarker.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPluginLoader>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

using Tarvo::ZQException;

namespace {
// Whether the dynamic linker has the library mapped into this process.
bool isMapped(const QString &fileName)
{
    void *handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}
} // namespace

// Packages load by their exact file name, are judged by their metadata before any of their code
// runs, register their window classes, and bring their modules through their metadata.
class tst_Packages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadByExactName();
    void loadTwiceIsHarmless();
    void loadFailuresNameTheFile_data();
    void loadFailuresNameTheFile();
    void refusedBeforeLoading_data();
    void refusedBeforeLoading();
    void failedInitializeIsUndone_data();
    void failedInitializeIsUndone();
    void createFormByClassName();
    void createFormErrors();
    void mdiChildBecomesTab();
    void moduleLoadsItsPackage();
    void moduleCatalogueFiles();

private:
    QString fixturePath() const { return Global().GetAppPath() + QStringLiteral("ZQTestFixture.BPL"); }
    bool installFixture(const QString &fixture, const QString &as) const
    {
        return QFile::copy(QStringLiteral(FIXTURE_PACKAGE_DIR) + fixture, m_appDir->filePath(as));
    }
    std::unique_ptr<QTemporaryDir> m_appDir;
};

void tst_Packages::init()
{
    m_appDir = std::make_unique<QTemporaryDir>();
    QVERIFY(
        installFixture(QStringLiteral("ZQTestFixture.BPL"), QStringLiteral("ZQTestFixture.BPL")));
    ZQApplication::Initialize(m_appDir->path());
}

void tst_Packages::cleanup()
{
    ZQApplication::Finalize();
}

void tst_Packages::loadByExactName()
{
    QVERIFY(!ZQFormMgr().IsRegistered(QStringLiteral("TfrmFixture")));
    Global().Load(fixturePath());
    QVERIFY(Global().IsLoaded(fixturePath()));
    QVERIFY(ZQFormMgr().IsRegistered(QStringLiteral("TfrmFixture")));
    QCOMPARE(Global().packages().loaded(), QStringList{fixturePath()});
    QVERIFY(isMapped(fixturePath()));
}

void tst_Packages::loadTwiceIsHarmless()
{
    Global().Load(fixturePath());
    Global().Load(fixturePath());
    QCOMPARE(Global().packages().loaded().size(), 1);
}

void tst_Packages::loadFailuresNameTheFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents"); // empty: do not create the file

    QTest::newRow("missing") << QStringLiteral("ZQMissing.BPL") << QByteArray();
    QTest::newRow("other letter case") << QStringLiteral("zqtestfixture.bpl") << QByteArray();
    QTest::newRow("not a library") << QStringLiteral("ZQBroken.BPL") << QByteArray("not a library");
}

void tst_Packages::loadFailuresNameTheFile()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);

    const QString path = Global().GetAppPath() + fileName;
    if (!contents.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    try {
        Global().Load(path);
        QFAIL("loading must fail");
    } catch (const ZQException &error) {
        QVERIFY2(error.message().contains(fileName), qPrintable(error.message()));
    }
    QVERIFY(!Global().IsLoaded(path));
}

void tst_Packages::refusedBeforeLoading_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("installedAs");
    QTest::addColumn<int>("module"); // a module the file's metadata names
    QTest::addColumn<QString>("reason");

    QTest::newRow("built for another framework")
        << QStringLiteral("ZQTestIncompatible.BPL") << QStringLiteral("ZQTestIncompatible.BPL")
        << 4343
        << QStringLiteral("与本程序版本不兼容：程序包适用于框架接口 0.9，本程序的框架接口为 %1")
               .arg(Tarvo::PackageMetaData::frameworkVersion().toString());
    QTest::newRow("renamed") << QStringLiteral("ZQTestFixture.BPL") << QStringLiteral("ZQOther.BPL")
                             << 4242 << QStringLiteral("名称“ZQTestFixture”与文件名不符");
}

// Judged by its metadata: refused by file name, none of its code run, none of its modules in the
// catalogue.
void tst_Packages::refusedBeforeLoading()
{
    QFETCH(QString, fixture);
    QFETCH(QString, installedAs);
    QFETCH(int, module);
    QFETCH(QString, reason);

    qunsetenv(loadMarker("ZQTestIncompatible").constData());
    ZQApplication::Finalize();
    QVERIFY(installFixture(fixture, installedAs));
    ZQApplication::Initialize(m_appDir->path());
    const QString path = Global().GetAppPath() + installedAs;
    const TZQModuleItem *item = ZQModuleMgr().GetValue(module);
    QVERIFY(!item || item->packageFile() != installedAs);

    try {
        Global().Load(path);
        QFAIL("the package must be refused");
    } catch (const ZQException &error) {
        QVERIFY2(error.message().contains(QStringLiteral("“%1”").arg(path)),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
    QVERIFY(!Global().IsLoaded(path));
    QVERIFY(Global().packages().loaded().isEmpty());
    QVERIFY(!isMapped(path));
    QVERIFY(!qEnvironmentVariableIsSet(loadMarker("ZQTestIncompatible").constData()));
    QVERIFY(!ZQFormMgr().IsRegistered(QStringLiteral("TfrmIncompatible")));
}

void tst_Packages::failedInitializeIsUndone_data()
{
    QTest::addColumn<QByteArray>("failure");
    QTest::addColumn<QString>("reason");

    QTest::newRow("reports a reason")
        << QByteArray("report") << QStringLiteral("账套数据库的版本过旧");
    QTest::newRow("throws") << QByteArray("throw") << QStringLiteral("fixture exception");
    QTest::newRow("after loading another package")
        << QByteArray("after loading") << QStringLiteral("账套数据库的版本过旧");
}

// Its code ran, but nothing it registered stays and the library is unloaded, with any package
// it loaded itself; other packages load as before.
void tst_Packages::failedInitializeIsUndone()
{
    QFETCH(QByteArray, failure);
    QFETCH(QString, reason);

    const QByteArray marker = loadMarker("ZQTestFailing");
    qunsetenv(marker.constData());
    qputenv("TARVO_FIXTURE_FAILURE", failure);
    QVERIFY(
        installFixture(QStringLiteral("ZQTestFailing.BPL"), QStringLiteral("ZQTestFailing.BPL")));
    const QString path = Global().GetAppPath() + QStringLiteral("ZQTestFailing.BPL");
    const QStringList classesBefore = ZQFormMgr().registeredClasses();

    try {
        Global().Load(path);
        QFAIL("the package must be refused");
    } catch (const ZQException &error) {
        QCOMPARE(error.message(), QStringLiteral("程序包“%1”初始化失败：%2").arg(path, reason));
    }
    qunsetenv("TARVO_FIXTURE_FAILURE");
    QVERIFY(qEnvironmentVariableIsSet(marker.constData()));
    QVERIFY(!Global().IsLoaded(path));
    QVERIFY(Global().packages().loaded().isEmpty());
    QCOMPARE(ZQFormMgr().registeredClasses(), classesBefore);
    QVERIFY(!ZQModuleMgr().GetValue(4444));
    QVERIFY(!Global().GetCacheService());
    QVERIFY(!QPluginLoader(path).isLoaded());
    QVERIFY(!Global().IsLoaded(fixturePath()));
    QVERIFY(!QPluginLoader(fixturePath()).isLoaded());

    Global().Load(fixturePath());
    QVERIFY(ZQFormMgr().IsRegistered(QStringLiteral("TfrmFixture")));
    QCOMPARE(Global().packages().loaded(), QStringList{fixturePath()});
}

void tst_Packages::createFormByClassName()
{
    Global().Load(fixturePath());
    QWidget owner;
    QPointer<QWidget> form = ZQFormMgr().CreateForm(
        QStringLiteral("TfrmFixture"), &owner,
        {{QStringLiteral("BillID"), 1001}, {QStringLiteral("IsAdmin"), QStringLiteral("TRUE")},
         {QStringLiteral("Extra"), QStringLiteral("x")}},
        fsNormal);
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QVERIFY(form->isWindow());
    QCOMPARE(form->parentWidget(), &owner);
    QCOMPARE(form->property("BillID").toInt(), 1001);
    QCOMPARE(form->property("IsAdmin").toBool(), true);
    QCOMPARE(form->property("Extra").toString(), QStringLiteral("x"));

    // Closing frees it.
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!form);
}

void tst_Packages::createFormErrors()
{
    try {
        ZQFormMgr().CreateForm(QStringLiteral("TfrmNowhere"), nullptr, {}, fsNormal);
        QFAIL("an unknown class must be refused");
    } catch (const ZQException &error) {
        QVERIFY(error.message().contains(QStringLiteral("TfrmNowhere")));
    }

    Global().Load(fixturePath());
    QVERIFY_THROWS_EXCEPTION(ZQException,
                             ZQFormMgr().CreateForm(QStringLiteral("TfrmFixture"), nullptr,
                                                    {{QStringLiteral("BillID"), QStringLiteral("abc")}},
                                                    fsNormal));
    // No MDI area to take a child.
    QVERIFY_THROWS_EXCEPTION(ZQException,
                             ZQFormMgr().CreateForm(QStringLiteral("TfrmFixture"), nullptr, {}, fsMDIChild));
}

void tst_Packages::mdiChildBecomesTab()
{
    Global().Load(fixturePath());
    QMdiArea area;
    area.setViewMode(QMdiArea::TabbedView);
    area.show();
    ZQFormMgr().setMdiArea(&area);

    QWidget *form = ZQFormMgr().CreateForm(QStringLiteral("TfrmFixture"), nullptr,
                                           {{QStringLiteral("BillID"), 7},
                                            {QStringLiteral("InterID"), 99}},
                                           fsMDIChild);
    QCOMPARE(area.subWindowList().size(), 1);
    QCOMPARE(area.subWindowList().first()->widget(), form);
    QCOMPARE(form->property("InterID").toInt(), 99);
}

// The catalogue knows the fixture's module from its metadata before the package is loaded.
void tst_Packages::moduleLoadsItsPackage()
{
    TZQModuleItem *item = ZQModuleMgr().GetValue(4242);
    QVERIFY(item);
    QCOMPARE(item->packageFile(), QStringLiteral("ZQTestFixture.BPL"));
    QCOMPARE(item->value(QStringLiteral("Caption")), QStringLiteral("测试模块"));
    QVERIFY(!item->Loaded());
    QVERIFY(!ZQFormMgr().IsRegistered(QStringLiteral("TfrmFixture")));
    item->Load();
    QVERIFY(ZQModuleMgr().GetValue(4242)->Loaded());
    QCOMPARE(ZQModuleMgr().GetValue(4242), item);
    QCOMPARE(ZQModuleMgr().GetValue(4242, QStringLiteral("BL")), QStringLiteral("TfrmFixture"));
    QVERIFY(ZQFormMgr().IsRegistered(QStringLiteral("TfrmFixture")));
    QVERIFY(!ZQModuleMgr().GetValue(1));
    QCOMPARE(ZQModuleMgr().GetValue(1, QStringLiteral("BL")), QString());
}

// The catalogue files of the application folder and then of the site add modules and override
// single values of the modules the packages bring.
void tst_Packages::moduleCatalogueFiles()
{
    ZQApplication::Finalize();
    QTemporaryDir site;
    const auto write = [](const QString &fileName, const QByteArray &text) {
        QFile file(fileName);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    QVERIFY(write(m_appDir->filePath(QStringLiteral("Modules.ini")),
                  "[1001]\nPackage=ZQTestFixture.BPL\nBL=TfrmFixture\n\n[1009]\nBL=\"  \"\n\n"
                  "[4242]\nCaption=程序的名称\nIcon=fixture.png\n"));
    QVERIFY(write(site.filePath(QStringLiteral("Modules.ini")),
                  "[4242]\nCaption=站点的名称\n\n[1009]\nPackage=ZQTestFixture.BPL\n"));
    ZQApplication::Initialize(m_appDir->path(), site.path());

    QCOMPARE(ZQModuleMgr().GetValue(1001, QStringLiteral("BL")), QStringLiteral("TfrmFixture"));
    QVERIFY(!ZQModuleMgr().GetValue(1001)->Loaded());
    QCOMPARE(ZQModuleMgr().GetValue(1009, QStringLiteral("BL")), QStringLiteral("  "));
    QCOMPARE(ZQModuleMgr().GetValue(1009)->packageFile(), QStringLiteral("ZQTestFixture.BPL"));

    const TZQModuleItem *fixture = ZQModuleMgr().GetValue(4242);
    QCOMPARE(fixture->packageFile(), QStringLiteral("ZQTestFixture.BPL"));
    QCOMPARE(fixture->value(QStringLiteral("BL")), QStringLiteral("TfrmFixture"));
    QCOMPARE(fixture->value(QStringLiteral("Caption")), QStringLiteral("站点的名称"));
    QCOMPARE(fixture->value(QStringLiteral("Icon")), QStringLiteral("fixture.png"));
    QCOMPARE(ZQModuleMgr().ids().size(), 3);

    // Without the application's file, a module without a package counts as loaded.
    ZQApplication::Finalize();
    QVERIFY(QFile::remove(m_appDir->filePath(QStringLiteral("Modules.ini"))));
    QVERIFY(write(site.filePath(QStringLiteral("Modules.ini")), "[3000]\nBL=\"  \"\n"));
    ZQApplication::Initialize(m_appDir->path(), site.path());
    QVERIFY(ZQModuleMgr().GetValue(3000)->Loaded());
    QCOMPARE(ZQModuleMgr().GetValue(4242, QStringLiteral("Caption")), QStringLiteral("测试模块"));
}

QTEST_MAIN(tst_Packages)
#include "tst_packages.moc"
