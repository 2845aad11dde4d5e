// The account-set windows of "ZQSYS_AccountMgr.bpl", loaded by file name and created through the
// form manager as the login window creates them (modal style), on a temporary installation. The
// windows run modally inside CreateForm, so each test acts from within that run and reads the
// effects back from the widgets, the message boxes and the databases.
#include "AccountSetFixture.h"
#include "RecordingDialogService.h"
#include "WidgetDriver.h"

#include "FormManager.h"
#include "ShellStatements.h"
#include "PasswordEncoding.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using Tarvo::DataSet;
using Tarvo::DialogService;

using namespace Tarvo;
using WidgetDriver::click;
using WidgetDriver::control;
using WidgetDriver::field;
using WidgetDriver::replaceText;
using WidgetDriver::rowsOf;
using WidgetDriver::typeText;

namespace {

const QString wizardClass = QStringLiteral("TfrmSYS_AccountWizard");
const QString managerClass = QStringLiteral("TfrmSYS_AccountMgr");

QStringList texts(const QList<RecordingDialogService::Box> &boxes, DialogService::Kind kind)
{
    QStringList result;
    for (const auto &box : boxes) {
        if (box.kind == kind)
            result << box.message;
    }
    return result;
}

void selectRow(QTreeWidget *list, const QString &name)
{
    const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly, 1);
    if (found.size() != 1)
        qFatal("no single row named %s", qPrintable(name));
    list->scrollToItem(found.first());
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

Database::ConnectionSettings localServer()
{
    Database::ConnectionSettings server;
    server.host = QStringLiteral("(local)");
    server.user = QStringLiteral("sa");
    return server;
}

} // namespace

class tst_AccountMgr : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowsRunToTheirEnd_data();
    void windowsRunToTheirEnd();

    void wizardDefaults_data();
    void wizardDefaults();
    void wizardFollowsNameAndNumber();
    void wizardCreatesAccountSet();
    void wizardRefusesIncompleteInput_data();
    void wizardRefusesIncompleteInput();
    void wizardShowsAdminErrors_data();
    void wizardShowsAdminErrors();

    void managerListsCatalogue_data();
    void managerListsCatalogue();
    void managerReportsUnreachableServer();
    void managerRenames_data();
    void managerRenames();
    void managerRemoves_data();
    void managerRemoves();

private:
    using Inside = std::function<void(QDialog *)>;
    // Creates `className` through the form manager, owned by the stand-in login window, and
    // calls `inside` while the window runs. Whatever happens inside, the window is closed
    // afterwards so that CreateForm returns; `result` receives the window's modal result.
    void runForm(const QString &className, const Inside &inside, int *result = nullptr);
    void createAccountSet(const QString &name, const QString &database);
    // The catalogue as "number|name|host|database" rows.
    QStringList catalogue() const;
    QVariantMap catalogueRow(const QString &name) const;
    bool databaseExists(const QString &database) const;
    RecordingDialogService &recorder() const { return **m_boxes; }

    std::unique_ptr<AccountSetFixture> m_fixture;
    std::unique_ptr<ScopedDialogRecorder> m_boxes;
    std::unique_ptr<QWidget> m_owner;
};

void tst_AccountMgr::init()
{
    m_fixture = std::make_unique<AccountSetFixture>();
    QVERIFY(!ZQFormMgr().IsRegistered(wizardClass));
    Global().Load(QStringLiteral(APPDIR "ZQSYS_AccountMgr.bpl"));
    m_boxes = std::make_unique<ScopedDialogRecorder>();
    m_owner = std::make_unique<QWidget>();
    m_owner->setWindowTitle(QStringLiteral("系统登录"));
    m_owner->show();
}

void tst_AccountMgr::cleanup()
{
    m_owner.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_boxes.reset();
    m_fixture.reset();
}

