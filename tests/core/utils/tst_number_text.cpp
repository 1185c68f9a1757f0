// Numbers typed into a field: Western, Arabic-Indic and Persian digits, the Arabic separators, and
// the texts that must be refused rather than read as 0 or as another number.
#include "core/utils/number_text.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using Kind = NumberText::Kind;
using Fault = NumberText::Fault;

Q_DECLARE_METATYPE(NumberText::Kind)
Q_DECLARE_METATYPE(NumberText::Fault)

class NumberTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row per typed text and field kind: the fault found, and the value read without one.
    void read_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<double>("value");

        // An amount (a price, a tender).
        QTest::newRow("amount: western") << "12.50" << Kind::amount << Fault::none << 12.5;
        QTest::newRow("amount: arabic-indic with the arabic point") << "١٢٫٥٠" << Kind::amount << Fault::none << 12.5;
        QTest::newRow("amount: persian digits") << "۱۲٫۵" << Kind::amount << Fault::none << 12.5;
        QTest::newRow("amount: arabic-indic with a western point") << "١٢.٥" << Kind::amount << Fault::none << 12.5;
        QTest::newRow("amount: mixed digits") << "1٢۳" << Kind::amount << Fault::none << 123.0;
        QTest::newRow("amount: thousands") << "١٬٢٥٠٫٧٥" << Kind::amount << Fault::none << 1250.75;
        QTest::newRow("amount: millions") << "1٬000٬000" << Kind::amount << Fault::none << 1e6;
        QTest::newRow("amount: blanks and direction marks") << " \u2066١٢\u2069 " << Kind::amount << Fault::none << 12.0;
        QTest::newRow("amount: a fraction alone") << ".5" << Kind::amount << Fault::none << 0.5;
        QTest::newRow("amount: the largest") << "9999999999999.99" << Kind::amount << Fault::none << 9999999999999.99;
        QTest::newRow("amount: empty") << "" << Kind::amount << Fault::empty << 0.0;
        QTest::newRow("amount: blanks") << "   " << Kind::amount << Fault::empty << 0.0;
        QTest::newRow("amount: letters") << "abc" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: a digit and letters") << "12kg" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: two points") << "1.2.3" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: a point alone") << "." << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: a western comma") << "1,000" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: a blank inside") << "12 5" << Kind::amount << Fault::notNumber << 0.0;
        // A separator slip is refused, not read as fifteen.
        QTest::newRow("amount: separator short group") << "١٬٥" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: separator long first group") << "1234٬567" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: separator in the fraction") << "1.234٬5" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: separator first") << "٬123" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: exponent") << "1e3" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: infinity") << "inf" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: 1e300 written out") << QString(QStringLiteral("1") + QString(300, u'0')) << Kind::amount
                                                   << Fault::outOfRange << 0.0;
        QTest::newRow("amount: beyond money") << "10000000000000" << Kind::amount << Fault::outOfRange << 0.0;
        QTest::newRow("amount: negative") << "-5" << Kind::amount << Fault::outOfRange << 0.0;
        QTest::newRow("amount: minus zero") << "-0" << Kind::amount << Fault::none << 0.0;

        QTest::newRow("signed amount: negative") << "-١٢٫٥" << Kind::signedAmount << Fault::none << -12.5;
        QTest::newRow("signed amount: the minus sign") << "\u22125" << Kind::signedAmount << Fault::none << -5.0;
        QTest::newRow("signed amount: beyond money") << "-10000000000000" << Kind::signedAmount << Fault::outOfRange << 0.0;

        // A quantity of goods.
        QTest::newRow("quantity: a fraction") << "٢٫٥" << Kind::quantity << Fault::none << 2.5;
        QTest::newRow("quantity: persian whole") << "۱۰" << Kind::quantity << Fault::none << 10.0;
        QTest::newRow("quantity: negative") << "-1" << Kind::quantity << Fault::outOfRange << 0.0;
        QTest::newRow("signed quantity: negative") << "-٣" << Kind::signedQuantity << Fault::none << -3.0;
        QTest::newRow("quantity: junk") << "two" << Kind::quantity << Fault::notNumber << 0.0;

        // A percentage (a tax rate, a discount in per cent).
        QTest::newRow("percent: arabic-indic") << "١٥" << Kind::percent << Fault::none << 15.0;
        QTest::newRow("percent: 100") << "100" << Kind::percent << Fault::none << 100.0;
        QTest::newRow("percent: 0") << "٠" << Kind::percent << Fault::none << 0.0;
        QTest::newRow("percent: above 100") << "100.01" << Kind::percent << Fault::outOfRange << 0.0;
        QTest::newRow("percent: below 0") << "-1" << Kind::percent << Fault::outOfRange << 0.0;

        // A whole number (days, a reorder level).
        QTest::newRow("whole: persian") << "۳۰" << Kind::whole << Fault::none << 30.0;
        QTest::newRow("whole: a zero fraction") << "30.0" << Kind::whole << Fault::none << 30.0;
        QTest::newRow("whole: a fraction") << "٣٫٥" << Kind::whole << Fault::notNumber << 0.0;
        QTest::newRow("whole: junk") << "x" << Kind::whole << Fault::notNumber << 0.0;
        QTest::newRow("whole: empty") << "" << Kind::whole << Fault::empty << 0.0;
    }
    void read()
    {
        QFETCH(QString, typed);
        QFETCH(Kind, kind);
        QFETCH(Fault, fault);
        QFETCH(double, value);
        const NumberText::Reading r = NumberText::read(typed, kind);
        QCOMPARE(r.fault, fault);
        if (fault == Fault::none)
            QCOMPARE(r.value, value);
        QCOMPARE(r.number().has_value(), fault == Fault::none);
    }

    // The plain readers agree with the kinds: a number of either sign within range, or none.
    void plainReaders_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("decimal"); // empty: none
        QTest::addColumn<QString>("money");   // at two places; empty: none
        QTest::newRow("arabic-indic") << "١٢٫٣٤٥" << "12.345" << "12.35";
        QTest::newRow("grouped persian") << "۱٬۲۳۴" << "1234" << "1234.00";
        QTest::newRow("negative") << "-0.5" << "-0.5" << "-0.50";
        QTest::newRow("junk") << "12a" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("beyond money") << "99999999999999" << "" << "";
    }
    void plainReaders()
    {
        QFETCH(QString, typed);
        QFETCH(QString, decimal);
        QFETCH(QString, money);
        const std::optional<double> d = NumberText::decimal(typed);
        QCOMPARE(d.has_value(), !decimal.isEmpty());
        if (d)
            QCOMPARE(*d, decimal.toDouble());
        const std::optional<Money> m = NumberText::money(typed, 2);
        QCOMPARE(m ? m->toString() : QString(), money);
    }

    void wholeNumbers()
    {
        QCOMPARE(NumberText::whole(u"١٢٠"), std::optional<qint64>(120));
        QCOMPARE(NumberText::whole(u"-7"), std::optional<qint64>(-7));
        QCOMPARE(NumberText::whole(u"7.5"), std::nullopt);
        QCOMPARE(NumberText::whole(u"seven"), std::nullopt);
    }

    // A cell keeps what a number of its shape can hold, in whichever digits it was typed.
    void inputFilters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("signedDecimal");
        QTest::newRow("western") << "2.5" << "25" << "2.5" << "2.5";
        QTest::newRow("arabic-indic") << "٢٫٥" << "٢٥" << "٢٫٥" << "٢٫٥";
        QTest::newRow("persian grouped") << "۱٬۲۰۰" << "۱٬۲۰۰" << "۱٬۲۰۰" << "۱٬۲۰۰";
        QTest::newRow("letters and a minus") << "-1a2" << "12" << "12" << "-12";
        QTest::newRow("a minus inside") << "1-2" << "12" << "12" << "12";
    }
    void inputFilters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, whole);
        QFETCH(QString, decimal);
        QFETCH(QString, signedDecimal);
        QCOMPARE(NumberText::keepWhole(typed), whole);
        QCOMPARE(NumberText::keepDecimal(typed), decimal);
        QCOMPARE(NumberText::keepSignedDecimal(typed), signedDecimal);
    }

    void messages()
    {
        QCOMPARE(NumberText::faultMessage(Fault::empty, Kind::amount, true), QStringLiteral("This field is required"));
        QCOMPARE(NumberText::faultMessage(Fault::notNumber, Kind::amount, false), QStringLiteral("يجب أن يكون رقماً صالحاً (>= 0)"));
        QCOMPARE(NumberText::faultMessage(Fault::outOfRange, Kind::percent, true), QStringLiteral("Must be between 0 and 100"));
        QCOMPARE(NumberText::faultMessage(Fault::notNumber, Kind::signedAmount, true), QStringLiteral("Must be a valid number"));
        QVERIFY(NumberText::faultMessage(Fault::none, Kind::amount, true).isEmpty());
    }
};

VELMORA_TEST_GUILESS_MAIN(NumberTextTest)
#include "tst_number_text.moc"
