// The channel settings dialog driven through its controls: what it shows from the stored
// channel string, what it stores and how it reconnects the data-access layer on OK, and that
// cancelling, Escape and the close box store nothing.
#include "MidTierFixture.h"
#include "WidgetDriver.h"

#include "ufrmSYS_ROBaseChannel.h"

#include "ErrorHandlingApplication.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Tarvo::DialogService;
using Tarvo::ErrorHandlingApplication;

using namespace WidgetDriver;

namespace {
// What the four controls show: server, port, organisation, pass.
QStringList shown(const TfrmSYS_ROBaseChannel &dialog)
{
    return {control<QComboBox>(&dialog, QStringLiteral("cmbHost"))->currentText(),
            field(&dialog, QStringLiteral("edtPort"))->text(),
            field(&dialog, QStringLiteral("edtOrgan"))->text(),
            field(&dialog, QStringLiteral("edtPass"))->text()};
}

const QString Keep = QStringLiteral("<keep>");
const QChar Mask(0x25CF); // ●
} // namespace

class tst_ROBaseChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void editsTheChannelString_data();
    void editsTheChannelString();
    void portProperty_data();
    void portProperty();
    void portTakesDigitsOnly();
    void keyboard();
    void reconnectErrorKeepsDialogOpen_data();
    void reconnectErrorKeepsDialogOpen();

private:
    std::unique_ptr<MidTierFixture> m_fixture;
    ScriptedServer &server() { return *m_fixture->server; }
};

void tst_ROBaseChannel::init()
{
    m_fixture = std::make_unique<MidTierFixture>();
    // The login window connected at show with the stored string.
    server().SetConnectionString(Global().GetConfiguration().GetConStr());
    QVERIFY(server().SetConnected(true));
    server().calls.clear();
}

void tst_ROBaseChannel::cleanup()
{
    m_fixture.reset();
}

void tst_ROBaseChannel::editsTheChannelString_data()
{
    QTest::addColumn<QString>("stored");     // ConStr when the dialog opens
    QTest::addColumn<QStringList>("opened"); // what it shows then
    QTest::addColumn<QStringList>("typed"); // what the user types over each control (Keep: nothing)
    QTest::addColumn<QString>("closeBy");   // ok, cancel, escape or closebox
    QTest::addColumn<bool>("reachable");    // whether the new settings reach a server
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<QStringList>("reopened"); // what the next opening shows

    const QStringList keep{Keep, Keep, Keep, Keep};
    const QString before = QStringLiteral("Host=127.0.0.1;Port=8095;Organ=HQ;OrganPass=secret");
    const QStringList beforeShown{"127.0.0.1", "8095", "HQ", "secret"};

    QTest::newRow("nothing stored")
        << "" << QStringList{"", "8095", "", ""} << keep << "ok" << true << 1
        << "Host=;Port=8095;Organ=;OrganPass=" << QStringList{"", "8095", "", ""};
    QTest::newRow("srv1, 9000, HQ, no pass")
        << before << beforeShown << QStringList{"srv1", "9000", "HQ", ""} << "ok" << true << 1
        << "Host=srv1;Port=9000;Organ=HQ;OrganPass=" << QStringList{"srv1", "9000", "HQ", ""};
    QTest::newRow("empty port") << before << beforeShown << QStringList{Keep, "", Keep, Keep}
                                << "ok" << true << 1
                                << "Host=127.0.0.1;Port=;Organ=HQ;OrganPass=secret"
                                << QStringList{"127.0.0.1", "8095", "HQ", "secret"};
    QTest::newRow("= inside a value")
        << before << beforeShown << QStringList{Keep, Keep, "总部=一", "p=q"} << "ok" << true << 1
        << "Host=127.0.0.1;Port=8095;Organ=总部=一;OrganPass=p=q"
        << QStringList{"127.0.0.1", "8095", "总部", "p"};
    QTest::newRow("; inside a value")
        << before << beforeShown << QStringList{Keep, Keep, Keep, "p;Organ=X"} << "ok" << true << 1
        << "Host=127.0.0.1;Port=8095;Organ=HQ;OrganPass=p;Organ=X"
        << QStringList{"127.0.0.1", "8095", "X", "p"};
    QTest::newRow("key twice, missing keys, stray pieces")
        << "Port=1;;Organ;Host=a=b;Port=2;User=sa;enabled=false" << QStringList{"a", "2", "", ""}
        << keep << "ok" << true << 1
        << "Host=a;Port=2;Organ=;OrganPass=" << QStringList{"a", "2", "", ""};
    QTest::newRow("port that is no number, stored by hand")
        << "Host=h;Port=80x;Organ=o;OrganPass=p" << QStringList{"h", "8095", "o", "p"} << keep
        << "ok" << true << 1 << "Host=h;Port=8095;Organ=o;OrganPass=p"
        << QStringList{"h", "8095", "o", "p"};
    QTest::newRow("unreachable server")
        << before << beforeShown << QStringList{"db.example", "9", Keep, "新口令"} << "ok" << false
        << 1 << "Host=db.example;Port=9;Organ=HQ;OrganPass=新口令"
        << QStringList{"db.example", "9", "HQ", "新口令"};
    for (const char *closeBy : {"cancel", "escape", "closebox"}) {
        QTest::newRow(closeBy) << before << beforeShown << QStringList{"srv9", "1", "X", "Y"}
                               << closeBy << true << 2 << before << beforeShown;
    }
}

