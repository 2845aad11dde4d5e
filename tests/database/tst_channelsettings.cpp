// The channel string as the channel dialog and the middle-tier data-access layer read and write
// it: every splitting rule, the fixed order of the written pairs, and the port checked only when
// it is used.
#include "ChannelSettings.h"

#include <QTest>

using Tarvo::Database::ChannelSettings;

Q_DECLARE_METATYPE(ChannelSettings)

namespace {
ChannelSettings settings(const QString &host, const QString &port, const QString &organ,
                         const QString &pass)
{
    ChannelSettings s;
    s.host = host;
    s.port = port;
    s.organ = organ;
    s.organPass = pass;
    return s;
}
} // namespace

class tst_ChannelSettings : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void readKeepsWhatTheTextLacks();
    void write_data();
    void write();
    void portNumber_data();
    void portNumber();
    void describeHidesThePass();
};

void tst_ChannelSettings::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ChannelSettings>("expected");
    const QString d = QStringLiteral("8095");

    QTest::newRow("empty") << QString() << settings({}, d, {}, {});
    QTest::newRow("blanks are a piece without =") << QStringLiteral("   ") << settings({}, d, {}, {});
    QTest::newRow("all four")
        << QStringLiteral("Host=srv1;Port=9000;Organ=HQ;OrganPass=secret")
        << settings(QStringLiteral("srv1"), QStringLiteral("9000"), QStringLiteral("HQ"),
                    QStringLiteral("secret"));
    QTest::newRow("any order, empty pass last")
        << QStringLiteral("OrganPass=;Organ=华东分公司;Port=8095;Host=10.0.0.5")
        << settings(QStringLiteral("10.0.0.5"), d, QStringLiteral("华东分公司"), {});
    QTest::newRow("empty port stays empty")
        << QStringLiteral("Host=h;Port=;Organ=o;OrganPass=p")
        << settings(QStringLiteral("h"), {}, QStringLiteral("o"), QStringLiteral("p"));
    QTest::newRow("a port that is no number is kept as text")
        << QStringLiteral("Port=80a") << settings({}, QStringLiteral("80a"), {}, {});
    QTest::newRow("value cut before its first =")
        << QStringLiteral("Host=a=b;OrganPass=x==y")
        << settings(QStringLiteral("a"), d, {}, QStringLiteral("x"));
    QTest::newRow("a ; splits the pair, the rest is a piece of its own")
        << QStringLiteral("Organ=HQ;OrganPass=ab;cd=Port")
        << settings({}, d, QStringLiteral("HQ"), QStringLiteral("ab"));
    QTest::newRow("pieces without = and empty pieces skipped")
        << QStringLiteral(";;Host;Port=1;;Organ=o;")
        << settings({}, QStringLiteral("1"), QStringLiteral("o"), {});
    QTest::newRow("a key twice ends with its last value")
        << QStringLiteral("Host=first;Host=second;Port=1;Port=2")
        << settings(QStringLiteral("second"), QStringLiteral("2"), {}, {});
    QTest::newRow("unknown keys ignored (a direct-mode settings string)")
        << QStringLiteral("User=sa;PassWord=pw;Host=db01;IsWinNT=False;DataBase=master")
        << settings(QStringLiteral("db01"), d, {}, {});
    QTest::newRow("keys are case-sensitive")
        << QStringLiteral("host=x;PORT=1;organ=o;Organpass=p") << settings({}, d, {}, {});
    QTest::newRow("nothing trimmed")
        << QStringLiteral("Host= srv ;Organ=HQ ")
        << settings(QStringLiteral(" srv "), d, QStringLiteral("HQ "), {});
    QTest::newRow("empty key")
        << QStringLiteral("=x;Host=h") << settings(QStringLiteral("h"), d, {}, {});
}

void tst_ChannelSettings::read()
{
    QFETCH(QString, text);
    QFETCH(ChannelSettings, expected);
    const ChannelSettings read = ChannelSettings::fromChannelString(text);
    QCOMPARE(read.host, expected.host);
    QCOMPARE(read.port, expected.port);
    QCOMPARE(read.organ, expected.organ);
    QCOMPARE(read.organPass, expected.organPass);
}

