/*
 * Pins the exact text Formatters gives for amounts, numbers, compact amounts and dates, and the
 * isolates BidiText puts around figures in right-to-left text. A slot ending in _data fills a
 * table, and the slot it is named after runs once per row, fetching the columns by name. The
 * default QLocale is the one state the tests share, so it is put back after each run.
 */
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "support/test_main.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <limits>

using namespace velmora;

namespace {

// Swaps the invisible isolate characters for visible marks, so an expected text can be read in the
// source and a failed comparison shows where an isolate opens or closes. U+2068, shown as ⟨F,
// takes its direction from the first strong character inside it.
QString marked(QString text)
{
    text.replace(QChar(0x2066), QStringLiteral("⟨L"));
    text.replace(QChar(0x2067), QStringLiteral("⟨R"));
    text.replace(QChar(0x2068), QStringLiteral("⟨F"));
    text.replace(QChar(0x2069), QStringLiteral("⟩"));
    return text;
}

} // namespace

class FormattersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each of its rows. Without it, the Arabic
    // default set by the date test would stay in force for the tests that follow.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void amount_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grouped, two decimals") << 1234.5 << 2 << QString() << "1,234.50";
        QTest::newRow("no decimals rounds") << 1234.56 << 0 << QString() << "1,235";
        QTest::newRow("negative") << -2.0 << 2 << QString() << "-2.00";
        QTest::newRow("symbol before the digits") << 5.0 << 2 << "$" << "$5.00";
        QTest::newRow("sign before the symbol") << -5.0 << 2 << "$" << "-$5.00";
        QTest::newRow("millions") << 1234567.891 << 2 << QString() << "1,234,567.89";
        QTest::newRow("three decimals") << 0.5 << 3 << QString() << "0.500";
        // 0.125 is exact in binary, so this is a true half; rounding to even would give 0.12.
        QTest::newRow("half rounds away from zero") << 0.125 << 2 << QString() << "0.13";
        QTest::newRow("negative half rounds away from zero") << -0.125 << 2 << QString() << "-0.13";
        QTest::newRow("rounding carries into the thousands") << 999.999 << 2 << QString() << "1,000.00";
        // The decimal a person typed, not its binary neighbour below the half, as Money rounds it.
        QTest::newRow("a half the binary holds below") << 3.335 << 2 << QString() << "3.34";
        // As a double, -2.675 is about -2.6749999999999998, so rounding the binary value would
        // give -2.67.
        QTest::newRow("a negative half the binary holds below") << -2.675 << 2 << QString() << "-2.68";
        QTest::newRow("a half at three places") << 1.0005 << 3 << QString() << "1.001";
        QTest::newRow("zero") << 0.0 << 2 << QString() << "0.00";
        // The sign goes by the rounded digits: -0.001 becomes 0.00, and no minus is left in front
        // of it.
        QTest::newRow("tiny negative shows no sign") << -0.001 << 2 << QString() << "0.00";
        QTest::newRow("word symbol") << 12.0 << 2 << QStringLiteral("ر.س") << QStringLiteral("ر.س12.00");
        // The symbol is dropped for NaN here, while compactAmount() keeps its prefix in front of
        // it.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2 << "$" << "NaN";
        // Past 2^53, about 9.007e15, a double can no longer hold every whole number. Here
        // neighbours lie 2 apart, so the literal ending in 567 is stored as 568, and that is what
        // must be shown.
        QTest::newRow("beyond exact integers") << 12345678901234567.0 << 2 << QString() << "12,345,678,901,234,568.00";
    }

    void amount()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, symbol);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::amount(value, {.decimals = decimals, .symbol = symbol}), expected);
    }

    void amountDefaultsToTwoDecimalsAndNoSymbol() { QCOMPARE(Formatters::amount(1234.5), QStringLiteral("1,234.50")); }

    void money_data()
    {
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("expected");
        // Money writes every place of its scale, without rounding.
        QTest::newRow("three places as they are") << qint64(1005) << 3 << QString() << "1.005";
        QTest::newRow("grouped") << qint64(1234567891) << 3 << QString() << "1,234,567.891";
        QTest::newRow("negative with a symbol") << qint64(-500) << 2 << "$" << "-$5.00";
        QTest::newRow("no places") << qint64(1234) << 0 << QString() << "1,234";
        // Five minor units at scale 3 have fewer digits than places, so zeros must be filled in
        // after the point: 0.005, not 0.5.
        QTest::newRow("below one") << qint64(5) << 3 << QString() << "0.005";
    }
    void money()
    {
        // This overload takes no number of decimals: the places come from the Money's own scale,
        // so 1005 at scale 3 is written 1.005 and not cut to two places.
        QFETCH(qint64, minor);
        QFETCH(int, scale);
        QFETCH(QString, symbol);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::amount(Money::fromMinor(minor, scale), symbol), expected);
    }

    void number_data()
    {
        // minDecimals is the fewest places, not a limit: with 2, the value 2.5 is filled out to
        // 2.50 while 0.125 keeps all three of its own.
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("minDecimals");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a rate keeps its four places") << 3.7625 << 0 << false << "3.7625";
        QTest::newRow("a whole rate") << 4.0 << 0 << false << "4";
        // The sum is 0.30000000000000004 as a double, and that tail must not show.
        QTest::newRow("binary residue of a sum") << 0.1 + 0.2 << 0 << false << "0.3";
        // Fifteen significant digits are kept: two before the point and thirteen after it, the
        // last 6 rounding up to 7.
        QTest::newRow("a sixth keeps what a double holds") << 62.166666666666664 << 0 << false << "62.1666666666667";
        QTest::newRow("a stock left after a subtraction") << 62.17 - 0.003 << 0 << false << "62.167";
        QTest::newRow("at least two places") << 2.5 << 2 << false << "2.50";
        QTest::newRow("more than the least") << 0.125 << 2 << false << "0.125";
        QTest::newRow("negative") << -0.5 << 0 << false << "-0.5";
        // A general number format at fifteen digits would switch to 1e+16 for this value.
        QTest::newRow("no exponent for a large one") << 1e16 << 0 << false << "10000000000000000";
        QTest::newRow("grouped like an amount") << -13000.5 << 2 << true << "-13,000.50";
    }
    void number()
    {
        QFETCH(double, value);
        QFETCH(int, minDecimals);
        QFETCH(bool, grouped);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::number(value, {.minDecimals = minDecimals, .grouped = grouped}), expected);
    }

    void withoutTrailingZeros_data()
    {
        // The function works on finished text, so grouping commas pass through. Zeros are cut only
        // after a decimal point, and the point goes too once nothing is left behind it: 3.000000
        // becomes 3, while 1,200 stays whole.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a zero ending the fraction") << "12.50" << "12.5";
        QTest::newRow("a whole fraction of zeros") << "3.000000" << "3";
        QTest::newRow("grouped") << "1,200.00" << "1,200";
        QTest::newRow("no point: its zeros are the number's") << "1,200" << "1,200";
        QTest::newRow("a fraction without zeros") << "0.125" << "0.125";
        QTest::newRow("negative") << "-0.50" << "-0.5";
        QTest::newRow("zeros before the point stay") << "100.00" << "100";
        QTest::newRow("a zero inside the fraction stays") << "0.105000" << "0.105";
    }
    void withoutTrailingZeros()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::withoutTrailingZeros(text), expected);
    }

    void compactAmount_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // The unit is chosen before rounding: 999999 is below a million, so it is divided by 1000
        // to 999.999, and one decimal place turns that into 1000.0K rather than 1.0M.
        QTest::newRow("just under a million rounds up in thousands") << QString() << 999999.0 << "1000.0K";
        QTest::newRow("a million") << QString() << 1000000.0 << "1.0M";
        QTest::newRow("negative thousands") << QString() << -1500.0 << "-1.5K";
        QTest::newRow("below a thousand, no decimals") << QString() << 999.4 << "999";
        QTest::newRow("zero") << QString() << 0.0 << "0";
        // The prefix goes in front of the sign, the reverse of amount(), which writes -$5.00.
        QTest::newRow("prefix before the sign") << "X" << -1500.0 << "X-1.5K";
        QTest::newRow("negative millions") << "$" << -2500000.0 << "$-2.5M";
        // A value over a billion stays in millions: 1234567890 / 1000000 is 1234.56789, written
        // 1234.6M without a comma.
        QTest::newRow("no grouping") << QString() << 1234567890.0 << "1234.6M";
        QTest::newRow("not a number") << "SAR " << std::numeric_limits<double>::quiet_NaN() << "SAR NaN";
    }

    void compactAmount()
    {
        QFETCH(QString, prefix);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(Formatters::compactAmount(prefix, value), expected);
    }

    // What a right-to-left line sets apart: "⟨L" opens a left-to-right isolate, "⟨R" a right-to-left
    // one, "⟩" closes it.
    void forRightToLeftSetsFiguresApart_data()
    {
        // The isolate covers the figure from end to end, while punctuation around it stays in the
        // right-to-left flow. In the phone row the plus sign and the inner blanks go inside, but
        // the colon and the blank after it stay outside.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a count before a word") << QStringLiteral("3 منتجات") << QStringLiteral("⟨L3⟩ منتجات");
        QTest::newRow("the full stop stays with the sentence") << QStringLiteral("تم حفظ 5.") << QStringLiteral("تم حفظ ⟨L5⟩.");
        QTest::newRow("the caption's colon stays with it")
            << QStringLiteral("الهاتف: +966 55 7100465") << QStringLiteral("الهاتف: ⟨L+966 55 7100465⟩");
        QTest::newRow("an operator before a word stays with the word") << QStringLiteral("2 × قطعة") << QStringLiteral("⟨L2⟩ × قطعة");
        QTest::newRow("a bracket opened among the words stays there")
            << QStringLiteral("مبلغ (الإجمالي 5)") << QStringLiteral("مبلغ (الإجمالي ⟨L5⟩)");
        // Both brackets enclose nothing but the figure, so the pair goes inside. In the row
        // before, the opening bracket belongs to the Arabic words, and its partner has to stay
        // outside with it.
        QTest::newRow("a bracketed count goes whole") << QStringLiteral("منتجات (5)") << QStringLiteral("منتجات ⟨L(5)⟩");
        QTest::newRow("a sign before a word stays with the word") << QStringLiteral("- خصم 5") << QStringLiteral("- خصم ⟨L5⟩");
        QTest::newRow("no Arabic: the whole text") << QStringLiteral("Acme Ltd.") << QStringLiteral("⟨LAcme Ltd.⟩");
        // A line break ends a paragraph for the bidirectional algorithm and an isolate does not
        // reach past it, so each line needs its own.
        QTest::newRow("each line apart") << QStringLiteral("الاسم\n+966 55") << QStringLiteral("الاسم\n⟨L+966 55⟩");
        QTest::newRow("Arabic alone") << QStringLiteral("قيد يومية") << QStringLiteral("قيد يومية");
        // With neither letters nor digits there is nothing to isolate, and the text comes back
        // unchanged.
        QTest::newRow("signs alone") << QStringLiteral("—") << QStringLiteral("—");
        // An isolate the caller already put in is left as it is, with no second one around or
        // inside it.
        QTest::newRow("the caller's own isolates")
            << (QStringLiteral("العميل: ") + QChar(0x2068) + QStringLiteral("=Acme") + QChar(0x2069))
            << QStringLiteral("العميل: ⟨F=Acme⟩");
    }

    void forRightToLeftSetsFiguresApart()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(marked(BidiText::forRightToLeft(text)), expected);
        // forRightToLeft() may add isolates but must not drop, change or move a character. The
        // input goes through plain() as well, because one row already carries isolates of its own.
        QCOMPARE(BidiText::plain(BidiText::forRightToLeft(text)), BidiText::plain(text));
    }

    void leftToRightSetsTheArabicSymbolApart()
    {
        // The symbol gets a right-to-left isolate nested in the left-to-right one, so its letters
        // keep their Arabic order while the whole amount still runs from left to right.
        QCOMPARE(marked(BidiText::leftToRight(QStringLiteral("ر.س2.3K"))), QStringLiteral("⟨L⟨Rر.س⟩2.3K⟩"));
        QCOMPARE(marked(BidiText::leftToRight(QStringLiteral("12.50 ر.س"))), QStringLiteral("⟨L12.50 ⟨Rر.س⟩⟩"));
        // The equals sign has no direction of its own, so the A after it makes this isolate run
        // left to right.
        QCOMPARE(marked(BidiText::ownDirection(QStringLiteral("=Acme"))), QStringLiteral("⟨F=Acme⟩"));
    }

    void datesUseWesternDigitsWhateverTheLocale_data()
    {
        QTest::addColumn<QString>("defaultLocale");
        QTest::newRow("english") << "en_US";
        QTest::newRow("arabic") << "ar_SA";
        QTest::newRow("arabic, egypt") << "ar_EG";
    }

    void datesUseWesternDigitsWhateverTheLocale()
    {
        QFETCH(QString, defaultLocale);
        // Even a program-wide Arabic default must not turn the digits into Arabic-Indic ones.
        QLocale::setDefault(QLocale(defaultLocale));
        // The 31 seconds show that the time is cut, not rounded: 14:07:31 is written 14:07 and not
        // 14:08.
        const QDateTime t(QDate(2026, 3, 5), QTime(14, 7, 31));
        QCOMPARE(Formatters::date(t), QStringLiteral("2026/03/05"));
        QCOMPARE(Formatters::dateTime(t), QStringLiteral("2026/03/05 14:07"));
        QCOMPARE(Formatters::amount(1234.5), QStringLiteral("1,234.50"));
    }

    void datesStayInTheValuesOwnTimeZone()
    {
        // 23:30 in Riyadh is already the next day in UTC; the value's own zone decides.
        const QDateTime riyadh(QDate(2026, 3, 5), QTime(23, 30), QTimeZone(3 * 3600));
        QCOMPARE(Formatters::date(riyadh), QStringLiteral("2026/03/05"));
        QCOMPARE(Formatters::dateTime(riyadh), QStringLiteral("2026/03/05 23:30"));
        // Five minutes past midnight in UTC: converted to a zone west of it, the date would slip
        // back to 2026/12/30.
        const QDateTime utc(QDate(2026, 12, 31), QTime(0, 5), QTimeZone::utc());
        QCOMPARE(Formatters::dateTime(utc), QStringLiteral("2026/12/31 00:05"));
    }
};

VELMORA_TEST_GUILESS_MAIN(FormattersTest)
#include "tst_formatters.moc"
