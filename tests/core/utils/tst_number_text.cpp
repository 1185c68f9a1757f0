// Numbers typed into a field: Western, Arabic-Indic and Persian digits, the Arabic separators, and
// the texts that must be refused rather than read as 0 or as another number.
#include "core/utils/number_text.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using Kind = NumberText::Kind;
using Fault = NumberText::Fault;

// Table columns and QFETCH carry their values through Qt's meta-type system, so the types used as
// columns are declared to it. The macro has to stand at global scope, ahead of the class that uses
// them.
Q_DECLARE_METATYPE(NumberText::Kind)
Q_DECLARE_METATYPE(NumberText::Fault)
Q_DECLARE_METATYPE(NumberField)

class NumberTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row per typed text and field kind: the fault found, and the value read without one.
    void read_data()
    {
        // In a row with a fault the value 0.0 is only a filler: the test compares the value just
        // when no fault is expected.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<double>("value");

        // An amount (a price, a tender).
        QTest::newRow("amount: western") << "12.50" << Kind::amount << Fault::none << 12.5;
        // Two Arabic separators look much alike: ٫ (U+066B) is the decimal point and ٬ (U+066C)
        // parts the thousands. Mixing them up in a row changes what it tests.
        QTest::newRow("amount: arabic-indic with the arabic point") << "١٢٫٥٠" << Kind::amount << Fault::none << 12.5;
        QTest::newRow("amount: persian digits") << "۱۲٫۵" << Kind::amount << Fault::none << 12.5;
        // The rule against mixed scripts concerns digits only. A Western point may follow
        // Arabic-Indic digits, and the Arabic thousands separator may stand between Western ones.
        QTest::newRow("amount: arabic-indic with a western point") << "١٢.٥" << Kind::amount << Fault::none << 12.5;
        // Digits of two scripts in one number are a slip, not a number anyone wrote.
        QTest::newRow("amount: arabic-indic and western digits") << "١2" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: western and persian digits") << "1٢۳" << Kind::amount << Fault::notNumber << 0.0;
        // The separator parts 1 from 250, and the Arabic point starts the fraction, which gives
        // 1250.75.
        QTest::newRow("amount: thousands") << "١٬٢٥٠٫٧٥" << Kind::amount << Fault::none << 1250.75;
        QTest::newRow("amount: millions") << "1٬000٬000" << Kind::amount << Fault::none << 1e6;
        // The digits stand between U+2066 and U+2069, invisible isolates of the kind used to set
        // figures apart in Arabic text. They are dropped along with the outer blanks and do not
        // count as foreign characters.
        QTest::newRow("amount: blanks and direction marks") << " \u2066١٢\u2069 " << Kind::amount << Fault::none << 12.0;
        QTest::newRow("amount: a fraction alone") << ".5" << Kind::amount << Fault::none << 0.5;
        // The same upper limit as Money's at two places, so an amount accepted here can also be
        // held there.
        QTest::newRow("amount: the largest") << "9999999999999.99" << Kind::amount << Fault::none << 9999999999999.99;
        QTest::newRow("amount: empty") << "" << Kind::amount << Fault::empty << 0.0;
        QTest::newRow("amount: blanks") << "   " << Kind::amount << Fault::empty << 0.0;
        QTest::newRow("amount: letters") << "abc" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: a digit and letters") << "12kg" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: two points") << "1.2.3" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: a point alone") << "." << Kind::amount << Fault::notNumber << 0.0;
        // The Western comma is refused rather than guessed at: 1,000 is a thousand to some writers
        // and one with three decimals to others.
        QTest::newRow("amount: a western comma") << "1,000" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: a blank inside") << "12 5" << Kind::amount << Fault::notNumber << 0.0;
        // A separator slip is refused, not read as fifteen.
        QTest::newRow("amount: separator short group") << "١٬٥" << Kind::amount << Fault::notNumber << 0.0;
        // Thousands separators must stand where grouping puts them: one to three digits before the
        // first, exactly three after each, and none in the fraction. The rows around this one
        // break one of these rules each.
        QTest::newRow("amount: separator long first group") << "1234٬567" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: separator in the fraction") << "1.234٬5" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: separator first") << "٬123" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: exponent") << "1e3" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: infinity") << "inf" << Kind::amount << Fault::notNumber << 0.0;
        // A 1 with 300 zeros still fits in a double, so it is the limit on amounts that refuses it
        // and not a failed conversion.
        QTest::newRow("amount: 1e300 written out") << QString(QStringLiteral("1") + QString(300, u'0')) << Kind::amount
                                                   << Fault::tooLarge << 0.0;
        QTest::newRow("amount: beyond money") << "10000000000000" << Kind::amount << Fault::tooLarge << 0.0;
        QTest::newRow("amount: a sign in the middle") << "12-5" << Kind::amount << Fault::notNumber << 0.0;
        QTest::newRow("amount: two points, grouped as a european writes") << "4.321.235" << Kind::amount << Fault::notNumber
                                                                           << 0.0;
        // The text is a well-formed number, so the fault is outOfRange and not notNumber; the two
        // lead to different messages for percentages.
        QTest::newRow("amount: negative") << "-5" << Kind::amount << Fault::outOfRange << 0.0;
        // Minus zero is not below zero, so a kind that takes no negatives still accepts it.
        QTest::newRow("amount: minus zero") << "-0" << Kind::amount << Fault::none << 0.0;

        QTest::newRow("signed amount: negative") << "-١٢٫٥" << Kind::signedAmount << Fault::none << -12.5;
        // U+2212, the typographic minus, counts as the same sign as the hyphen on a keyboard.
        QTest::newRow("signed amount: the minus sign") << "\u22125" << Kind::signedAmount << Fault::none << -5.0;
        // The limit holds for the size of the number, whichever its sign.
        QTest::newRow("signed amount: beyond money") << "-10000000000000" << Kind::signedAmount << Fault::tooLarge << 0.0;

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
        // A percentage has two fixed ends, so passing 100 is outOfRange, the same fault as falling
        // below 0. For an amount, passing the upper limit is tooLarge.
        QTest::newRow("percent: above 100") << "100.01" << Kind::percent << Fault::outOfRange << 0.0;
        QTest::newRow("percent: below 0") << "-1" << Kind::percent << Fault::outOfRange << 0.0;

        // A whole number (days, a reorder level).
        QTest::newRow("whole: persian") << "۳۰" << Kind::whole << Fault::none << 30.0;
        // Zeros after the point add nothing, so 30.0 counts as whole. In the next row, 3.5 is
        // refused for its places and is not cut to 3.
        QTest::newRow("whole: a zero fraction") << "30.0" << Kind::whole << Fault::none << 30.0;
        QTest::newRow("whole: a fraction") << "٣٫٥" << Kind::whole << Fault::tooManyPlaces << 0.0;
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
        // number() must be empty exactly when there is a fault, so a caller that looks at nothing
        // else cannot take refused text for a zero.
        QCOMPARE(r.number().has_value(), fault == Fault::none);
    }

    // The plain readers agree with the kinds: a number of either sign within range, or none.
    void plainReaders_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("decimal"); // empty: none
        QTest::addColumn<QString>("money");   // at two places; empty: none
        // decimal() keeps each typed place, while money() rounds to the places asked for: 12.345
        // becomes 12.35, the half going away from zero.
        QTest::newRow("arabic-indic") << "١٢٫٣٤٥" << "12.345" << "12.35";
        QTest::newRow("grouped persian") << "۱٬۲۳۴" << "1234" << "1234.00";
        QTest::newRow("negative") << "-0.5" << "-0.5" << "-0.50";
        QTest::newRow("junk") << "12a" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
        // Both readers give none for a number beyond the limit, whereas Money::parse() throws for
        // one.
        QTest::newRow("beyond money") << "99999999999999" << "" << "";
        QTest::newRow("two scripts") << "٣5" << "" << "";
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
        // A fraction gives none and is not cut down to 7.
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
        // keepWhole() removes only the point and joins the digits on either side, so 2.5 turns
        // into 25, not 2.
        QTest::newRow("western") << "2.5" << "25" << "2.5" << "2.5";
        QTest::newRow("arabic-indic") << "٢٫٥" << "٢٥" << "٢٫٥" << "٢٫٥";
        // The thousands separator passes all three filters, even the one for whole numbers,
        // because a whole number can be grouped.
        QTest::newRow("persian grouped") << "۱٬۲۰۰" << "۱٬۲۰۰" << "۱٬۲۰۰" << "۱٬۲۰۰";
        // Only keepSignedDecimal() lets a minus through, and only in front. In the next row the
        // minus stands between digits and is dropped by all three, leaving 12.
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

    // A field's places and bound: a number at the bound is taken, one past it, or with a place more
    // than the field keeps, is refused and says so; nothing is rounded into another number.
    void fields_data()
    {
        QTest::addColumn<NumberField>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message"); // in English; empty: none

        // The bound of an amount field follows from its places. The same 999999999999999 minor
        // units make 9999999999999.99 at two places and 999999999999.999 at three.
        const NumberField two = NumberField::amount(2);
        const NumberField three = NumberField::amount(3);
        QTest::newRow("amount at 2: 10^9 with its places") << two << "1000000000.25" << Fault::none << "";
        QTest::newRow("amount at 2: 10^12") << two << "1000000000000.99" << Fault::none << "";
        QTest::newRow("amount at 2: the bound") << two << "9999999999999.99" << Fault::none << "";
        QTest::newRow("amount at 2: past the bound") << two << "10000000000000.00" << Fault::tooLarge
                                                     << "Must be at most 9,999,999,999,999.99";
        QTest::newRow("amount at 2: a journal's 10^17") << two << "99999999999999999" << Fault::tooLarge
                                                        << "Must be at most 9,999,999,999,999.99";
        // Rounding would give 123.46, a number nobody typed, so the field refuses the text and
        // names the places it keeps.
        QTest::newRow("amount at 2: a third place") << two << "123.456" << Fault::tooManyPlaces << "At most 2 decimal places";
        // Trailing zeros do not count as places: 123.4500 is exactly 123.45, so nothing would be
        // lost.
        QTest::newRow("amount at 2: zeros after the places") << two << "123.4500" << Fault::none << "";
        QTest::newRow("amount at 3: 10^9 keeps its third place") << three << "1000000000.125" << Fault::none << "";
        QTest::newRow("amount at 3: the bound") << three << "999999999999.999" << Fault::none << "";
        // This number fits a field with two places; it is the third place that lowers the bound
        // beneath it.
        QTest::newRow("amount at 3: 10^12 is past it") << three << "1000000000000" << Fault::tooLarge
                                                       << "Must be at most 999,999,999,999.999";
        QTest::newRow("amount at 3: a fourth place") << three << "1.0005" << Fault::tooManyPlaces << "At most 3 decimal places";
        QTest::newRow("amount at 0: a fraction") << NumberField::amount(0) << "5.5" << Fault::tooManyPlaces
                                                 << "Must be a whole number";

        // A unit price has a much lower bound than an amount. It too is fixed in minor units:
        // 499999999 of them are 4999999.99 at two places and 499999.999 at three.
        QTest::newRow("unit price at 2: the bound") << NumberField::unitPrice(2) << "4999999.99" << Fault::none << "";
        QTest::newRow("unit price at 2: what the till crashed on") << NumberField::unitPrice(2) << "9999999999999.99"
                                                                   << Fault::tooLarge << "Must be at most 4,999,999.99";
        // At three places 500000 is 500000000 minor units, exactly one past the bound.
        QTest::newRow("unit price at 3: past the bound") << NumberField::unitPrice(3) << "500000" << Fault::tooLarge
                                                         << "Must be at most 499,999.999";

        QTest::newRow("quantity: a fraction") << NumberField::quantity() << "34.5" << Fault::none << "";
        QTest::newRow("quantity: the bound") << NumberField::quantity() << "1000000" << Fault::none << "";
        // The fraction counts towards the bound: the whole part alone would still be accepted.
        QTest::newRow("quantity: past the bound") << NumberField::quantity() << "1000000.5" << Fault::tooLarge
                                                  << "Must be at most 1,000,000";
        // The 5 stands in the seventh place, one beyond the six a quantity keeps, so it is refused
        // rather than rounded to a millionth or to zero.
        QTest::newRow("quantity: beyond the millionth") << NumberField::quantity() << "0.0000005" << Fault::tooManyPlaces
                                                        << "At most 6 decimal places";
        QTest::newRow("whole quantity: whole") << NumberField::wholeQuantity() << "٦٣" << Fault::none << "";
        QTest::newRow("whole quantity: a fraction") << NumberField::wholeQuantity() << "2.5" << Fault::tooManyPlaces
                                                    << "Must be a whole number";
        QTest::newRow("percent: above 100") << NumberField::percent() << "101" << Fault::outOfRange
                                            << "Must be between 0 and 100";
        // The bound of a whole field is the number passed to whole(), and the message repeats it.
        QTest::newRow("whole: past its bound") << NumberField::whole(100) << "101" << Fault::tooLarge << "Must be at most 100";
        QTest::newRow("whole: a fraction") << NumberField::whole(100) << "1.5" << Fault::tooManyPlaces << "Must be a whole number";
        // Read without its separator this would be 15, which is below the bound, so the grouping
        // check has to refuse it.
        QTest::newRow("whole: a separator slip") << NumberField::whole(100) << "١٬٥" << Fault::notNumber
                                                 << "Must be a valid number (>= 0)";
        // A point without digits is something typed, so the fault is notNumber and not empty.
        QTest::newRow("amount: a separator alone") << two << "٫" << Fault::notNumber << "Must be a valid number (>= 0)";
    }
    void fields()
    {
        QFETCH(NumberField, field);
        QFETCH(QString, typed);
        QFETCH(Fault, fault);
        QFETCH(QString, message);
        const NumberText::Reading r = NumberText::read(typed, field);
        QCOMPARE(r.fault, fault);
        // fieldError() must agree with read(): a message for each fault, and none where the number
        // is taken.
        QCOMPARE(NumberText::fieldError(typed, field, true).value_or(QString()), message);
        if (fault == Fault::none) {
            // A missing decimal() turns into -1, which no row here holds as its value, so a
            // disagreement between the two readers fails the comparison. The check after it makes
            // the same demand of money() for amount fields.
            QCOMPARE(r.value, NumberText::decimal(typed).value_or(-1));
            // What the field takes is the amount typed, to the last place.
            if (field.kind == Kind::amount && field.places >= 0)
                QCOMPARE(NumberText::money(typed, field.places)->toDouble(), r.value);
        }
    }

    void messages()
    {
        // The last argument picks the language of the message: true gives English, false Arabic.
        QCOMPARE(NumberText::faultMessage(Fault::empty, Kind::amount, true), QStringLiteral("This field is required"));
        QCOMPARE(NumberText::faultMessage(Fault::notNumber, Kind::amount, false), QStringLiteral("يجب أن يكون رقماً صالحاً (>= 0)"));
        QCOMPARE(NumberText::faultMessage(Fault::outOfRange, Kind::percent, true), QStringLiteral("Must be between 0 and 100"));
        // The same fault reads differently by kind: a signed amount may be negative, so the hint
        // (>= 0) is left out.
        QCOMPARE(NumberText::faultMessage(Fault::notNumber, Kind::signedAmount, true), QStringLiteral("Must be a valid number"));
        QVERIFY(NumberText::faultMessage(Fault::none, Kind::amount, true).isEmpty());
    }
};

VELMORA_TEST_GUILESS_MAIN(NumberTextTest)
#include "tst_number_text.moc"
