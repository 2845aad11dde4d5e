#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"
#include "PackageLoader.h"
#include "ZQApplication.h"
#include "ZQException.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

// Packages load by their exact file name and register their window classes and modules.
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
    void createFormByClassName();
    void createFormErrors();
    void mdiChildBecomesTab();
    void moduleLoadsItsPackage();
    void moduleCatalogueFile();

private:
    QString fixturePath() const { return Global().GetAppPath() + QStringLiteral("ZQTestFixture.BPL"); }
    std::unique_ptr<QTemporaryDir> m_appDir;
};

void tst_Packages::init()
{
    m_appDir = std::make_unique<QTemporaryDir>();
    QVERIFY(QFile::copy(QStringLiteral(FIXTURE_PACKAGE_DIR "ZQTestFixture.BPL"),
                        m_appDir->filePath(QStringLiteral("ZQTestFixture.BPL"))));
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

void tst_Packages::moduleLoadsItsPackage()
{
    // The fixture registers module 4242 when loaded; before that the catalogue must know it.
    ZQModuleMgr().RegisterModule(4242, QStringLiteral("ZQTestFixture.BPL"),
                                 {{QStringLiteral("BL"), QStringLiteral("TfrmFixture")}});
    TZQModuleItem *item = ZQModuleMgr().GetValue(4242);
    QVERIFY(item);
    QVERIFY(!item->Loaded());
    item->Load();
    QVERIFY(ZQModuleMgr().GetValue(4242)->Loaded());
    QCOMPARE(ZQModuleMgr().GetValue(4242, QStringLiteral("BL")), QStringLiteral("TfrmFixture"));
    QVERIFY(!ZQModuleMgr().GetValue(1));
    QCOMPARE(ZQModuleMgr().GetValue(1, QStringLiteral("BL")), QString());
}

void tst_Packages::moduleCatalogueFile()
{
    ZQApplication::Finalize();
    QFile catalogue(m_appDir->filePath(QStringLiteral("Modules.ini")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("[1001]\nPackage=ZQTestFixture.BPL\nBL=TfrmFixture\n\n[1009]\nBL=\"  \"\n");
    catalogue.close();
    ZQApplication::Initialize(m_appDir->path());

    QCOMPARE(ZQModuleMgr().GetValue(1001, QStringLiteral("BL")), QStringLiteral("TfrmFixture"));
    QVERIFY(!ZQModuleMgr().GetValue(1001)->Loaded());
    QCOMPARE(ZQModuleMgr().GetValue(1009, QStringLiteral("BL")), QStringLiteral("  "));
    QVERIFY(ZQModuleMgr().GetValue(1009)->Loaded()); // no package to load
}

QTEST_MAIN(tst_Packages)
#include "tst_packages.moc"