void tst_AccountMgr::runForm(const QString &className, const Inside &inside, int *result)
{
    QObject context; // drops the pending call should CreateForm return without running the window
    QPointer<QDialog> running;
    QTimer::singleShot(0, &context, [&] {
        const auto closeWindow = qScopeGuard([] {
            if (auto modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->reject();
        });
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY2(modal && modal->inherits(className.toLatin1().constData()),
                 "the window must run modally inside CreateForm");
        running = qobject_cast<QDialog *>(modal);
        QVERIFY(running);
        inside(running);
    });
    QPointer<QWidget> form = ZQFormMgr().CreateForm(className, m_owner.get(), {}, fsModal);
    QVERIFY2(running, "CreateForm returned before the window ran");
    QCOMPARE(form.data(), running.data());
    QVERIFY(!form->isVisible());
    if (result)
        *result = running->result();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(!form, "a closed window frees itself");
}

void tst_AccountMgr::createAccountSet(const QString &name, const QString &database)
{
    QString error;
    QVERIFY2(m_fixture->createSales(&error, name, database), qPrintable(error));
}

QStringList tst_AccountMgr::catalogue() const
{
    Database::AccountSetAdmin admin(Global().GetConfiguration(), localServer());
    const Tarvo::Result<DataSet> listed = admin.listAccountSets();
    if (!listed)
        qFatal("cannot read the catalogue: %s", qPrintable(listed.error()));
    const DataSet &rows = *listed;
    QStringList result;
    for (int i = 0; i < rows.rowCount(); ++i) {
        QStringList cells;
        for (const char *column : {"FNumber", "FName", "FHost", "FDataBase"})
            cells << rows.value(i, rows.columnIndex(QLatin1String(column))).toString();
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

QVariantMap tst_AccountMgr::catalogueRow(const QString &name) const
{
    Database::AccountSetAdmin admin(Global().GetConfiguration(), localServer());
    Tarvo::Result<DataSet> rows = admin.listAccountSets();
    if (!rows || !rows->Locate(QStringLiteral("FName"), name))
        return {};
    QVariantMap row;
    for (const QString &column : rows->columns())
        row.insert(column, rows->fieldByName(column));
    return row;
}

bool tst_AccountMgr::databaseExists(const QString &database) const
{
    return QFile::exists(QDir(m_fixture->dataFolder()).filePath(database + QStringLiteral(".db")));
}

void tst_AccountMgr::windowsRunToTheirEnd_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("closeButton");

    QTest::newRow("wizard") << wizardClass << QStringLiteral("新建账套")
                            << QStringLiteral("btnCancel");
    QTest::newRow("manager") << managerClass << QStringLiteral("账套管理")
                             << QStringLiteral("btnClose");
}

void tst_AccountMgr::windowsRunToTheirEnd()
{
    QFETCH(QString, className);
    QFETCH(QString, caption);
    QFETCH(QString, closeButton);

    createAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    int result = -1;
    runForm(
        className,
        [&](QDialog *window) {
            QCOMPARE(window->windowTitle(), caption);
            QCOMPARE(window->parentWidget(), m_owner.get());
            QVERIFY(window->isModal());
            // Found by assistive technology and automated drivers.
            const QList<QWidget *> controls = window->findChildren<QWidget *>();
            int named = 0;
            for (QWidget *widget : controls) {
                const bool isControl
                    = qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractButton *>(widget)
                      || qobject_cast<QLabel *>(widget) || qobject_cast<QGroupBox *>(widget)
                      || qobject_cast<QTreeWidget *>(widget);
                if (!isControl)
                    continue;
                // Announced by what it shows or by its label, its component name described.
                QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
                QVERIFY2(!widget->objectName().isEmpty() && iface
                             && !iface->text(QAccessible::Name).isEmpty()
                             && iface->text(QAccessible::Name) != widget->objectName()
                             && iface->text(QAccessible::Description) == widget->objectName(),
                         widget->metaObject()->className());
                ++named;
            }
            QVERIFY(named >= 5);
            click(window, closeButton);
            QVERIFY(!window->isVisible());
        },
        &result);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(recorder().boxes.isEmpty());
}

void tst_AccountMgr::wizardDefaults_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");

    QTest::newRow("nothing stored")
        << QString() << QStringLiteral("(local)") << QStringLiteral("sa") << QString();
    QTest::newRow("stored settings")
        << QStringLiteral("User=boss;PassWord=p@ss;Host=db01,1433;IsWinNT=False;DataBase=master")
        << QStringLiteral("db01,1433") << QStringLiteral("boss") << QStringLiteral("p@ss");
}

void tst_AccountMgr::wizardDefaults()
{
    QFETCH(QString, stored);
    QFETCH(QString, host);
    QFETCH(QString, login);
    QFETCH(QString, password);

    Global().GetConfiguration().SetConStr(stored);
    runForm(wizardClass, [&](QDialog *window) {
        QCOMPARE(field(window, QStringLiteral("edtHost"))->text(), host);
        QCOMPARE(field(window, QStringLiteral("edtUser"))->text(), login);
        QCOMPARE(field(window, QStringLiteral("edtPassWord"))->text(), password);
        QCOMPARE(field(window, QStringLiteral("edtAdminNumber"))->text(), QStringLiteral("0001"));
        for (const char *name : {"edtName",
                                 "edtNumber",
                                 "edtDataBase",
                                 "edtCompany",
                                 "edtAdminPassWord",
                                 "edtConfirmPassWord"})
            QVERIFY2(field(window, QLatin1String(name))->text().isEmpty(), name);
        for (const char *name : {"edtPassWord", "edtAdminPassWord", "edtConfirmPassWord"}) {
            QLineEdit *edit = field(window, QLatin1String(name));
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                     0x25CF); // ●
        }
    });
}

