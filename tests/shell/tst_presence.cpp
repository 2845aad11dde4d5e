// Who is signed in to an account set, in direct mode on the embedded engine: workstations write
// their presence rows into the real account-set database through the real data-access layer
// ("ZQDB.BPL"), and an administrator reads them in the console window's page "在线用户", as a
// user clicks through it. A workstation that closes leaves the list at once; one that crashes
// (its heartbeat stops without a goodbye) leaves it when its heartbeat lapses, here after two
// seconds ([Presence] in Tarvo.ini).
#include "Installation.h"
#include "RecordingDialogService.h"

#include "WorkstationPresence.h"
#include "uMain.h"

#include "DBAccess.h"
#include "DataSet.h"
#include "FormManager.h"
#include "PresenceStatements.h"
#include "SqlLiteral.h"
#include "Utils.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

using namespace Tarvo;
using Tarvo::Shell::WorkstationPresence;
namespace P = Tarvo::Sql::Presence;

namespace {

constexpr int IntervalSeconds = 1;
constexpr int LapseSeconds = 2;
// Generous for a loaded machine: several heartbeats and lapses.
constexpr int SettleMs = 20000;

// One row of the list "在线用户" as it shows: user, computer, account set, mode.
struct Shown
{
    QString user;
    QString computer;
    QString accountSet;
    QString mode;
    friend bool operator==(const Shown &, const Shown &) = default;
};

QDebug operator<<(QDebug debug, const Shown &shown)
{
    return debug << shown.user << shown.computer << shown.accountSet << shown.mode;
}

} // namespace

Q_DECLARE_METATYPE(QList<Shown>)

class tst_Presence : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void workstationsAppearAndOneThatClosesLeaves();
    void crashedWorkstationDropsOutAfterTheLapse();
    void mainWindowWritesItsRowAndRemovesItAtClose();
    void failedWriteIsLoggedAndNothingElse();
    void onlyAdministratorsSeeTheList_data();
    void onlyAdministratorsSeeTheList();

private:
    std::unique_ptr<WorkstationPresence>
    workstation(const QString &computer, int userId, const QString &userName);
    // The console window as the signed-in user opens it.
    QWidget *openConsole();
    // Clicks "刷新" on the console's page "在线用户" and reads what it lists.
    QList<Shown> listed(QWidget *console);
    // Rows of the presence table, read by the test itself.
    int presenceRows(const QString &where = QString());

    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
    std::shared_ptr<IDBAccess> m_db;
};

