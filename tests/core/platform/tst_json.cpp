/*
 * Parses short JSON texts and checks what comes back through the lenient and the strict readers,
 * and through the writer. The two reader tests are table driven: Qt Test runs the slot once per
 * row that its _data partner adds, and QFETCH picks the columns by name. In both, the text must
 * parse first, so a row tests the reader and not the parser.
 */
#include "core/platform/json.h"
#include "core/platform/strict_json.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class JsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsMemberOrderAndNumberKinds()
    {
        // "b" stands before "a" so that sorting the members would show, and 1.0 must not come back
        // as 1.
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
        // An array is valid JSON, so this row passes the parse check and reaches the reader, which
        // has to answer with no value.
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
        // A failed QCOMPARE returns from the slot, so the dereference below is reached only when a
        // value is there.
        QCOMPARE(got.has_value(), hasId);
        if (hasId)
            QCOMPARE(*got, id);
    }

    void strictReadersRefuseOtherTypes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("expected"); // the value read, "none", or the error's text
        QTest::newRow("text") << QByteArray(R"({"k":"a"})") << "text" << "a";
        QTest::newRow("absent") << QByteArray(R"({})") << "text" << "none";
        QTest::newRow("null") << QByteArray(R"({"k":null})") << "integer" << "none";
        QTest::newRow("not an object") << QByteArray(R"([1])") << "number" << "none";
        QTest::newRow("integer") << QByteArray(R"({"k":7})") << "integer" << "7";
        // The value passes through QVariant::toString, which gives "3" with no decimals.
        QTest::newRow("integer as a number") << QByteArray(R"({"k":3})") << "number" << "3";
        QTest::newRow("decimal is no integer") << QByteArray(R"({"k":7.5})") << "integer" << R"("k" is not an integer)";
        QTest::newRow("numeric text is no number") << QByteArray(R"({"k":"3"})") << "number" << R"("k" is not a number)";
        QTest::newRow("number is no text") << QByteArray(R"({"k":1})") << "text" << R"("k" is not a text)";
    }

    void strictReadersRefuseOtherTypes()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reader);
        QFETCH(QString, expected);
        const auto j = parseJson(text);
        QVERIFY(j.has_value());
        // Generic because the three readers return optionals of different types; an empty one
        // becomes "none".
        const auto shown = [](const auto &value) {
            return value ? QVariant(*value).toString() : QStringLiteral("none");
        };
        QString got;
        try {
            // A reader name other than "text" or "integer" in a row falls through to the number
            // reader.
            if (reader == QLatin1String("text"))
                got = shown(strictTextAt(*j, "k"));
            else if (reader == QLatin1String("integer"))
                got = shown(strictIntAt(*j, "k"));
            else
                got = shown(strictNumberAt(*j, "k"));
        } catch (const std::runtime_error &e) {
            // The error's text takes the place of the value, so one expected column covers both
            // results and a missing throw shows as a mismatch.
            got = QString::fromUtf8(e.what());
        }
        QCOMPARE(got, expected);
    }

    void invalidUtf8NeverThrowsOnOutput()
    {
        // The bytes 0xff and 0xfe occur in no valid UTF-8 text. The check asks for some output
        // without an exception, not for a particular replacement.
        Json j = {{"k", std::string("\xff\xfe")}};
        QVERIFY(!toJsonBytes(j).isEmpty());
    }
};

VELMORA_TEST_GUILESS_MAIN(JsonTest)
#include "tst_json.moc"