void tst_AccountMgr::wizardFollowsNameAndNumber()
{
    runForm(wizardClass, [&](QDialog *window) {
        QLineEdit *name = field(window, QStringLiteral("edtName"));
        QLineEdit *number = field(window, QStringLiteral("edtNumber"));
        QLineEdit *database = field(window, QStringLiteral("edtDataBase"));
        QLineEdit *company = field(window, QStringLiteral("edtCompany"));

        typeText(name, QStringLiteral("华东"));
        QCOMPARE(company->text(), QStringLiteral("华东"));
        typeText(number, QStringLiteral("07"));
        QCOMPARE(database->text(), QStringLiteral("Tarvo_07"));

        // What the user typed there stays.
        replaceText(company, QStringLiteral("ACME"));
        replaceText(database, QStringLiteral("east"));
        typeText(name, QStringLiteral("公司"));
        typeText(number, QStringLiteral("1"));
        QCOMPARE(name->text(), QStringLiteral("华东公司"));
        QCOMPARE(company->text(), QStringLiteral("ACME"));
        QCOMPARE(database->text(), QStringLiteral("east"));

        // Emptied, they follow again.
        replaceText(company, QString());
        typeText(name, QStringLiteral("X"));
        QCOMPARE(company->text(), QStringLiteral("华东公司X"));
    });
    QVERIFY(recorder().boxes.isEmpty());
}

