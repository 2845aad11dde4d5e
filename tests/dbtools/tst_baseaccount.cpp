// The server and account-set settings dialog, driven through its widgets over a real embedded
// installation: what it shows, what the server box previews, what OK and Cancel leave behind.
#include "AccountSetFixture.h"
#include "RecordingDialogService.h"

#include "EmbeddedConnection.h"
#include "OdbcServerBrowser.h"
#include "ufrmSYS_BaseAccount.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using Tarvo::DbTools::OdbcServerBrowser;

namespace {

using Rows = QList<QStringList>;

// Whether unixODBC knows a driver called "SQL Server". Debian registers none, so browsing
// normally fails at once; with one registered, browsing may go out to the network.
bool sqlServerDriverRegistered()
{
    const QString systemFolder = qEnvironmentVariableIsSet("ODBCSYSINI")
                                     ? qEnvironmentVariable("ODBCSYSINI")
                                     : QStringLiteral("/etc");
    const QStringList files{QDir(systemFolder).filePath(QStringLiteral("odbcinst.ini")),
                            QDir::home().filePath(QStringLiteral(".odbcinst.ini"))};
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
            if (line.compare(QLatin1String("[SQL Server]"), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

Rows rowsOf(const QTreeWidget *list)
{
    Rows rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        rows.append({item->text(0), item->text(1)});
    }
    return rows;
}

enum class Confirm { OkButton, DoubleClickEmptyList, DoubleClickRow };
enum class Dismiss { ExitButton, CloseBox, Escape };

} // namespace

Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Confirm)
Q_DECLARE_METATYPE(Dismiss)

class tst_BaseAccount : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parseAnswer_data();
    void parseAnswer();
    void browseOnThisMachine_data();
    void browseOnThisMachine();

    void opensEmpty();
    void controls_data();
    void controls();
    void listColumns();
    void tabOrder();
    void passwordMask();
    void centredOnScreen();

    void serverBoxKeys_data();
    void serverBoxKeys();
    void serverChosenFromList();
    void failedPreviewKeepsList_data();
    void failedPreviewKeepsList();

    void confirmStoresSettings_data();
    void confirmStoresSettings();
    void dismissStoresNothing_data();
    void dismissStoresNothing();

private:
    // Two account sets in the catalogue; `rows` gets them as the preview must show them.
    bool createTwoAccountSets(Rows *rows);
    static void typeInto(QLineEdit *edit, const QString &text);
    // Runs the dialog modally, doing `action` once its loop runs; returns exec()'s result.
    static int execWith(TfrmSYS_BaseAccount &dialog, const std::function<void()> &action);

    template<typename T> static T *child(const QWidget &dialog, const char *name)
    {
        return dialog.findChild<T *>(QLatin1String(name));
    }

    std::unique_ptr<AccountSetFixture> m_fixture;
};

void tst_BaseAccount::init()
{
    m_fixture = std::make_unique<AccountSetFixture>();
}

void tst_BaseAccount::cleanup()
{
    m_fixture.reset();
}

bool tst_BaseAccount::createTwoAccountSets(Rows *rows)
{
    QString error;
    if (!m_fixture->createSales(&error)
        || !m_fixture->createSales(&error, QStringLiteral("门店账套"), QStringLiteral("store"))) {
        qWarning() << error;
        return false;
    }
    // The fixture numbers every set "01"; a different code shows which column is which.
    Tarvo::Database::EmbeddedConnection master(m_fixture->dataFolder());
    Tarvo::Result<> updated = master.open({});
    if (updated)
        updated = master.execute(QStringLiteral("UPDATE T_SYS_AccountList SET FNumber = '02' WHERE FDataBase = 'store'"));
    if (!updated) {
        qWarning() << updated.error();
        return false;
    }
    *rows = {{QStringLiteral("Sales"), QStringLiteral("01")},
             {QStringLiteral("门店账套"), QStringLiteral("02")}};
    return true;
}