void tst_ROBaseChannel::editsTheChannelString()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, opened);
    QFETCH(QStringList, typed);
    QFETCH(QString, closeBy);
    QFETCH(bool, reachable);
    QFETCH(int, result);
    QFETCH(QString, storedAfter);
    QFETCH(QStringList, reopened);

    Global().GetConfiguration().SetConStr(stored);
    server().reachable = reachable;
    QStringList closeCalls;
    {
        TfrmSYS_ROBaseChannel dialog;
        dialog.show();
        QCOMPARE(shown(dialog), opened);
        QLineEdit *pass = field(&dialog, QStringLiteral("edtPass"));
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        QCOMPARE(pass->displayText(),
                 QString(opened[3].size(), Mask)); // a stored pass is masked too

        const QStringList names{"cmbHost", "edtPort", "edtOrgan", "edtPass"};
        for (int i = 0; i < 4; ++i) {
            if (typed[i] == Keep)
                continue;
            QLineEdit *edit = i == 0 ? control<QComboBox>(&dialog, names[0])->lineEdit()
                                     : field(&dialog, names[i]);
            replaceText(edit, typed[i]);
        }
        if (typed[3] != Keep)
            QCOMPARE(pass->displayText(), QString(typed[3].size(), Mask));

        if (closeBy == QLatin1String("ok")) {
            click(&dialog, QStringLiteral("btnLogin"));
        } else if (closeBy == QLatin1String("cancel")) {
            click(&dialog, QStringLiteral("btnCancel"));
        } else if (closeBy == QLatin1String("escape")) {
            QTest::keyClick(field(&dialog, QStringLiteral("edtOrgan")), Qt::Key_Escape);
        } else {
            QCloseEvent close; // as the window manager sends it for the title bar's close box
            QApplication::sendEvent(&dialog, &close);
        }
        QCOMPARE(dialog.result(), result);
        QVERIFY(!dialog.isVisible());
    }

    QCOMPARE(Global().GetConfiguration().GetConStr(), storedAfter);
    if (result == 1) {
        // Closed, the stored text handed over, opened; nothing asks whether it connected.
        QCOMPARE(server().calls,
                 QStringList({"SetConnected(false)",
                              "SetConnectionString(" + storedAfter + ")",
                              "SetConnected(true)"}));
        QCOMPARE(server().GetConnected(), reachable);
    } else {
        QCOMPARE(server().calls, QStringList()); // the connection is left as it was
        QVERIFY(server().GetConnected());
    }

    TfrmSYS_ROBaseChannel again;
    QCOMPARE(shown(again), reopened);
    QCOMPARE(field(&again, QStringLiteral("edtPass"))->displayText(),
             QString(reopened[3].size(), Mask));
}