void tst_AccountMgr::wizardCreatesAccountSet()
{
    int result = -1;
    runForm(
        wizardClass,
        [&](QDialog *window) {
            typeText(field(window, QStringLiteral("edtName")), QStringLiteral("华东分公司"));
            typeText(field(window, QStringLiteral("edtNumber")), QStringLiteral("07"));
            typeText(field(window, QStringLiteral("edtPassWord")), QStringLiteral("login-pw"));
            replaceText(field(window, QStringLiteral("edtAdminNumber")), QStringLiteral("0100"));
            typeText(field(window, QStringLiteral("edtAdminPassWord")), QStringLiteral("管理pw"));
            typeText(field(window, QStringLiteral("edtConfirmPassWord")), QStringLiteral("管理pw"));
            click(window, QStringLiteral("btnOK"));
        },
        &result);

    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(texts(recorder().boxes, DialogService::Kind::Hint),
             QStringList{QStringLiteral("账套“华东分公司”已建立。请以管理员编号“0100”登录。")});
    QCOMPARE(recorder().boxes.size(), 1);
    QVERIFY(!QGuiApplication::overrideCursor());

    QCOMPARE(catalogue(), QStringList{QStringLiteral("07|华东分公司|(local)|Tarvo_07")});
    const QVariantMap row = catalogueRow(QStringLiteral("华东分公司"));
    QCOMPARE(row.value(QStringLiteral("FUser")).toString(), QStringLiteral("sa"));
    QCOMPARE(DecodeString(row.value(QStringLiteral("FPassWord")).toString()),
             QStringLiteral("login-pw"));
    QVERIFY(databaseExists(QStringLiteral("Tarvo_07")));

    // The login finds the administrator, with this password only.
    QString reason;
    auto db = m_fixture->connect(QStringLiteral("Tarvo_07"), &reason);
    QVERIFY2(db->GetConnected(), qPrintable(reason));
    DataSet user;
    db->OpenDataSet(user,
                    Sql::userQuery(QStringLiteral("0100"), EncodeString(QStringLiteral("管理pw"))));
    QCOMPARE(user.rowCount(), 1);
    QCOMPARE(user.fieldByName(QStringLiteral("FNumber")).toString(), QStringLiteral("0100"));
    db->OpenDataSet(user,
                    Sql::userQuery(QStringLiteral("0100"), EncodeString(QStringLiteral("管理"))));
    QVERIFY(user.isEmpty());
    QCOMPARE(
        db->GetValue(QStringLiteral("SELECT FValue FROM T_SYS_ProFile WHERE FCategory = 'General' "
                                    "AND FKey = 'CompanyName'"))
            .toString(),
        QStringLiteral("华东分公司"));
}

void tst_AccountMgr::wizardRefusesIncompleteInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("adminNumber");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("focus");

    const QString pw = QStringLiteral("pw");
    const QString admin = QStringLiteral("0001");
    QTest::newRow("blank name") << QString() << QStringLiteral("01") << admin << pw << pw
                                << QStringLiteral("请输入账套名称。") << QStringLiteral("edtName");
    QTest::newRow("name of spaces")
        << QStringLiteral("   ") << QStringLiteral("01") << admin << pw << pw
        << QStringLiteral("请输入账套名称。") << QStringLiteral("edtName");
    QTest::newRow("blank database")
        << QStringLiteral("New") << QString() << admin << pw << pw
        << QStringLiteral("请输入数据库名称。") << QStringLiteral("edtDataBase");
    QTest::newRow("blank administrator")
        << QStringLiteral("New") << QStringLiteral("01") << QString() << pw << pw
        << QStringLiteral("请输入管理员编号。") << QStringLiteral("edtAdminNumber");
    QTest::newRow("passwords differ")
        << QStringLiteral("New") << QStringLiteral("01") << admin << pw << QStringLiteral("pW")
        << QStringLiteral("两次输入的管理员密码不一致，请重新输入。")
        << QStringLiteral("edtConfirmPassWord");
}

void tst_AccountMgr::wizardRefusesIncompleteInput()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, adminNumber);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, hint);
    QFETCH(QString, focus);

    runForm(wizardClass, [&](QDialog *window) {
        typeText(field(window, QStringLiteral("edtName")), name);
        typeText(field(window, QStringLiteral("edtNumber")), number);
        replaceText(field(window, QStringLiteral("edtAdminNumber")), adminNumber);
        typeText(field(window, QStringLiteral("edtAdminPassWord")), password);
        typeText(field(window, QStringLiteral("edtConfirmPassWord")), confirm);
        click(window, QStringLiteral("btnOK"));

        QCOMPARE(recorder().boxes.size(), 1);
        QCOMPARE(recorder().boxes.first().kind, DialogService::Kind::Hint);
        QCOMPARE(recorder().boxes.first().message, hint);
        QVERIFY(window->isVisible());
        QCOMPARE(window->focusWidget(), field(window, focus));
        QCOMPARE(field(window, QStringLiteral("edtName"))->text(), name);
        QCOMPARE(field(window, QStringLiteral("edtAdminPassWord"))->text(), password);
    });
    QCOMPARE(catalogue(), QStringList());
    QCOMPARE(QDir(m_fixture->dataFolder()).entryList({QStringLiteral("*.db")}),
             QStringList{QStringLiteral("master.db")});
}