void tst_BaseAccount::typeInto(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

int tst_BaseAccount::execWith(TfrmSYS_BaseAccount &dialog, const std::function<void()> &action)
{
    QMetaObject::invokeMethod(&dialog, action, Qt::QueuedConnection);
    // Only a safety net, so that a dialog that failed to close fails the test instead of hanging.
    QTimer::singleShot(30000, &dialog, [&dialog] { dialog.done(-1); });
    return dialog.exec();
}

void tst_BaseAccount::parseAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("servers");

    QTest::newRow("list followed by attributes")
        << QStringLiteral("SERVER:Server={A,B\\INST,A};UID:Login ID=?;PWD:Password=?;"
                          "*APP:AppName=?;*WSID:WorkStation ID=?")
        << QStringList{QStringLiteral("A"), QStringLiteral("B\\INST"), QStringLiteral("A")};
    QTest::newRow("empty list") << QStringLiteral("SERVER:Server={}") << QStringList();
    QTest::newRow("no list") << QStringLiteral("UID:Login ID=?;PWD:Password=?") << QStringList();
    QTest::newRow("brace without equals sign")
        << QStringLiteral("SERVER:Server{A,B}") << QStringList();
    QTest::newRow("empty answer") << QString() << QStringList();
    QTest::newRow("unterminated list")
        << QStringLiteral("SERVER:Server={A,B\\INST")
        << QStringList{QStringLiteral("A"), QStringLiteral("B\\INST")};
    QTest::newRow("blanks kept") << QStringLiteral("SERVER:Server={ A , B}")
                                 << QStringList{QStringLiteral(" A "), QStringLiteral(" B")};
    QTest::newRow("empty names kept, trailing comma ends the list")
        << QStringLiteral("SERVER:Server={,A,,B,}")
        << QStringList{QString(), QStringLiteral("A"), QString(), QStringLiteral("B")};
    QTest::newRow("only the first list")
        << QStringLiteral("SERVER:Server={A};DATABASE:Database={master,tempdb}")
        << QStringList{QStringLiteral("A")};
    QTest::newRow("Chinese names")
        << QStringLiteral("SERVER:Server={财务服务器,门店\\SQL2019}")
        << QStringList{QStringLiteral("财务服务器"), QStringLiteral("门店\\SQL2019")};
}

void tst_BaseAccount::parseAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, servers);
    QCOMPARE(OdbcServerBrowser::parseAnswer(answer), servers);
}

void tst_BaseAccount::browseOnThisMachine_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("drivers of this machine") << QString();
    // Debian's SQLite driver stands in for a "SQL Server" driver that cannot browse: the driver
    // is loaded and called, and refuses.
    QTest::newRow("driver that cannot browse")
        << QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
}

