#include "core/platform/json.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class JsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsMemberOrderAndNumberKinds()
    {
        const auto j = parseJson(QByteArray(R"({"b":1,"a":1.0,"c":"x"})"));
        QVERIFY(j.has_value());
        QCOMPARE(toJsonBytes(*j), QByteArray(R"({"b":1,"a":1.0,"c":"x"})"));
        QVERIFY((*j)["b"].is_number_integer());
        QVERIFY((*j)["a"].is_number_float());
    }

    void malformedTextIsNotJson()
    {
        QVERIFY(!parseJson(QByteArray("{\"a\":")).has_value());
        QVERIFY(!parseJson(QByteArray("")).has_value());
    }

    void lenientReadersTolerateWrongShapes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("hasId");
        QTest::addColumn<qint64>("id");
        QTest::newRow("integer") << QByteArray(R"({"id":5})") << true << qint64(5);
        QTest::newRow("numeric text") << QByteArray(R"({"id":" 12 "})") << true << qint64(12);
        QTest::newRow("null") << QByteArray(R"({"id":null})") << false << qint64(0);
        QTest::newRow("object") << QByteArray(R"({"id":{}})") << false << qint64(0);
        QTest::newRow("not an object") << QByteArray(R"([1,2])") << false << qint64(0);
    }

    void lenientReadersTolerateWrongShapes()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, hasId);
        QFETCH(qint64, id);
        const auto j = parseJson(text);
        QVERIFY(j.has_value());
        const auto got = jsonIntAt(*j, "id");
        QCOMPARE(got.has_value(), hasId);
        if (hasId)
            QCOMPARE(*got, id);
    }

    void invalidUtf8NeverThrowsOnOutput()
    {
        Json j = {{"k", std::string("\xff\xfe")}};
        QVERIFY(!toJsonBytes(j).isEmpty());
    }
};

VELMORA_TEST_GUILESS_MAIN(JsonTest)
#include "tst_json.moc"