void tst_AccountMgr::wizardShowsAdminErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("mentioned"); // what the reason must name

    const QString local = QStringLiteral("(local)");
    QTest::newRow("name taken") << QStringLiteral("Sales") << QStringLiteral("other") << local
                                << QStringLiteral("Sales");
    QTest::newRow("database of another set")
        << QStringLiteral("Other") << QStringLiteral("sales") << local << QStringLiteral("sales");
    QTest::newRow("database outside the catalogue")
        << QStringLiteral("Other") << QStringLiteral("orphan") << local << QStringLiteral("orphan");
    QTest::newRow("database name unusable")
        << QStringLiteral("Other") << QStringLiteral("a/b") << local << QStringLiteral("a/b");
    QTest::newRow("server unreachable") << QStringLiteral("Other") << QStringLiteral("other")
                                        << QStringLiteral("faraway") << QStringLiteral("faraway");
}

void tst_AccountMgr::wizardShowsAdminErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, database);
    QFETCH(QString, host);
    QFETCH(QString, mentioned);

    createAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    {
        QFile orphan(QDir(m_fixture->dataFolder()).filePath(QStringLiteral("orphan.db")));
        QVERIFY(orphan.open(QIODevice::WriteOnly));
    }
    const QStringList before = catalogue();

    // The box must carry the administration's own reason for the same request.
    Database::NewAccountSet request;
    request.name = name;
    request.database = database;
    request.server = localServer();
    request.server.host = host;
    request.adminPassword = QStringLiteral("pw");
    Database::AccountSetAdmin admin(Global().GetConfiguration(), localServer());
    const auto failed = admin.createAccountSet(request);
    QVERIFY(!failed);
    const QString reason = failed.error();
    QVERIFY2(reason.contains(mentioned), qPrintable(reason));

    int result = -1;
    runForm(
        wizardClass,
        [&](QDialog *window) {
            typeText(field(window, QStringLiteral("edtName")), name);
            typeText(field(window, QStringLiteral("edtDataBase")), database);
            replaceText(field(window, QStringLiteral("edtHost")), host);
            typeText(field(window, QStringLiteral("edtAdminPassWord")), QStringLiteral("pw"));
            typeText(field(window, QStringLiteral("edtConfirmPassWord")), QStringLiteral("pw"));
            QMap<QString, QString> typed;
            for (const QLineEdit *edit : window->findChildren<QLineEdit *>())
                typed.insert(edit->objectName(), edit->text());
            click(window, QStringLiteral("btnOK"));

            QCOMPARE(texts(recorder().boxes, DialogService::Kind::Error), QStringList{reason});
            QCOMPARE(recorder().boxes.size(), 1);
            QVERIFY(window->isVisible());
            QVERIFY(!QGuiApplication::overrideCursor());
            for (const QLineEdit *edit : window->findChildren<QLineEdit *>())
                QCOMPARE(edit->text(), typed.value(edit->objectName()));
            QCOMPARE(catalogue(), before);

            // Mended, the same window succeeds.
            replaceText(field(window, QStringLiteral("edtName")), QStringLiteral("Fresh"));
            replaceText(field(window, QStringLiteral("edtDataBase")), QStringLiteral("fresh"));
            replaceText(field(window, QStringLiteral("edtHost")), QStringLiteral("(local)"));
            click(window, QStringLiteral("btnOK"));
            QVERIFY(!window->isVisible());
        },
        &result);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(texts(recorder().boxes, DialogService::Kind::Hint).size(), 1);
    QCOMPARE(catalogue(), before + QStringList{QStringLiteral("|Fresh|(local)|fresh")});
    QVERIFY(databaseExists(QStringLiteral("orphan")));
}