void tst_BaseAccount::browseOnThisMachine()
{
    QFETCH(QString, driver);

    if (driver.isEmpty()) {
        // /etc/odbcinst.ini decides: without a "SQL Server" driver (Debian registers none) the
        // driver manager refuses at once; with one, browsing could leave this machine.
        if (sqlServerDriverRegistered())
            QSKIP("A \"SQL Server\" ODBC driver is registered; browsing could leave this machine.");
    } else if (!qEnvironmentVariableIsSet("TARVO_BROWSE_DRIVER_LIST")) {
        if (!QFile::exists(driver))
            QSKIP("The SQLite ODBC driver (libsqliteodbc) is not installed.");
        // unixODBC keeps what it read of odbcinst.ini for a while, so a driver list of our own
        // needs a process of its own: this test again, on this row only.
        QTemporaryDir odbcFolder;
        QFile drivers(odbcFolder.filePath(QStringLiteral("odbcinst.ini")));
        QVERIFY(drivers.open(QIODevice::WriteOnly | QIODevice::Text));
        drivers.write("[SQL Server]\nDriver=" + QFile::encodeName(driver) + '\n');
        drivers.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ODBCSYSINI"), odbcFolder.path());
        environment.insert(QStringLiteral("TARVO_BROWSE_DRIVER_LIST"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("browseOnThisMachine:") + QLatin1String(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(120000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAll().constData());
        return;
    }

    QStringList items{QStringLiteral("kept")};
    QVERIFY(!OdbcServerBrowser::browse(items));
    QCOMPARE(items, QStringList{QStringLiteral("kept")});
}

void tst_BaseAccount::opensEmpty()
{
    // The stored settings are never shown.
    Global().GetConfiguration().SetConStr(
        QStringLiteral("User=boss;PassWord=secret;Host=(local);IsWinNT=False"));
    TfrmSYS_BaseAccount dialog;

    QCOMPARE(dialog.windowTitle(), QStringLiteral("账套设置"));
    QCOMPARE(child<QLineEdit>(dialog, "edtFUser")->text(), QStringLiteral("sa"));
    QCOMPARE(child<QLineEdit>(dialog, "edtFPassWord")->text(), QString());
    auto *server = child<QComboBox>(dialog, "cbbServer");
    QVERIFY(server->isEditable());
    QCOMPARE(server->currentText(), QString());
    QCOMPARE(server->currentIndex(), -1);
    if (!sqlServerDriverRegistered())
        QCOMPARE(server->count(), 0);
    QCOMPARE(dialog.lvList()->topLevelItemCount(), 0);

    QCOMPARE(dialog.size(), QSize(444, 258));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.font().family(), QStringLiteral("宋体"));
    QCOMPARE(dialog.font().pointSize(), 9);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

void tst_BaseAccount::controls_data()
{
    // Labels are placed by their top-left corner; their size follows the font.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    const QString none;
    QTest::newRow("lbl1") << "lbl1" << QRect(13, 21, -1, -1) << QStringLiteral("用户名：");
    QTest::newRow("edtFUser") << "edtFUser" << QRect(77, 13, 195, 20) << none;
    QTest::newRow("lbl2") << "lbl2" << QRect(13, 52, -1, -1) << QStringLiteral("密    码：");
    QTest::newRow("edtFPassWord") << "edtFPassWord" << QRect(77, 44, 195, 20) << none;
    QTest::newRow("lbl3") << "lbl3" << QRect(13, 80, -1, -1) << QStringLiteral("服务器：");
    QTest::newRow("cbbServer") << "cbbServer" << QRect(77, 77, 195, 20) << none;
    QTest::newRow("lbl4") << "lbl4" << QRect(13, 111, -1, -1) << QStringLiteral("账    套：");
    QTest::newRow("lvList") << "lvList" << QRect(77, 111, 350, 102) << none;
    QTest::newRow("bvl1") << "bvl1" << QRect(11, 220, 420, 2) << none;
    QTest::newRow("btnOK") << "btnOK" << QRect(256, 228, -1, -1) << QStringLiteral("确定");
    QTest::newRow("btnExit") << "btnExit" << QRect(353, 228, -1, -1) << QStringLiteral("取消");
}

void tst_BaseAccount::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    TfrmSYS_BaseAccount dialog;
    auto *control = dialog.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), &dialog);
    QCOMPARE(control->pos(), geometry.topLeft());
    if (geometry.width() >= 0)
        QCOMPARE(control->size(), geometry.size());

    if (auto *label = qobject_cast<QLabel *>(control)) {
        QCOMPARE(label->text(), caption);
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), caption);
        // Enter anywhere in the dialog must not press a button.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    } else {
        // Controls without a caption of their own are found by their component name, which
        // assistive tools read as the description.
        QCOMPARE(control->accessibleDescription(), name);
    }
}

void tst_BaseAccount::listColumns()
{
    TfrmSYS_BaseAccount dialog;
    QTreeWidget *list = dialog.lvList();
    QCOMPARE(list->objectName(), QStringLiteral("lvList"));
    QCOMPARE(list->columnCount(), 2);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("账套名称"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("账套代号"));
    QCOMPARE(list->header()->sectionSize(0), 150);
    QCOMPARE(list->header()->sectionSize(1), 179);
    QVERIFY(!list->rootIsDecorated());

    auto *line = child<QFrame>(dialog, "bvl1");
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->frameShadow(), QFrame::Sunken);
}

void tst_BaseAccount::tabOrder()
{
    TfrmSYS_BaseAccount dialog;
    QWidget *first = child<QWidget>(dialog, "edtFUser");
    QStringList chain{first->objectName()};
    for (QWidget *w = first->nextInFocusChain(); w != first; w = w->nextInFocusChain()) {
        if (w->parentWidget() == &dialog && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w->objectName());
    }
    const QStringList expected{QStringLiteral("edtFUser"),
                               QStringLiteral("edtFPassWord"),
                               QStringLiteral("cbbServer"),
                               QStringLiteral("lvList"),
                               QStringLiteral("btnOK"),
                               QStringLiteral("btnExit")};
    QCOMPARE(chain, expected);
}

void tst_BaseAccount::passwordMask()
{
    TfrmSYS_BaseAccount dialog;
    auto *password = child<QLineEdit>(dialog, "edtFPassWord");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, QStringLiteral("ab1"));
    QCOMPARE(password->text(), QStringLiteral("ab1"));
    QCOMPARE(password->displayText(), QStringLiteral("●●●"));
}

