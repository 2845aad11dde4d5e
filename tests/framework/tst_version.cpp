#include "Version.h"

#include <QTest>

class tst_Version : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void greater_data();
    void greater();
};

void tst_Version::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parts");
    QTest::addColumn<bool>("valid");

    QTest::newRow("four parts") << "1.0.0.1" << "1.0.0.1" << true;
    QTest::newRow("blanks around") << " 2.10.3.4 " << "2.10.3.4" << true;
    QTest::newRow("leading zeros") << "01.002.0.07" << "1.2.0.7" << true;
    QTest::newRow("empty") << "" << "0.0.0.0" << false;
    QTest::newRow("blanks only") << "   " << "0.0.0.0" << false;
    QTest::newRow("two parts") << "2.1" << "2.1.0.0" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << "1.2.3.4" << false;
    QTest::newRow("letters") << "1.a.3.4" << "1.0.3.4" << false;
    QTest::newRow("negative") << "1.-2.3.4" << "1.0.3.4" << false;
    QTest::newRow("sign") << "+1.2.3.4" << "0.2.3.4" << false;
    QTest::newRow("too big") << "99999999999.1.1.1" << "0.1.1.1" << false;
    QTest::newRow("empty part") << "1..3.4" << "1.0.3.4" << false;
}

void tst_Version::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, parts);
    QFETCH(bool, valid);

    const TVersion version(text);
    QCOMPARE(version.toString(), parts);
    QCOMPARE(version.isValid(), valid);
}

void tst_Version::greater_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("aGreater");

    QTest::newRow("equal") << "1.0.0.1" << "1.0.0.1" << false;
    QTest::newRow("last part") << "1.0.0.2" << "1.0.0.1" << true;
    QTest::newRow("last part lower") << "1.0.0.0" << "1.0.0.1" << false;
    QTest::newRow("first part wins") << "2.0.0.0" << "1.9.9.9" << true;
    QTest::newRow("numeric not textual") << "1.10.0.0" << "1.9.0.0" << true;
    QTest::newRow("textual trap") << "1.9.0.0" << "1.10.0.0" << false;
    QTest::newRow("missing parts are zero") << "1.0" << "1.0.0.0" << false;
    QTest::newRow("missing vs one") << "1.0.0.1" << "1" << true;
    QTest::newRow("empty below anything") << "" << "0.0.0.1" << false;
    QTest::newRow("anything above empty") << "0.0.0.1" << "" << true;
    QTest::newRow("malformed part reads 0") << "1.x.0.5" << "1.0.0.4" << true;
}

void tst_Version::greater()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, aGreater);

    QCOMPARE(TVersion(a) > TVersion(b), aGreater);
    if (aGreater)
        QVERIFY(!(TVersion(b) > TVersion(a)));
}

QTEST_APPLESS_MAIN(tst_Version)
#include "tst_version.moc"