void tst_AccountMgr::managerListsCatalogue_data()
{
    QTest::addColumn<QStringList>("accountSets"); // name and database alike
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("empty catalogue") << QStringList() << QStringList();
    QTest::newRow("two account sets")
        << QStringList{QStringLiteral("Sales"), QStringLiteral("Purchase")}
        << QStringList{QStringLiteral("01|Sales|(local)|Sales"),
                       QStringLiteral("01|Purchase|(local)|Purchase")};
}

void tst_AccountMgr::managerListsCatalogue()
{
    QFETCH(QStringList, accountSets);
    QFETCH(QStringList, rows);

    for (const QString &name : accountSets)
        createAccountSet(name, name);
    runForm(managerClass, [&](QDialog *window) {
        auto list = control<QTreeWidget>(window, QStringLiteral("lvAccounts"));
        QStringList headers;
        for (int column = 0; column < list->columnCount(); ++column)
            headers << list->headerItem()->text(column);
        QCOMPARE(headers,
                 (QStringList{QStringLiteral("账套编号"),
                              QStringLiteral("账套名称"),
                              QStringLiteral("服务器"),
                              QStringLiteral("数据库")}));
        QCOMPARE(rowsOf(list), rows);
        const bool any = !rows.isEmpty();
        QCOMPARE(list->selectedItems().size(), any ? 1 : 0);
        QCOMPARE(control<QPushButton>(window, QStringLiteral("btnRename"))->isEnabled(), any);
        QCOMPARE(control<QPushButton>(window, QStringLiteral("btnDelete"))->isEnabled(), any);

        // Another workstation adds one; refreshing shows it.
        createAccountSet(QStringLiteral("Extra"), QStringLiteral("extra"));
        click(window, QStringLiteral("btnRefresh"));
        QCOMPARE(rowsOf(list), rows + QStringList{QStringLiteral("01|Extra|(local)|extra")});
        QVERIFY(control<QPushButton>(window, QStringLiteral("btnDelete"))->isEnabled());
    });
    QVERIFY(recorder().boxes.isEmpty());
}

void tst_AccountMgr::managerReportsUnreachableServer()
{
    const QString stored = QStringLiteral("DataBase=master;PassWord=;Host=faraway;User=sa");
    Global().GetConfiguration().SetConStr(stored);
    Database::AccountSetAdmin admin(Global().GetConfiguration(),
                                    Database::ConnectionSettings::fromSettingsString(stored));
    const auto failed = admin.listAccountSets();
    QVERIFY(!failed);

    runForm(managerClass, [&](QDialog *window) {
        QCOMPARE(texts(recorder().boxes, DialogService::Kind::Error),
                 QStringList{failed.error()});
        QCOMPARE(control<QTreeWidget>(window, QStringLiteral("lvAccounts"))->topLevelItemCount(),
                 0);
        QVERIFY(!control<QPushButton>(window, QStringLiteral("btnDelete"))->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    });
}

void tst_AccountMgr::managerRenames_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("refused");

    const QStringList unchanged{QStringLiteral("Sales"), QStringLiteral("Purchase")};
    QTest::newRow("new name") << QStringLiteral("Retail") << true
                              << QStringList{QStringLiteral("Retail"), QStringLiteral("Purchase")}
                              << false;
    QTest::newRow("cancelled") << QStringLiteral("Retail") << false << unchanged << false;
    QTest::newRow("same name") << QStringLiteral("Sales") << true << unchanged << false;
    QTest::newRow("name of another set") << QStringLiteral("Purchase") << true << unchanged << true;
    // The statement takes the name whole: nothing in it is read as a place for the set's id.
    QTest::newRow("a name holding %1")
        << QStringLiteral("销售%1部%2") << true
        << QStringList{QStringLiteral("销售%1部%2"), QStringLiteral("Purchase")} << false;
    QTest::newRow("blank") << QString() << true << unchanged << true;
}

