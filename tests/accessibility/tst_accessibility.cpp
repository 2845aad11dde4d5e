// What a screen reader is told about every window of the shell and the packages, read from the
// accessibility tree as an assistive tool reads it: no announcement is a component name, every
// input is named by its label, the status panes announce what they show, and no picture
// without meaning is in the tree.
#include "../business/BusinessFixture.h"
#include "RecordingDialogService.h"

#include "VersionPanel.h"
#include "uMain.h"
#include "ufrmSYS_BaseAccount.h"
#include "ufrmSYS_BaseLogin.h"
#include "ufrmSYS_CheckInfo.h"
#include "ufrmSYS_ROBaseChannel.h"
#include "ufrmSYS_ROBaseLogin.h"
#include "ufrmSYS_SQL.h"

#include "FormManager.h"
#include "Global.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

namespace {

bool isQtPart(const QObject *object)
{
    return object->objectName().startsWith(QLatin1String("qt_"));
}

// The text as shown, without the "&" of a mnemonic.
QString shown(const QString &text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        result += text.at(i);
    }
    return result;
}

// A button's text as read aloud: as shown, or without its mnemonic suffix "(&X)".
bool announcesButtonText(const QString &name, const QString &text)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    return name == shown(text) || name == QString(text).remove(mnemonic);
}

bool isInput(const QWidget *widget)
{
    if (qobject_cast<const QHeaderView *>(widget))
        return false;
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QAbstractItemView *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget);
}

// The label that names `widget`: a label whose buddy it is.
const QLabel *buddyLabelOf(const QWidget *widget)
{
    const QWidget *window = widget->window();
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->buddy() == widget)
            return label;
    }
    return nullptr;
}

class TreeWalk
{
public:
    QStringList problems;
    QStringList heard; // "role|name" of every control, for a failure's message

    void walk(QAccessibleInterface *iface, int depth = 0)
    {
        if (!iface || !iface->isValid() || depth > 40)
            return;
        check(iface);
        // Composite controls are read as one; their insides are Qt's.
        if (auto widget = qobject_cast<QWidget *>(iface->object())) {
            if (qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractItemView *>(widget)
                || qobject_cast<QAbstractSpinBox *>(widget))
                return;
        }
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), depth + 1);
    }

private:
    void problem(const QObject *object, const QString &what)
    {
        problems << QStringLiteral("%1 (%2): %3")
                        .arg(object->objectName(), QString::fromLatin1(object->metaObject()->className()), what);
    }

    void check(QAccessibleInterface *iface)
    {
        QObject *object = iface->object();
        if (!object)
            return;
        const QString name = iface->text(QAccessible::Name);
        const QString objectName = object->objectName();
        heard << QStringLiteral("%1 %2|%3").arg(objectName).arg(int(iface->role())).arg(name);
        if (!objectName.isEmpty() && !isQtPart(object) && name == objectName)
            problem(object, QStringLiteral("announced by its component name"));

        auto widget = qobject_cast<QWidget *>(object);
        if (!widget || isQtPart(widget))
            return;
        // A notification's description is its message, read out after its title.
        if (iface->role() != QAccessible::Notification && !objectName.isEmpty()
            && iface->text(QAccessible::Description) != objectName)
            problem(widget, QStringLiteral("description is \"%1\", not the component name")
                                .arg(iface->text(QAccessible::Description)));

        if (auto label = qobject_cast<QLabel *>(widget); label && label->pixmap().isNull()
                                                          && !label->text().isEmpty()) {
            if (name != shown(label->text()))
                problem(widget, QStringLiteral("shows \"%1\" but is announced as \"%2\"").arg(label->text(), name));
        }
        if (auto button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty()) {
            if (!announcesButtonText(name, button->text()))
                problem(widget, QStringLiteral("shows \"%1\" but is announced as \"%2\"").arg(button->text(), name));
        }
        if (isInput(widget)) {
            const QLabel *label = buddyLabelOf(widget);
            // Qt names a combo box by its current entry and tells its label by relation.
            const bool labelRelation = label && [&] {
                for (const auto &relation : iface->relations(QAccessible::Label)) {
                    if (relation.first && relation.first->object() == label)
                        return true;
                }
                return false;
            }();
            if (label && !qobject_cast<QComboBox *>(widget) && name != shown(label->text()))
                problem(widget, QStringLiteral("labelled \"%1\" but announced as \"%2\"").arg(label->text(), name));
            // Qt's lists and grids tell no relations; they carry their label's text as name.
            if (label && !labelRelation && !qobject_cast<QAbstractItemView *>(widget))
                problem(widget, QStringLiteral("its label \"%1\" is not told to assistive tools").arg(label->text()));
            if (!label && (widget->accessibleName().isEmpty() || name.isEmpty()))
                problem(widget, QStringLiteral("an input without a label"));
        }
        if (iface->role() == QAccessible::Graphic && name.isEmpty())
            problem(widget, QStringLiteral("a picture without meaning in the tree"));
    }
};

} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void announcedAsShown_data();
    void announcedAsShown();
    void statusPanesAnnounceTheirTexts();
    void billNoticeIsANotification();