void tst_ROBaseChannel::portProperty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("9000") << "9000" << 9000;
    QTest::newRow("empty") << "" << 8095;
    QTest::newRow("beyond an integer") << "99999999999" << 8095;
    QTest::newRow("leading zeros") << "0081" << 81;
}

void tst_ROBaseChannel::portProperty()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    TfrmSYS_ROBaseChannel dialog;
    QLineEdit *edit = field(&dialog, QStringLiteral("edtPort"));
    replaceText(edit, text);
    QCOMPARE(edit->text(), text);
    QCOMPARE(dialog.property("Port").toInt(), port);
    QVERIFY(dialog.setProperty("Port", 1234));
    QCOMPARE(edit->text(), QStringLiteral("1234"));
    // The other three are the controls' texts.
    dialog.setProperty("Host", QStringLiteral("srv"));
    dialog.setProperty("Organ", QStringLiteral("HQ"));
    dialog.setProperty("OrganPass", QStringLiteral("pw"));
    QCOMPARE(shown(dialog), QStringList({"srv", "1234", "HQ", "pw"}));
    QCOMPARE(dialog.property("Host").toString(), QStringLiteral("srv"));
    QCOMPARE(dialog.property("OrganPass").toString(), QStringLiteral("pw"));
}

void tst_ROBaseChannel::portTakesDigitsOnly()
{
    TfrmSYS_ROBaseChannel dialog;
    QLineEdit *edit = field(&dialog, QStringLiteral("edtPort"));
    replaceText(edit, QStringLiteral("9a0-1 ２"));
    QCOMPARE(edit->text(), QStringLiteral("901"));
}

// The tab order of the window, and Enter confirming from any edit.
void tst_ROBaseChannel::keyboard()
{
    TfrmSYS_ROBaseChannel dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QStringList order;
    for (int i = 0; i < 7; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The combo box's own edit stands for the combo box.
        order << (focus->objectName().isEmpty() ? focus->parentWidget()->objectName()
                                                : focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(
        order,
        QStringList(
            {"cmbHost", "edtPort", "edtOrgan", "edtPass", "btnLogin", "btnCancel", "cmbHost"}));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("高级选项"));
    QCOMPARE(dialog.size(), QSize(365, 179));

    QTest::keyClick(field(&dialog, QStringLiteral("edtOrgan")), Qt::Key_Return);
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(server().calls.size(), 3);
}

void tst_ROBaseChannel::reconnectErrorKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("raisingCall");
    QTest::newRow("while closing") << "SetConnected(false)";
    QTest::newRow("handing over the string")
        << "SetConnectionString(Host=srv2;Port=8095;Organ=HQ;OrganPass=secret)";
    QTest::newRow("while opening") << "SetConnected(true)";
}

// An error the layer raises while reconnecting reaches the general error handling; the new
// string is stored, the dialog stays open and can be confirmed again once the error is gone.
void tst_ROBaseChannel::reconnectErrorKeepsDialogOpen()
{
    QFETCH(QString, raisingCall);
    server().raiseOn = raisingCall;
    TfrmSYS_ROBaseChannel dialog;
    dialog.show();
    replaceText(control<QComboBox>(&dialog, QStringLiteral("cmbHost"))->lineEdit(),
                QStringLiteral("srv2"));
    click(&dialog, QStringLiteral("btnLogin"));

    QCOMPARE(m_fixture->dialogs->boxes.size(), 1);
    QCOMPARE(m_fixture->dialogs->boxes[0].kind, DialogService::Kind::Error);
    QCOMPARE(m_fixture->dialogs->boxes[0].message,
             QStringLiteral("中间层服务器处理 %1 时出错").arg(raisingCall));
    QVERIFY(!m_fixture->dialogs->boxes[0].underBusyCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(dialog.result(), 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(Global().GetConfiguration().GetConStr(),
             QStringLiteral("Host=srv2;Port=8095;Organ=HQ;OrganPass=secret"));

    server().raiseOn.clear();
    click(&dialog, QStringLiteral("btnLogin"));
    QCOMPARE(dialog.result(), 1);
    QVERIFY(server().GetConnected());
}

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    tst_ROBaseChannel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_robasechannel.moc"
