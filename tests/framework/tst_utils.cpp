#include "Utils.h"
#include "ZQException.h"

#include <QTest>
#include <QWidget>

using Tarvo::ZQException;

class PropertyHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool IsWinNT MEMBER isWinNT)
    Q_PROPERTY(QString Host MEMBER host)
    Q_PROPERTY(int Port MEMBER port)

public:
    bool isWinNT = false;
    QString host;
    int port = 0;
};

class tst_Utils : public QObject
{
    Q_OBJECT

private slots:
    void varIsNull_data();
    void varIsNull();
    void setPropValueConverts_data();
    void setPropValueConverts();
    void setPropValueRefusesBadText();
    void maxForm();
};

void tst_Utils::varIsNull_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("isNull");
    QTest::newRow("invalid") << QVariant() << true;
    QTest::newRow("null int") << QVariant(QMetaType::fromType<int>()) << true;
    QTest::newRow("empty text") << QVariant(QString()) << true;
    QTest::newRow("zero") << QVariant(0) << false;
    QTest::newRow("blank") << QVariant(QStringLiteral(" ")) << false;
}

void tst_Utils::varIsNull()
{
    QFETCH(QVariant, value);
    QFETCH(bool, isNull);
    QCOMPARE(ZQVarIsNull(value), isNull);
}

void tst_Utils::setPropValueConverts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("True") << "IsWinNT" << QVariant(QStringLiteral("True")) << QVariant(true);
    QTest::newRow("fALSE") << "IsWinNT" << QVariant(QStringLiteral("fALSE")) << QVariant(false);
    QTest::newRow("integer 0") << "IsWinNT" << QVariant(QStringLiteral("0")) << QVariant(false);
    QTest::newRow("integer -3") << "IsWinNT" << QVariant(QStringLiteral("-3")) << QVariant(true);
    QTest::newRow("text") << "Host" << QVariant(QStringLiteral(" (local) ")) << QVariant(QStringLiteral(" (local) "));
    QTest::newRow("number text") << "Port" << QVariant(QStringLiteral("8090")) << QVariant(8090);
}

void tst_Utils::setPropValueConverts()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    PropertyHolder holder;
    SetPropValue(&holder, name, value);
    QCOMPARE(holder.property(name.toLatin1()), expected);
}

void tst_Utils::setPropValueRefusesBadText()
{
    PropertyHolder holder;
    QVERIFY_THROWS_EXCEPTION(ZQException, SetPropValue(&holder, QStringLiteral("IsWinNT"), QStringLiteral("yes")));
    QVERIFY_THROWS_EXCEPTION(ZQException, SetPropValue(&holder, QStringLiteral("Port"), QStringLiteral("80x")));
    QCOMPARE(holder.isWinNT, false);
    QCOMPARE(holder.port, 0);
}

void tst_Utils::maxForm()
{
    QWidget form;
    ZQMaxForm(&form);
    QVERIFY(form.windowState() & Qt::WindowMaximized);
}

QTEST_MAIN(tst_Utils)
#include "tst_utils.moc"