private:
    QWidget *create(const QString &window);

    std::unique_ptr<BusinessFixture> m_fixture;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
    QList<QPointer<QWidget>> m_windows;
};

void tst_Accessibility::initTestCase()
{
    // An assistive tool switches accessibility on through the platform's bridge. The offscreen
    // platform has none, so isActive() stays false here; the interfaces a tool reads are built
    // on demand all the same (tools/desktop-check/run.sh listens through the real bridge).
    QAccessible::setActive(true);
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    m_fixture = std::make_unique<BusinessFixture>();
    QVERIFY2(m_fixture->ready(), qPrintable(m_fixture->error()));
    for (const char *package : {"ZQBillCommon.BPL", "ZQBusinessMgr.BPL", "ZQSYS_Console.bpl",
                                "ZQSYS_AccountMgr.bpl", "ZQNavTrading.BPL"})
        Global().Load(Global().GetAppPath() + QLatin1String(package));
    Global().GetAccount().Name = QStringLiteral("Sales|Sales");
    Global().GetCompany().CompanyName = QStringLiteral("星辰贸易");
}

void tst_Accessibility::cleanupTestCase()
{
    m_fixture.reset();
    m_dialogs.reset();
}

void tst_Accessibility::cleanup()
{
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
    m_windows.clear();
}

QWidget *tst_Accessibility::create(const QString &window)
{
    QWidget *created = nullptr;
    bool show = true;
    if (window == QLatin1String("TfrmSYS_BaseLogin")) {
        created = new TfrmSYS_BaseLogin;
    } else if (window == QLatin1String("TfrmSYS_BaseAccount")) {
        created = new TfrmSYS_BaseAccount;
    } else if (window == QLatin1String("TfrmMain")) {
        created = new TfrmMain;
    } else if (window == QLatin1String("TfrmSYS_ROBaseLogin")) {
        // Read unshown: showing it would reconnect the data-access layer the other windows use.
        created = new TfrmSYS_ROBaseLogin;
        show = false;
    } else if (window == QLatin1String("TfrmSYS_ROBaseChannel")) {
        created = new TfrmSYS_ROBaseChannel;
    } else if (window == QLatin1String("TfrmSYS_SQL")) {
        created = new TfrmSYS_SQL;
    } else if (window == QLatin1String("TfrmVersionPanel")) {
        // Read unshown: it runs modally when shown.
        Tarvo::Shell::VersionReport report;
        report.clientVersion = QStringLiteral("1.0.0.1");
        report.databaseVersion = QStringLiteral("1.0.0.2");
        report.buildVersion = QStringLiteral("1.0.0.1");
        report.packages = {{QStringLiteral("ZQDB.BPL"), QStringLiteral("1.0.0.1")}};
        created = new Tarvo::Shell::VersionPanel(report);
        show = false;
    } else if (window == QLatin1String("TfrmSYS_CheckInfo")) {
        auto popup = new TfrmSYS_CheckInfo(nullptr);
        popup->setNameEx(QStringLiteral("销售订单"));
        popup->setBillNo(QStringLiteral("XSDD-0001"));
        created = popup;
    } else {
        // The packages' windows, made by their registered class as the shell makes them. The
        // account-set dialogs run modally when shown, so their tree is read unshown.
        const auto factory = ZQFormMgr().factory(window);
        if (!factory)
            return nullptr;
        created = factory(nullptr);
        show = !window.startsWith(QLatin1String("TfrmSYS_Account")) || window == QLatin1String("TfrmSYS_AccountOption");
        if (window == QLatin1String("TfrmBill_SalesOrder"))
            created->setProperty("BillID", 2001);
    }
    m_windows << created;
    if (show)
        created->show();
    return created;
}