void tst_BaseAccount::centredOnScreen()
{
    // Centred on the screen, not over the window that opens it.
    QWidget owner;
    owner.setGeometry(0, 0, 200, 150);
    owner.show();
    TfrmSYS_BaseAccount dialog(&owner);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.frameGeometry().center(), dialog.screen()->geometry().center());
}

void tst_BaseAccount::serverBoxKeys_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("listed"); // the server box lists the typed server
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("previews");

    const QString sa = QStringLiteral("sa");
    const QString local = QStringLiteral("(local)");
    QTest::newRow("Return") << sa << local << false << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << sa << local << false << int(Qt::Key_Enter) << true;
    QTest::newRow("Return, listed server") << sa << local << true << int(Qt::Key_Return) << true;
    QTest::newRow("Tab") << sa << local << false << int(Qt::Key_Tab) << false;
    QTest::newRow("Tab, listed server") << sa << local << true << int(Qt::Key_Tab) << false;
    QTest::newRow("blank user") << QString() << local << false << int(Qt::Key_Return) << false;
    QTest::newRow("user of blanks")
        << QStringLiteral("  ") << local << false << int(Qt::Key_Return) << false;
    QTest::newRow("server of blanks")
        << sa << QStringLiteral("   ") << false << int(Qt::Key_Return) << false;
}

void tst_BaseAccount::serverBoxKeys()
{
    QFETCH(QString, user);
    QFETCH(QString, server);
    QFETCH(bool, listed);
    QFETCH(int, key);
    QFETCH(bool, previews);

    Rows catalogue;
    QVERIFY(createTwoAccountSets(&catalogue));
    TfrmSYS_BaseAccount dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    typeInto(child<QLineEdit>(dialog, "edtFUser"), user);
    auto *serverBox = child<QComboBox>(dialog, "cbbServer");
    if (listed) {
        serverBox->addItems({QStringLiteral("db.example"), server});
        serverBox->setCurrentIndex(-1);
    }
    const int items = serverBox->count();
    serverBox->setFocus();
    typeInto(serverBox->lineEdit(), server);

    QTest::keyClick(serverBox->lineEdit(), Qt::Key(key));

    QCOMPARE(rowsOf(dialog.lvList()), previews ? catalogue : Rows());
    // The key neither closes the dialog nor adds the typed server to the box.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(serverBox->count(), items);
    QCOMPARE(serverBox->currentText(), server);
}

void tst_BaseAccount::serverChosenFromList()
{
    Rows catalogue;
    QVERIFY(createTwoAccountSets(&catalogue));
    TfrmSYS_BaseAccount dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *serverBox = child<QComboBox>(dialog, "cbbServer");
    serverBox->addItems({QStringLiteral("db.example"), QStringLiteral("(local)")});
    serverBox->setCurrentIndex(-1);

    // A server set by the program is no choice of the user's.
    serverBox->setCurrentIndex(1);
    QCOMPARE(rowsOf(dialog.lvList()), Rows());

    serverBox->setCurrentIndex(0);
    serverBox->showPopup();
    QAbstractItemView *view = serverBox->view();
    QTRY_VERIFY(view->isVisible());
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Return);

    QCOMPARE(serverBox->currentText(), QStringLiteral("(local)"));
    QCOMPARE(rowsOf(dialog.lvList()), catalogue);
}

void tst_BaseAccount::failedPreviewKeepsList_data()
{
    QTest::addColumn<bool>("withCatalogue");
    QTest::addColumn<QString>("server");

    QTest::newRow("server out of reach") << true << QStringLiteral("db.example");
    QTest::newRow("server without a catalogue") << false << QStringLiteral("(local)");
}

void tst_BaseAccount::failedPreviewKeepsList()
{
    QFETCH(bool, withCatalogue);
    QFETCH(QString, server);

    ScopedDialogRecorder boxes;
    Rows catalogue;
    if (withCatalogue)
        QVERIFY(createTwoAccountSets(&catalogue));
    TfrmSYS_BaseAccount dialog;
    new QTreeWidgetItem(dialog.lvList(), {QStringLiteral("Earlier"), QStringLiteral("07")});
    auto *serverBox = child<QComboBox>(dialog, "cbbServer");
    typeInto(serverBox->lineEdit(), server);

    QTest::keyClick(serverBox->lineEdit(), Qt::Key_Return);

    const Rows earlier{{QStringLiteral("Earlier"), QStringLiteral("07")}};
    QCOMPARE(rowsOf(dialog.lvList()), earlier);
    QVERIFY(boxes->boxes.isEmpty());

    // The connection is not left in a broken state: a good server still previews.
    if (withCatalogue) {
        typeInto(serverBox->lineEdit(), QStringLiteral("(local)"));
        QTest::keyClick(serverBox->lineEdit(), Qt::Key_Return);
        QCOMPARE(rowsOf(dialog.lvList()), catalogue);
    }
}