void tst_AccountMgr::managerRenames()
{
    QFETCH(QString, newName);
    QFETCH(bool, confirmed);
    QFETCH(QStringList, names);
    QFETCH(bool, refused);

    createAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    createAccountSet(QStringLiteral("Purchase"), QStringLiteral("purchase"));
    const int salesId = catalogueRow(QStringLiteral("Sales")).value(QStringLiteral("FId")).toInt();
    Database::AccountSetAdmin admin(Global().GetConfiguration(), localServer());
    const QString reason = refused ? Tarvo::errorOf(admin.renameAccountSet(salesId, newName)) : QString();
    QCOMPARE(reason.isEmpty(), !refused);

    runForm(managerClass, [&](QDialog *window) {
        auto list = control<QTreeWidget>(window, QStringLiteral("lvAccounts"));
        selectRow(list, QStringLiteral("Purchase"));
        selectRow(list, QStringLiteral("Sales"));
        bool asked = false;
        QTimer::singleShot(0, window, [&] {
            auto input = window->findChild<QInputDialog *>();
            QVERIFY(input && input->isVisible());
            asked = true;
            QCOMPARE(input->textValue(), QStringLiteral("Sales"));
            QLineEdit *edit = control<QLineEdit>(input, QString());
            replaceText(edit, newName);
            QTest::keyClick(edit, confirmed ? Qt::Key_Return : Qt::Key_Escape);
        });
        click(window, QStringLiteral("btnRename"));
        QVERIFY(asked);

        QCOMPARE(texts(recorder().boxes, DialogService::Kind::Error),
                 refused ? QStringList{reason} : QStringList());
        QCOMPARE(recorder().boxes.size(), refused ? 1 : 0);
        QStringList shown;
        for (const QString &row : rowsOf(list))
            shown << row.section(QLatin1Char('|'), 1, 1);
        QCOMPARE(shown, names);
        // The renamed set stays selected.
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems().first()->text(1), names.first());
    });
    QStringList stored;
    for (const QString &row : catalogue())
        stored << row.section(QLatin1Char('|'), 1, 1);
    QCOMPARE(stored, names);
}

void tst_AccountMgr::managerRemoves_data()
{
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("entryKept");
    QTest::addColumn<bool>("databaseKept");

    QTest::newRow("no") << QList<bool>{false} << true << true;
    QTest::newRow("yes, keep the database") << QList<bool>{true, false} << false << true;
    QTest::newRow("yes, drop the database") << QList<bool>{true, true} << false << false;
}

void tst_AccountMgr::managerRemoves()
{
    QFETCH(QList<bool>, answers);
    QFETCH(bool, entryKept);
    QFETCH(bool, databaseKept);

    createAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    createAccountSet(QStringLiteral("Purchase"), QStringLiteral("purchase"));
    const QStringList kept{QStringLiteral("01|Purchase|(local)|purchase")};
    const QStringList all = QStringList{QStringLiteral("01|Sales|(local)|sales")} + kept;

    recorder().answers = answers;
    runForm(managerClass, [&](QDialog *window) {
        auto list = control<QTreeWidget>(window, QStringLiteral("lvAccounts"));
        selectRow(list, QStringLiteral("Sales"));
        click(window, QStringLiteral("btnDelete"));

        const QStringList questions{
            QStringLiteral("确定要从账套目录中删除账套“Sales”吗？"),
            QStringLiteral("是否同时删除数据库“sales”？删除后数据无法恢复。")};
        QCOMPARE(texts(recorder().boxes, DialogService::Kind::Query),
                 questions.mid(0, answers.size()));
        QCOMPARE(recorder().boxes.size(), answers.size());
        QCOMPARE(rowsOf(list), entryKept ? all : kept);
    });
    QCOMPARE(catalogue(), entryKept ? all : kept);
    QCOMPARE(databaseExists(QStringLiteral("sales")), databaseKept);
    QVERIFY(databaseExists(QStringLiteral("purchase")));
}

QTEST_MAIN(tst_AccountMgr)
#include "tst_accountmgr.moc"