void tst_Accessibility::announcedAsShown_data()
{
    QTest::addColumn<QString>("window");
    // What a reader calls the window when it appears; none for the windows that open as tabs of
    // the main window, whose frame is the main window's.
    QTest::addColumn<int>("role");
    const int tab = -1;
    const QList<std::pair<const char *, int>> windows{
        {"TfrmSYS_BaseLogin", QAccessible::Dialog},
        {"TfrmSYS_BaseAccount", QAccessible::Dialog},
        {"TfrmMain", QAccessible::Window},
        {"TfrmSYS_SQL", QAccessible::Dialog},
        {"TfrmVersionPanel", QAccessible::Dialog},
        {"TfrmSYS_CheckInfo", QAccessible::Notification},
        {"TfrmSYS_AccountMgr", QAccessible::Dialog},
        {"TfrmSYS_AccountWizard", QAccessible::Dialog},
        {"TZQUserPassFrom", QAccessible::Dialog},
        {"TfrmSYS_AccountOption", tab},
        {"TfrmSYS_AutoWarning", tab},
        {"TfrmBill_SalesOrder", tab},
        {"TZQNavigationFrom", tab},
        {"TfrmSYS_Console", tab},
        {"TfrmSYS_ROBaseLogin", QAccessible::Dialog},
        {"TfrmSYS_ROBaseChannel", QAccessible::Dialog}};
    for (const auto &[window, role] : windows)
        QTest::newRow(window) << QString::fromLatin1(window) << role;
}

void tst_Accessibility::announcedAsShown()
{
    QFETCH(QString, window);
    QFETCH(int, role);
    QWidget *created = create(window);
    QVERIFY2(created, qPrintable(window + QStringLiteral(" is not registered")));
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(created);
    QVERIFY(root);
    QVERIFY(root->childCount() > 0);
    if (role >= 0) {
        QCOMPARE(int(root->role()), role);
        QCOMPARE(root->text(QAccessible::Name), created->windowTitle());
    }
    TreeWalk walk;
    walk.walk(root);
    QVERIFY2(walk.heard.size() >= 3, qPrintable(walk.heard.join(QLatin1Char('\n'))));
    QVERIFY2(walk.problems.isEmpty(), qPrintable(walk.problems.join(QLatin1Char('\n'))));
}

void tst_Accessibility::statusPanesAnnounceTheirTexts()
{
    Global().GetAccount().CurrentYear = 2012;
    Global().GetAccount().CurrentPeriod = 5;
    auto main = static_cast<TfrmMain *>(create(QStringLiteral("TfrmMain")));
    const QStringList panes{QStringLiteral("rzstspnCompany"), QStringLiteral("rzstspnAccount"),
                            QStringLiteral("rzstspnPriod"), QStringLiteral("rzstspnUser"),
                            QStringLiteral("rzstspnVersion")};
    QStringList heard;
    for (const QString &name : panes) {
        QLabel *pane = main->pane(name.toLatin1().constData());
        QVERIFY(pane);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(pane);
        QVERIFY(iface);
        // Reached from the window, as a reader walks there.
        QAccessibleInterface *parent = iface->parent();
        QVERIFY(parent && parent->indexOfChild(iface) >= 0);
        QCOMPARE(iface->text(QAccessible::Name), pane->text());
        QCOMPARE(iface->text(QAccessible::Description), name);
        heard << iface->text(QAccessible::Name).trimmed();
    }
    QCOMPARE(heard, QStringList({QStringLiteral("星辰贸易"), QStringLiteral("Sales|Sales"),
                                 QStringLiteral("2012 年 5 期"), Global().GetUser().Name,
                                 Global().GetConfiguration().GetVersion()}));
    // A pane's announcement follows its text.
    QLabel *user = main->pane("rzstspnUser");
    user->setText(QStringLiteral("      张三      "));
    QCOMPARE(QAccessible::queryAccessibleInterface(user)->text(QAccessible::Name), user->text());
}

// The bill notice is announced as a notification — its title, then what it says — not read as
// a plain panel that a reader passes over when it appears.
void tst_Accessibility::billNoticeIsANotification()
{
    auto popup = static_cast<TfrmSYS_CheckInfo *>(create(QStringLiteral("TfrmSYS_CheckInfo")));
    QAccessibleInterface *notice = QAccessible::queryAccessibleInterface(popup);
    QVERIFY(notice);
    QCOMPARE(notice->role(), QAccessible::Notification);
    QCOMPARE(notice->text(QAccessible::Name), QStringLiteral("单据提醒"));
    QCOMPARE(notice->text(QAccessible::Description),
             QStringLiteral("单据名称：销售订单，单据编号：XSDD-0001"));
    // Reached from the application, as a reader walks to a new top-level window.
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(application && application->indexOfChild(notice) >= 0);
    // What it says follows its texts.
    popup->setBillNo(QStringLiteral("XSDD-0002"));
    QCOMPARE(notice->text(QAccessible::Description),
             QStringLiteral("单据名称：销售订单，单据编号：XSDD-0002"));
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
