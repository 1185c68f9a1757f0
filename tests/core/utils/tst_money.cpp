// Exact amounts in minor units, rounded once at named steps.
#include "core/utils/money.h"
#include "support/test_main.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <limits>

using namespace velmora;

// Results are compared mainly as text, because equality between amounts ignores the scale: 1.5 at
// two places equals 1.500 at three, and only toString() or scale() tells them apart.
class MoneyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    // Each row: an operation on amounts given as text at a scale, and the exact text it must give.
    void arithmetic_data()
    {
        // b is an amount for plus and minus, but a bare factor, percentage or divisor for the
        // other operations, so both sides are kept as text until the test knows which.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("expected");

        QTest::newRow("0.1 + 0.2 is 0.30") << "plus" << "0.1" << "0.2" << 2 << "0.30";
        QTest::newRow("3-decimal sum") << "plus" << "10.125" << "0.001" << 3 << "10.126";
        QTest::newRow("refund below zero") << "minus" << "5.00" << "19.99" << 2 << "-14.99";
        // The exact product is 10.005, and the half goes away from zero to 10.01. Rounding the
        // price to 3.34 first would give 10.02. The result has two places although the price has
        // three, because the test passes 2 to times().
        QTest::newRow("3 x 3.335 to 2 places") << "times" << "3.335" << "3" << 3 << "10.01";
        QTest::newRow("fractional quantity") << "times" << "2.50" << "0.333" << 2 << "0.83";
        // -0.25 x 0.5 is -0.125. A half moves away from zero on both sides, so a refund mirrors
        // the sale it undoes.
        QTest::newRow("negative times") << "times" << "-0.25" << "0.5" << 2 << "-0.13";
        // 19.99 x 0.15 is 2.9985, rounded to 3.00.
        QTest::newRow("15% of 19.99") << "percent" << "19.99" << "15" << 2 << "3.00";
        QTest::newRow("15% of a refund") << "percent" << "-19.99" << "15" << 2 << "-3.00";
        QTest::newRow("7.5% of 10.10") << "percent" << "10.10" << "7.5" << 2 << "0.76";
        QTest::newRow("10 / 3") << "divide" << "10.00" << "3" << 2 << "3.33";
        QTest::newRow("20 / 3 half up") << "divide" << "20.00" << "3" << 2 << "6.67";
        // The exact quotient is -0.025; rounding a half upwards instead would give -0.02.
        QTest::newRow("-0.05 / 2 away from zero") << "divide" << "-0.05" << "2" << 2 << "-0.03";
        QTest::newRow("divide by a fraction") << "divide" << "1.00" << "0.3" << 2 << "3.33";
        // The tax inside a price that already includes it is amount x rate / (100 + rate): 115 x
        // 15 / 115 is 15. Taking 15% of 115 would give 17.25.
        QTest::newRow("tax held in 115 at 15%") << "included" << "115.00" << "15" << 2 << "15.00";
        // 10 x 5 / 105 is about 0.476, rounded to 0.48.
        QTest::newRow("tax held in 10 at 5%") << "included" << "10.00" << "5" << 2 << "0.48";
        QTest::newRow("tax held in 69 at 15%") << "included" << "69.00" << "15" << 2 << "9.00";
        QTest::newRow("tax held in a refund") << "included" << "-115.00" << "15" << 2 << "-15.00";
        QTest::newRow("tax held at a fractional rate") << "included" << "107.50" << "7.5" << 2 << "7.50";
        // 0.05 x 100 / 200 is 0.025, a true half, so it goes to 0.03.
        QTest::newRow("tax held, a half rounds away") << "included" << "0.05" << "100" << 2 << "0.03";
    }
    void arithmetic()
    {
        QFETCH(QString, operation);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, scale);
        QFETCH(QString, expected);
        // The amounts are dereferenced without a check, so each row needs text that parse()
        // accepts.
        const Money x = *Money::parse(a, scale);
        const double factor = b.toDouble();
        // An operation name that matches no branch ends in the last one and is tested as a
        // division, so a new operation needs its own branch as well as its rows.
        Money result;
        if (operation == u"plus")
            result = x + *Money::parse(b, scale);
        else if (operation == u"minus")
            result = x - *Money::parse(b, scale);
        else if (operation == u"times")
            result = x.times(factor, 2);
        else if (operation == u"percent")
            result = x.percent(factor);
        else if (operation == u"included")
            result = x.includedTax(factor);
        else
            result = x.dividedBy(factor);
        QCOMPARE(result.toString(), expected);
    }

    void fromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("expected");

        // As a double, 1.005 is about 1.0049999999999999, just below the half. The decimal as
        // written is what counts, so it must still give 1.01.
        QTest::newRow("1.005 half away from zero") << 1.005 << 2 << "1.01";
        QTest::newRow("-1.005") << -1.005 << 2 << "-1.01";
        QTest::newRow("binary noise of a sum") << 0.1 + 0.2 << 2 << "0.30";
        QTest::newRow("below half") << 1.4949 << 2 << "1.49";
        QTest::newRow("3 places kept") << 10.125 << 3 << "10.125";
        QTest::newRow("no places") << 2.5 << 0 << "3";
        // Turned into text, a value this small commonly takes an exponent, a form parse() refuses;
        // fromDouble() must still read it as zero.
        QTest::newRow("tiny exponent form") << 1e-7 << 2 << "0.00";
        QTest::newRow("large") << 1234567.891 << 2 << "1234567.89";
        QTest::newRow("largest held") << 9999999999999.99 << 2 << "9999999999999.99";
        // The seventh place is a 5, so at six places the value goes up to 1.000001.
        QTest::newRow("a seventh place decides") << 1.0000005 << 6 << "1.000001";
        QTest::newRow("a third") << 1.0 / 3 << 6 << "0.333333";
        QTest::newRow("three places at three") << 98.775 << 3 << "98.775";
    }
    void fromDouble()
    {
        QFETCH(double, value);
        QFETCH(int, scale);
        QFETCH(QString, expected);
        const Money m = Money::fromDouble(value, scale);
        QCOMPARE(m.toString(), expected);
        // Checked on its own, since comparing two amounts would not notice a different scale.
        QCOMPARE(m.scale(), scale);
        // The REAL column's value reads back as the same amount.
        QCOMPARE(Money::fromDouble(m.toDouble(), scale), m);
    }

    // A figure is settled exactly when it reads as 0 at the places; past what an amount holds, its
    // own sign decides.
    void shownSign_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("places");
        QTest::addColumn<int>("sign");
        QTest::newRow("under half a hundredth") << 0.004 << 2 << 0;
        // 0.005 rounds up to 0.01 and so shows as positive, while 0.004 rounds to 0.00 and counts
        // as settled.
        QTest::newRow("half a hundredth") << 0.005 << 2 << 1;
        QTest::newRow("minus seven thousandths") << -0.007 << 2 << -1;
        QTest::newRow("four thousandths at three places") << 0.004 << 3 << 1;
        QTest::newRow("under half at no places") << -0.4 << 0 << 0;
        // At two places this needs 10^20 minor units, more than an amount holds. fromDouble()
        // throws for such values, but a sign is still expected here.
        QTest::newRow("past the largest amount") << -1e18 << 2 << -1;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 2 << 1;
        // NaN is neither above nor below zero, so it has no sign to show.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2 << 0;
    }
    void shownSign()
    {
        QFETCH(double, value);
        QFETCH(int, places);
        QFETCH(int, sign);
        // The namespace is needed: inside the class, the bare name finds this test slot, which
        // takes no arguments.
        QCOMPARE(velmora::shownSign(value, places), sign);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "12.5" << true << "12.50";
        QTest::newRow("blanks and whole") << " 1500 " << true << "1500.00";
        QTest::newRow("leading point") << ".25" << true << "0.25";
        QTest::newRow("negative half") << "-0.125" << true << "-0.13";
        // Read through a double, this text would become 0.005 and round up to 0.01. Its exact
        // digits lie below the half, so the result must be 0.00.
        QTest::newRow("many digits after the point") << "0.0049999999999999999999999999999999999999" << true << "0.00";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("letters") << "abc" << false << "";
        QTest::newRow("two points") << "1.2.3" << false << "";
        // The text is refused as a whole; reading up to the first odd character would turn 1,500
        // into 1 here, and 1e3 into 1 in the next row.
        QTest::newRow("grouping") << "1,500" << false << "";
        QTest::newRow("exponent") << "1e3" << false << "";
        QTest::newRow("sign alone") << "-" << false << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, expected);
        const std::optional<Money> m = Money::parse(text, 2);
        QCOMPARE(m.has_value(), valid);
        if (valid)
            QCOMPARE(m->toString(), expected);
    }

    void rangeIsGuarded()
    {
        const Money largest = Money::fromMinor(Money::kMaxMinorUnits, 2);
        QCOMPARE(largest.toString(), QStringLiteral("9999999999999.99"));
        QCOMPARE(largest.toDouble(), 9999999999999.99);
        QCOMPARE(-largest + largest, Money());
        // One minor unit past the limit is enough to throw, at the positive end here and at the
        // negative end in the next check.
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, largest + Money::fromMinor(1, 2));
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, -largest - Money::fromMinor(1, 2));
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, largest.times(2));
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, Money::fromDouble(1e16, 2));
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, Money::fromDouble(std::numeric_limits<double>::quiet_NaN()));
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, Money::fromDouble(std::numeric_limits<double>::infinity()));
        // parse() has two ways to fail: text that is no number gives nullopt, but a well-formed
        // number beyond the limit throws. A caller has to handle both.
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, Money::parse(u"99999999999999999999", 2));
        // The value stays the same, but a third place needs ten times as many minor units, which
        // no longer fit.
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, largest.rounded(3));
        QVERIFY_THROWS_EXCEPTION(std::domain_error, largest.dividedBy(0));
    }

    void allocate_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QList<qint64>>("weights");
        QTest::addColumn<QStringList>("parts");

        // 10000 minor units over three equal weights are 3333 each with 1 left over. The
        // remainders are equal, so the first part takes it.
        QTest::newRow("100 over 3 equal") << "100.00" << QList<qint64>{1, 1, 1}
                                          << QStringList{"33.34", "33.33", "33.33"};
        QTest::newRow("refund over 3 equal") << "-100.00" << QList<qint64>{1, 1, 1}
                                             << QStringList{"-33.34", "-33.33", "-33.33"};
        // In minor units the shares are 166.67, 333.33 and 500. Whole parts give 999, and the unit
        // left over goes to the first share, whose remainder is the largest.
        QTest::newRow("by weight") << "10.00" << QList<qint64>{1, 2, 3} << QStringList{"1.67", "3.33", "5.00"};
        // The shares of 5 units are 1.25 and 3.75, so the spare unit goes to the second part
        // although it comes later.
        QTest::newRow("largest remainder first") << "0.05" << QList<qint64>{1, 3} << QStringList{"0.01", "0.04"};
        // Weights that are all zero count as equal, which also avoids dividing by their sum.
        QTest::newRow("all weights zero") << "0.10" << QList<qint64>{0, 0, 0} << QStringList{"0.04", "0.03", "0.03"};
        QTest::newRow("a zero weight gets nothing") << "9.99" << QList<qint64>{0, 5} << QStringList{"0.00", "9.99"};
    }
    void allocate()
    {
        QFETCH(QString, amount);
        QFETCH(QList<qint64>, weights);
        QFETCH(QStringList, parts);
        const Money total = *Money::parse(amount, 2);
        // The span's element type selects how the amount is split: by plain numbers here, by other
        // amounts in allocateByAmounts().
        const std::vector<qint64> w(weights.begin(), weights.end());
        const std::vector<Money> got = total.allocate(std::span<const qint64>(w));
        QStringList texts;
        Money sum;
        for (const Money &part : got) {
            texts << part.toString();
            sum += part;
        }
        QCOMPARE(texts, parts);
        // However the rounding falls, no minor unit may be lost or made.
        QCOMPARE(sum, total);
    }

    void allocateByAmounts()
    {
        // A discount spread over lines in proportion to their amounts adds back up to the discount.
        const std::vector<Money> lines{Money::fromMinor(1999), Money::fromMinor(501), Money::fromMinor(3)};
        // By exact proportion the lines would get about 79.86, 20.02 and 0.12 minor units. The
        // parts are whole units and must still total 100.
        const std::vector<Money> parts = Money::fromMinor(100).allocate(std::span<const Money>(lines));
        QCOMPARE(Money::sum(parts), Money::fromMinor(100));
        QCOMPARE(parts.size(), std::size_t(3));
        // A negative weight is refused. The temporary vector lives until the end of the whole
        // expression, so the span over it stays valid during the call.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 Money::fromMinor(100).allocate(std::span<const Money>(std::vector<Money>{-lines[0]})));
    }

    void manySmallLinesSumExactly()
    {
        Money total;
        double binary = 0;
        for (int i = 0; i < 1000; ++i) {
            // 0.10 has no exact binary form, so the running double picks up small errors, while
            // the Money adds 10 minor units each time and reaches exactly 10000.
            total += Money::fromDouble(0.10);
            binary += 0.10;
        }
        QCOMPARE(total.toString(), QStringLiteral("100.00"));
        QVERIFY(binary != 100.0); // what summing doubles would have stored
    }

    void scalesMeetExactly()
    {
        const Money twoPlaces = *Money::parse(u"1.5", 2);
        const Money threePlaces = *Money::parse(u"1.500", 3);
        // The two hold 150 and 1500 minor units, so they have to be brought to one scale before
        // they are compared.
        QCOMPARE(twoPlaces, threePlaces);
        QVERIFY(*Money::parse(u"1.501", 3) > twoPlaces);
        // The sum takes the finer scale of its two sides; keeping the left one's two places would
        // lose the 0.001.
        QCOMPARE((twoPlaces + *Money::parse(u"0.001", 3)).toString(), QStringLiteral("1.501"));
        QCOMPARE(Money::fromMinor(10125, 3).rounded(2).toString(), QStringLiteral("10.13"));
        QCOMPARE(Money::scaleFor(std::nullopt), 2);
        QCOMPARE(Money::scaleFor(3), 3);
    }

    void json_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("expected");

        QTest::newRow("integer") << QByteArray("12") << true << "12.00";
        QTest::newRow("float") << QByteArray("12.345") << true << "12.35";
        QTest::newRow("numeric string") << QByteArray("\"3.5\"") << true << "3.50";
        // From here on the values are valid JSON but no amount; they give nullopt, not zero and
        // not an exception.
        QTest::newRow("null") << QByteArray("null") << false << "";
        QTest::newRow("word") << QByteArray("\"free\"") << false << "";
        QTest::newRow("object") << QByteArray("{}") << false << "";
    }
    void json()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QString, expected);
        // The JSON parser throws on malformed text, so each row has to be valid JSON. That is why
        // the text rows carry their own inner quotes.
        const auto m = Money::fromJson(nlohmann::ordered_json::parse(json.toStdString()), 2);
        QCOMPARE(m.has_value(), valid);
        if (valid) {
            QCOMPARE(m->toString(), expected);
            // Whatever form toJson() writes, fromJson() must read it back as the same amount.
            QCOMPARE(Money::fromJson(m->toJson(), 2), m);
        }
    }
};

VELMORA_TEST_GUILESS_MAIN(MoneyTest)
#include "tst_money.moc"