void tst_Presence::init()
{
    m_installation = std::make_unique<Installation>();
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    QString error;
    QVERIFY2(Installation::addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"), &error),
             qPrintable(error));
    TZQConfiguration &configuration = Global().GetConfiguration();
    configuration.SetNodeValue(QStringLiteral("Presence/IntervalSeconds"),
                               QString::number(IntervalSeconds));
    configuration.SetNodeValue(QStringLiteral("Presence/LapseSeconds"),
                               QString::number(LapseSeconds));
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
    m_db = Global().GetDBAccess();
    m_db->SetConnectionString(
        QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=False;DataBase=sales"));
    const auto connected = m_db->SetConnected(true);
    QVERIFY2(connected, qPrintable(errorOf(connected)));
    TZQUser &user = Global().GetUser();
    user.UserID = 16394;
    user.Name = QStringLiteral("管理员");
    user.IsAdmin = true;
    Global().GetAccount().Name = QStringLiteral("Sales");
}

void tst_Presence::cleanup()
{
    QApplication::closeAllWindows();
    qDeleteAll(QApplication::topLevelWidgets());
    if (m_db)
        m_db->SetConnected(false);
    m_db.reset();
    m_dialogs.reset();
    m_installation.reset();
}

std::unique_ptr<WorkstationPresence>
tst_Presence::workstation(const QString &computer, int userId, const QString &userName)
{
    const TZQConfiguration &configuration = Global().GetConfiguration();
    return std::make_unique<WorkstationPresence>(
        [] { return Global().GetDBAccess(); },
        P::Entry{QUuid::createUuid().toString(QUuid::WithoutBraces),
                 userId,
                 userName,
                 computer,
                 P::directMode()},
        WorkstationPresence::Timing{std::chrono::seconds(configuration.presenceIntervalSeconds()),
                                    std::chrono::seconds(configuration.presenceLapseSeconds())});
}

QWidget *tst_Presence::openConsole()
{
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQSYS_Console.bpl"));
    return ZQFormMgr().CreateForm(
        QStringLiteral("TfrmSYS_Console"),
        nullptr,
        {{QStringLiteral("UserID"), Global().GetUser().UserID}, {QStringLiteral("IsAdmin"), false}},
        fsNormal);
}

QList<Shown> tst_Presence::listed(QWidget *console)
{
    auto list = console->findChild<QTreeWidget *>(QStringLiteral("tvOnlineUsers"));
    auto refresh = console->findChild<QPushButton *>(QStringLiteral("btnRefreshOnline"));
    if (!list || !refresh)
        return {{QStringLiteral("no list"), {}, {}, {}}};
    QTest::mouseClick(refresh, Qt::LeftButton);
    QList<Shown> shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        shown.append({item->text(0), item->text(1), item->text(2), item->text(3)});
        // Both times as the server stamped them.
        if (!QDateTime::fromString(item->text(4), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()
            || !QDateTime::fromString(item->text(5), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .isValid())
            shown.last().user
                += QStringLiteral(" (times: %1, %2)").arg(item->text(4), item->text(5));
    }
    return shown;
}

int tst_Presence::presenceRows(const QString &where)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM T_SYS_Presence");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return m_db->GetValue(sql).toInt();
}

void tst_Presence::workstationsAppearAndOneThatClosesLeaves()
{
    // The account set is new: the first workstation makes the table.
    QVERIFY(m_db->GetValue(P::tableExistsQuery()).isNull());
    auto first = workstation(QStringLiteral("PC-01"), 16395, QStringLiteral("张三"));
    auto second = workstation(QStringLiteral("O'Neil's PC"), 16396, QStringLiteral("O'Brien"));
    first->enter();
    second->enter();
    QVERIFY(first->isActive());

    QWidget *console = openConsole();
    QVERIFY(console);
    const QString direct = P::directMode();
    QCOMPARE(
        listed(console),
        (QList<Shown>{
            {QStringLiteral("O'Brien"),
             QStringLiteral("O'Neil's PC"),
             QStringLiteral("Sales"),
             direct},
            {QStringLiteral("张三"), QStringLiteral("PC-01"), QStringLiteral("Sales"), direct}}));

    first->leave();
    QVERIFY(!first->isActive());
    QCOMPARE(listed(console),
             (QList<Shown>{{QStringLiteral("O'Brien"),
                            QStringLiteral("O'Neil's PC"),
                            QStringLiteral("Sales"),
                            direct}}));
    QCOMPARE(presenceRows(), 1);
    // A second goodbye deletes nothing of anyone else's, and one that has left does not come
    // back (a window closed before its first write).
    first->leave();
    first->enter();
    QVERIFY(!first->isActive());
    QCOMPARE(presenceRows(), 1);
}

void tst_Presence::crashedWorkstationDropsOutAfterTheLapse()
{
    auto staying = workstation(QStringLiteral("PC-01"), 16395, QStringLiteral("张三"));
    auto crashing = workstation(QStringLiteral("PC-02"), 16396, QStringLiteral("李四"));
    staying->enter();
    crashing->enter();
    const QString crashed
        = P::leaveStatement(crashing->entry().session).section(QStringLiteral("WHERE "), 1);
    QWidget *console = openConsole();
    QCOMPARE(listed(console).size(), 2);

    // Its heartbeat stops, and nobody deletes its row.
    crashing.reset();
    QCOMPARE(presenceRows(crashed), 1);
    QTRY_COMPARE_WITH_TIMEOUT(listed(console),
                              (QList<Shown>{{QStringLiteral("张三"),
                                             QStringLiteral("PC-01"),
                                             QStringLiteral("Sales"),
                                             P::directMode()}}),
                              SettleMs);
    // The one that stays keeps its row fresh, and its heartbeat purges the lapsed row.
    QTRY_COMPARE_WITH_TIMEOUT(presenceRows(crashed), 0, SettleMs);
    QCOMPARE(presenceRows(), 1);
    QCOMPARE(listed(console).size(), 1);
}

void tst_Presence::mainWindowWritesItsRowAndRemovesItAtClose()
{
    auto other = workstation(QStringLiteral("PC-09"), 16395, QStringLiteral("张三"));
    other->enter();
    const QString mine = QStringLiteral("FComputer = %1").arg(Sql::nationalQuoted(GetComputer()));
    {
        TfrmMain main;
        main.show();
        // Written once the window is up, not while it appears.
        QCOMPARE(presenceRows(mine), 0);
        QTRY_COMPARE_WITH_TIMEOUT(presenceRows(mine), 1, SettleMs);
        const QString signedIn
            = m_db->GetValue(QStringLiteral("SELECT FSignedIn FROM T_SYS_Presence WHERE ") + mine)
                  .toString();
        // The heartbeat moves on; the time of signing in stays.
        const QString firstBeat
            = m_db->GetValue(QStringLiteral("SELECT FHeartbeat FROM T_SYS_Presence WHERE ") + mine)
                  .toString();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_db->GetValue(QStringLiteral("SELECT FHeartbeat FROM T_SYS_Presence WHERE ") + mine)
                    .toString()
                > firstBeat,
            SettleMs);
        QCOMPARE(
            m_db->GetValue(QStringLiteral("SELECT FSignedIn FROM T_SYS_Presence WHERE ") + mine)
                .toString(),
            signedIn);
        QCOMPARE(
            m_db->GetValue(QStringLiteral("SELECT FUserName FROM T_SYS_Presence WHERE ") + mine)
                .toString(),
            QStringLiteral("管理员"));
        QCOMPARE(m_db->GetValue(QStringLiteral("SELECT FUserID FROM T_SYS_Presence WHERE ") + mine)
                     .toInt(),
                 16394);
        QCOMPARE(m_db->GetValue(QStringLiteral("SELECT FMode FROM T_SYS_Presence WHERE ") + mine)
                     .toString(),
                 P::directMode());

        (*m_dialogs)->answers = {true};
        QVERIFY(main.close());
    }
    QCOMPARE(presenceRows(mine), 0);
    // Its log rows are the login and the logout row, as before.
    QCOMPARE(m_db->GetValue(QStringLiteral("SELECT COUNT(*) FROM T_SYS_Log WHERE FComputer = ")
                            + Sql::quoted(GetComputer()))
                 .toInt(),
             2);
    QCOMPARE(presenceRows(), 1);
}