void tst_BaseAccount::confirmStoresSettings_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("server");
    QTest::addColumn<Confirm>("confirm");
    QTest::addColumn<QString>("stored");

    const QString typed = QStringLiteral("User=sa;PassWord= p ;Host=(local);IsWinNT=False");
    const QString empty = QStringLiteral("User=;PassWord=;Host=;IsWinNT=False");
    const QString sa = QStringLiteral("sa");
    const QString password = QStringLiteral(" p ");
    const QString local = QStringLiteral("(local)");
    const QString none;
    QTest::newRow("OK, as typed") << sa << password << local << Confirm::OkButton << typed;
    QTest::newRow("OK, all empty") << none << none << none << Confirm::OkButton << empty;
    QTest::newRow("OK, nothing escaped or trimmed")
        << QStringLiteral("a;b") << QStringLiteral("p=w") << QStringLiteral(" db.example ")
        << Confirm::OkButton
        << QStringLiteral("User=a;b;PassWord=p=w;Host= db.example ;IsWinNT=False");
    QTest::newRow("double-click on the empty list")
        << none << none << none << Confirm::DoubleClickEmptyList << empty;
    QTest::newRow("double-click on a row")
        << sa << password << local << Confirm::DoubleClickRow << typed;
}

void tst_BaseAccount::confirmStoresSettings()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, server);
    QFETCH(Confirm, confirm);
    QFETCH(QString, stored);

    Global().GetConfiguration().SetConStr(
        QStringLiteral("User=old;PassWord=old;Host=old;IsWinNT=False"));
    TfrmSYS_BaseAccount dialog;
    typeInto(child<QLineEdit>(dialog, "edtFUser"), user);
    typeInto(child<QLineEdit>(dialog, "edtFPassWord"), password);
    typeInto(child<QComboBox>(dialog, "cbbServer")->lineEdit(), server);
    QTreeWidget *list = dialog.lvList();
    if (confirm == Confirm::DoubleClickRow)
        new QTreeWidgetItem(list, {QStringLiteral("Sales"), QStringLiteral("01")});

    const int result = execWith(dialog, [&] {
        switch (confirm) {
        case Confirm::OkButton:
            QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
            break;
        case Confirm::DoubleClickEmptyList:
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
            break;
        case Confirm::DoubleClickRow:
            QTest::mouseDClick(list->viewport(),
                               Qt::LeftButton,
                               {},
                               list->visualItemRect(list->topLevelItem(0)).center());
            break;
        }
    });

    QCOMPARE(result, 1);
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(Global().GetConfiguration().GetConStr(), stored);
}

void tst_BaseAccount::dismissStoresNothing_data()
{
    QTest::addColumn<Dismiss>("dismiss");
    QTest::newRow("取消") << Dismiss::ExitButton;
    QTest::newRow("close box") << Dismiss::CloseBox;
    QTest::newRow("Escape") << Dismiss::Escape;
}

void tst_BaseAccount::dismissStoresNothing()
{
    QFETCH(Dismiss, dismiss);

    const QString before = QStringLiteral("User=old;PassWord=old;Host=old;IsWinNT=False");
    Global().GetConfiguration().SetConStr(before);
    TfrmSYS_BaseAccount dialog;
    typeInto(child<QLineEdit>(dialog, "edtFPassWord"), QStringLiteral("new"));
    typeInto(child<QComboBox>(dialog, "cbbServer")->lineEdit(), QStringLiteral("(local)"));

    const int result = execWith(dialog, [&] {
        switch (dismiss) {
        case Dismiss::ExitButton:
            QTest::mouseClick(child<QPushButton>(dialog, "btnExit"), Qt::LeftButton);
            break;
        case Dismiss::CloseBox:
            dialog.close();
            break;
        case Dismiss::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        }
    });

    QCOMPARE(result, 2);
    QCOMPARE(dialog.result(), 2);
    QCOMPARE(Global().GetConfiguration().GetConStr(), before);
}

QTEST_MAIN(tst_BaseAccount)
#include "tst_baseaccount.moc"