void tst_ChannelSettings::readKeepsWhatTheTextLacks()
{
    const ChannelSettings base = settings(QStringLiteral("h"), QStringLiteral("1"),
                                          QStringLiteral("o"), QStringLiteral("p"));
    const ChannelSettings read = ChannelSettings::fromChannelString(QStringLiteral("Organ=new"), base);
    QCOMPARE(read, settings(QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("new"),
                            QStringLiteral("p")));
}

void tst_ChannelSettings::write_data()
{
    QTest::addColumn<ChannelSettings>("settings");
    QTest::addColumn<QString>("text");
    QTest::newRow("dialog example")
        << settings(QStringLiteral("srv1"), QStringLiteral("9000"), QStringLiteral("HQ"), {})
        << QStringLiteral("Host=srv1;Port=9000;Organ=HQ;OrganPass=");
    QTest::newRow("empty port")
        << settings(QStringLiteral("srv1"), {}, QStringLiteral("HQ"), QStringLiteral("p"))
        << QStringLiteral("Host=srv1;Port=;Organ=HQ;OrganPass=p");
    QTest::newRow("values as they stand")
        << settings(QStringLiteral(" a "), QStringLiteral("80x"), QStringLiteral("华东"),
                    QStringLiteral("口令"))
        << QStringLiteral("Host= a ;Port=80x;Organ=华东;OrganPass=口令");
    QTest::newRow("defaults") << ChannelSettings()
                              << QStringLiteral("Host=;Port=8095;Organ=;OrganPass=");
}

void tst_ChannelSettings::write()
{
    QFETCH(ChannelSettings, settings);
    QFETCH(QString, text);
    QCOMPARE(settings.toChannelString(), text);
    // What is written reads back the same.
    QCOMPARE(ChannelSettings::fromChannelString(text), settings);
}

void tst_ChannelSettings::portNumber_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("number"); // 0: refused
    QTest::newRow("default") << QStringLiteral("8095") << 8095;
    QTest::newRow("lowest") << QStringLiteral("1") << 1;
    QTest::newRow("highest") << QStringLiteral("65535") << 65535;
    QTest::newRow("leading zero") << QStringLiteral("08095") << 8095;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    QTest::newRow("too big") << QStringLiteral("65536") << 0;
    QTest::newRow("far too big") << QStringLiteral("4294967297") << 0;
    QTest::newRow("letters") << QStringLiteral("abc") << 0;
    QTest::newRow("number and letters") << QStringLiteral("80a") << 0;
    QTest::newRow("sign") << QStringLiteral("+80") << 0;
    QTest::newRow("negative") << QStringLiteral("-1") << 0;
    QTest::newRow("blank around") << QStringLiteral(" 80") << 0;
    QTest::newRow("full-width digits") << QStringLiteral("８０") << 0;
}

void tst_ChannelSettings::portNumber()
{
    QFETCH(QString, port);
    QFETCH(int, number);
    ChannelSettings s;
    s.port = port;
    const Tarvo::Result<quint16> result = s.portNumber();
    if (number) {
        QVERIFY2(result, qPrintable(Tarvo::errorOf(result)));
        QCOMPARE(int(*result), number);
    } else {
        QVERIFY(!result);
        QVERIFY2(result.error().contains(QStringLiteral("端口")), qPrintable(result.error()));
        if (!port.isEmpty())
            QVERIFY2(result.error().contains(port), qPrintable(result.error()));
    }
}

void tst_ChannelSettings::describeHidesThePass()
{
    const ChannelSettings s = settings(QStringLiteral("srv"), QStringLiteral("1"),
                                       QStringLiteral("HQ"), QStringLiteral("p4ss-w0rd"));
    QVERIFY(s.describe().contains(QStringLiteral("srv")));
    QVERIFY(s.describe().contains(QStringLiteral("HQ")));
    QVERIFY(!s.describe().contains(QStringLiteral("p4ss-w0rd")));
}

QTEST_GUILESS_MAIN(tst_ChannelSettings)
#include "tst_channelsettings.moc"