void tst_Presence::failedWriteIsLoggedAndNothingElse()
{
    // A table of that name that cannot take the rows: every write fails.
    QVERIFY(
        m_db->ExecuteBatch({QStringLiteral("CREATE TABLE T_SYS_Presence (FOther int NOT NULL)")}));
    auto broken = workstation(QStringLiteral("PC-01"), 16395, QStringLiteral("张三"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("presence row not written")));
    broken->enter();
    QVERIFY(broken->isActive());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("presence heartbeat not written")));
    broken->beat();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("presence row not removed")));
    broken->leave();
    QVERIFY((*m_dialogs)->boxes.isEmpty());

    // The console says why it cannot list, in its note.
    QWidget *console = openConsole();
    listed(console);
    auto note = console->findChild<QLabel *>(QStringLiteral("lblOnlineNote"));
    QVERIFY(note);
    QVERIFY2(note->text().startsWith(QStringLiteral("无法读取在线用户：")),
             qPrintable(note->text()));
}

void tst_Presence::onlyAdministratorsSeeTheList_data()
{
    QTest::addColumn<bool>("isAdmin");
    QTest::newRow("administrator") << true;
    QTest::newRow("user") << false;
}

void tst_Presence::onlyAdministratorsSeeTheList()
{
    QFETCH(bool, isAdmin);
    Global().GetUser().IsAdmin = isAdmin;
    QWidget *console = openConsole();
    QVERIFY(console);
    auto pages = console->findChild<QTabWidget *>();
    QCOMPARE(console->findChild<QTreeWidget *>(QStringLiteral("tvOnlineUsers")) != nullptr,
             isAdmin);
    QCOMPARE(pages != nullptr, isAdmin);
    if (isAdmin) {
        // Beside the users' page, the record of the SQL console's runs and who is signed in.
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(2), QStringLiteral("在线用户"));
        // The users' list is still there, on the first page.
        QVERIFY(pages->widget(0)->findChild<QTreeWidget *>(QStringLiteral("tvUsers")));
    }
    QVERIFY(console->findChild<QTreeWidget *>(QStringLiteral("tvUsers")));
}

QTEST_MAIN(tst_Presence)
#include "tst_presence.moc"
