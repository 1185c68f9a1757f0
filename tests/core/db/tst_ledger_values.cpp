// The value rules of the ledger, party, HR and subscription tables: derived values, the texts
// writers build and the module list of a role.
#include "core/db/ledger_values.h"
#include "core/auth/current_user_profile.h"
#include "core/db/sql_value.h"
#include "support/test_main.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace velmora;

// The conversion rows have columns of this type, and QTest finds a column's type through Qt's
// meta-type system. The macro has to stand outside every namespace, hence the qualified name.
Q_DECLARE_METATYPE(velmora::CurrencyRate)

class LedgerValuesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The nature column serves twice: it is what the type must map to, and the input for the
    // balance effect. A debit nature counts debit minus credit, a credit nature credit minus
    // debit.
    void accountBalancesGrowOnTheirNaturesSide_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("nature");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<double>("effect");

        QTest::newRow("asset, debit line") << "asset" << "debit" << 100.0 << 0.0 << 100.0;
        QTest::newRow("expense, credit line") << "expense" << "debit" << 0.0 << 40.0 << -40.0;
        QTest::newRow("liability, debit line") << "liability" << "credit" << 100.0 << 0.0 << -100.0;
        QTest::newRow("equity, credit line") << "equity" << "credit" << 0.0 << 25.0 << 25.0;
        // Both sides on one line are netted: 30 credit minus 10 debit raises the balance by 20.
        QTest::newRow("revenue, both sides") << "revenue" << "credit" << 10.0 << 30.0 << 20.0;
        // A type outside the known ones is treated as credit, so 5 on the debit side gives 0 - 5 =
        // -5.
        QTest::newRow("an unknown type") << "other" << "credit" << 5.0 << 0.0 << -5.0;
    }

    void accountBalancesGrowOnTheirNaturesSide()
    {
        QFETCH(QString, type);
        QFETCH(QString, nature);
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(double, effect);

        QCOMPARE(accountNatureForType(type), nature);
        // QCOMPARE compares doubles relatively, which leaves no tolerance around an expected 0.0.
        // The sum with the sides swapped must therefore cancel exactly, as 20 + (10 - 30) does for
        // the revenue row.
        QCOMPARE(accountBalanceEffect(nature, debit, credit), effect);
        // A reversal subtracts what the approval added.
        QCOMPARE(accountBalanceEffect(nature, debit, credit) + accountBalanceEffect(nature, credit, debit), 0.0);
    }

    // A rate says how many units of the base one unit of the currency is worth. The amount is
    // multiplied by the source rate and divided by the target rate, and the base counts as 1
    // whatever its rate field holds.
    void currencyConversionNeverUsesTheBaseRate_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<CurrencyRate>("from");
        QTest::addColumn<CurrencyRate>("to");
        QTest::addColumn<std::optional<double>>("converted");

        const CurrencyRate base{7.0, true}; // a stray rate on the base currency is ignored
        const CurrencyRate sar{3.75, false};
        const CurrencyRate eur{4.0, false};
        // 10 * 3.75 = 37.5. Had the 7.0 on the base been used as the target rate, the result would
        // be about 5.36.
        QTest::newRow("into the base") << 10.0 << sar << base << std::optional(37.5);
        QTest::newRow("out of the base") << 37.5 << base << sar << std::optional(10.0);
        // Goes through the base: 8 * 4.0 = 32 base units, then 32 / 3.75, about 8.53.
        QTest::newRow("between two others") << 8.0 << eur << sar << std::optional(32.0 / 3.75);
        QTest::newRow("base to base") << 5.0 << base << base << std::optional(5.0);
        // A rate that cannot be used gives no value at all, rather than an infinite or negative
        // amount that a caller might store.
        QTest::newRow("a zero target rate") << 5.0 << base << CurrencyRate{0.0, false} << std::optional<double>();
        QTest::newRow("a negative source rate") << 5.0 << CurrencyRate{-1.0, false} << base << std::optional<double>();
        // NaN compares false with everything, so a check written as "rate <= 0" would let it
        // through. This row holds the check to refusing it.
        QTest::newRow("a NaN rate") << 5.0 << CurrencyRate{std::numeric_limits<double>::quiet_NaN(), false} << base
                                    << std::optional<double>();
        // The same 0.0 that is refused on another currency does no harm here, because the base
        // flag is looked at before the rate: 5 stays 5.
        QTest::newRow("an unusable rate on the base is never read")
            << 5.0 << CurrencyRate{0.0, true} << CurrencyRate{0.0, true} << std::optional(5.0);
    }

    void currencyConversionNeverUsesTheBaseRate()
    {
        QFETCH(double, amount);
        QFETCH(CurrencyRate, from);
        QFETCH(CurrencyRate, to);
        QFETCH(std::optional<double>, converted);

        const std::optional<double> actual = convertCurrencyAmount(amount, from, to);
        // Presence is compared first. A failed QCOMPARE leaves the function, so the dereference
        // below is reached only when both sides hold a value.
        QCOMPARE(actual.has_value(), converted.has_value());
        if (converted)
            QVERIFY2(std::abs(*actual - *converted) < 1e-9, qPrintable(QString::number(*actual)));
    }

    // The texts are built while the rows are set up, so the test itself only compares two strings,
    // and a further builder needs no more than a row here.
    void textsThatWritersBuild_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");

        const QString uuid = QStringLiteral("9f3a2b7c-1d2e-4f50-8a9b-0c1d2e3f4a5b");
        // The number takes the first eight characters of the UUID in upper case: 9f3a2b7c becomes
        // 9F3A2B7C.
        QTest::newRow("draft voucher number") << draftVoucherNumber(VoucherType::receipt, uuid) << "RV-DRAFT-9F3A2B7C";
        QTest::newRow("reversal key") << reversalIdempotencyKey(QStringLiteral("v-1")) << "reverse-voucher-v-1";
        QTest::newRow("sales return ref") << returnVoucherRef(ReturnKind::Sales, QStringLiteral("r1")) << "sales_return:r1";
        QTest::newRow("purchase return ref") << returnVoucherRef(ReturnKind::Purchase, QStringLiteral("r2"))
                                             << "purchase_return:r2";
        // The marker brings its own leading space, which stays even when there are no notes before
        // it. Missing notes and the empty ones in the next row are treated alike.
        QTest::newRow("reversed, no notes") << reversedPaymentNotes(std::nullopt, ReversalState::Accepted) << " [REVERSED]";
        QTest::newRow("reversal queued, empty notes")
            << reversedPaymentNotes(QString(), ReversalState::Queued) << " [REVERSED-QUEUED]";
        QTest::newRow("reversed, with notes") << reversedPaymentNotes(QStringLiteral("rent"), ReversalState::Accepted)
                                              << "rent [REVERSED]";
        // The month is padded to two digits, so references of one year sort as text in the order
        // of their months.
        QTest::newRow("payroll of March") << payrollReference(2024, 3) << "PAY-2024-03";
        QTest::newRow("payroll of December") << payrollReference(2025, 12) << "PAY-2025-12";
        // Seconds are cut off, not rounded: 07:05:59 stays 07:05.
        QTest::newRow("clock text") << attendanceClockText(QTime(7, 5, 59)) << "07:05";
    }

    void textsThatWritersBuild()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void aDraftNumberTakesANewUuidByDefault()
    {
        const QString a = draftVoucherNumber(VoucherType::journal);
        const QString b = draftVoucherNumber(VoucherType::journal);
        // Nine characters of prefix and eight from the UUID, 17 in all.
        QCOMPARE(a.size(), QStringLiteral("JV-DRAFT-").size() + 8);
        QVERIFY(a.startsWith(QStringLiteral("JV-DRAFT-")));
        QCOMPARE(a, a.toUpper());
        QVERIFY(a != b);
    }

    // The value is price minus accumulated depreciation, held within both ends of the range.
    void fixedAssetValueStaysBetweenZeroAndThePrice_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("accumulated");
        QTest::addColumn<double>("value");

        QTest::newRow("partly depreciated") << 1000.0 << 250.0 << 750.0;
        QTest::newRow("fully depreciated") << 1000.0 << 1000.0 << 0.0;
        // 1000 - 1200 would be -200; the lower bound makes it 0.
        QTest::newRow("depreciated past the price") << 1000.0 << 1200.0 << 0.0;
        // 1000 + 50 would be 1050; the upper bound keeps it at the price.
        QTest::newRow("negative depreciation") << 1000.0 << -50.0 << 1000.0;
    }

    void fixedAssetValueStaysBetweenZeroAndThePrice()
    {
        QFETCH(double, price);
        QFETCH(double, accumulated);
        QFETCH(double, value);
        QCOMPARE(fixedAssetCurrentValue(price, accumulated), value);
    }

    // Worked and absent are not opposites: leave is neither, so neither answer may be derived by
    // negating the other. A half day counts as worked here, with no fraction.
    void attendanceDaysCountForPayroll_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("worked");
        QTest::addColumn<bool>("absent");

        QTest::newRow("present") << AttendanceStatus::present << true << false;
        QTest::newRow("late") << AttendanceStatus::late << true << false;
        QTest::newRow("half day") << AttendanceStatus::halfDay << true << false;
        QTest::newRow("absent") << AttendanceStatus::absent << false << true;
        QTest::newRow("leave") << AttendanceStatus::leave << false << false;
        // Differs from the stored status only in its capital letter. Matching is exact, and a
        // status that is not recognised counts on neither side.
        QTest::newRow("unknown") << QStringLiteral("Present") << false << false;
    }

    void attendanceDaysCountForPayroll()
    {
        QFETCH(QString, status);
        QFETCH(bool, worked);
        QFETCH(bool, absent);
        QCOMPARE(attendanceCountsAsWorked(status), worked);
        QCOMPARE(attendanceCountsAsAbsent(status), absent);
    }

    void attendanceDatesAreLocalMidnightsAndRangesAreHalfOpen()
    {
        const QDate day(2024, 2, 28);
        const QDateTime midnight = attendanceDate(day);
        QCOMPARE(midnight.timeSpec(), Qt::LocalTime);
        QCOMPARE(midnight.time(), QTime(0, 0));
        // The value survives the trip through the stored Unix seconds.
        QCOMPARE(dateTimeFromUnixSeconds(dateTimeToUnixSeconds(midnight)), midnight);

        const TimeRange dayRange = attendanceDayRange(day);
        QCOMPARE(dayRange.from, midnight);
        // secsTo counts elapsed seconds. A local day on which the clocks change lasts 23 or 25
        // hours from midnight to midnight, so this figure belongs to an ordinary day.
        QCOMPARE(dayRange.from.secsTo(dayRange.until), 24 * 60 * 60);
        // The last second is inside and the end is not, so a midnight belongs to the day it opens
        // and never to two days.
        QVERIFY(dayRange.contains(midnight.addSecs(24 * 60 * 60 - 1)));
        QVERIFY(!dayRange.contains(dayRange.until));

        // 2024 is a leap year: the 29th must be inside, and the excluded end is the first of
        // March.
        const TimeRange february = attendanceMonthRange(2024, 2);
        QCOMPARE(february.from, attendanceDate(QDate(2024, 2, 1)));
        QCOMPARE(february.until, attendanceDate(QDate(2024, 3, 1)));
        QVERIFY(february.contains(attendanceDate(QDate(2024, 2, 29))));
        // The end of December falls in the next year. Adding one to the month alone would ask for
        // month 13, which is no valid date.
        const TimeRange december = attendanceMonthRange(2024, 12);
        QCOMPARE(december.until, attendanceDate(QDate(2025, 1, 1)));
    }

    void hoursWorkedFromTheClockTexts_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<double>("hours");

        // 08:30 to 17:00 is 510 minutes, and 510 / 60 = 8.5.
        QTest::newRow("eight and a half") << "08:30" << "17:00" << 8.5;
        QTest::newRow("a quarter") << "09:00" << "09:15" << 0.25;
        // Yields zero, neither -9 hours nor a shift of 15 hours across midnight.
        QTest::newRow("out before in") << "17:00" << "08:00" << 0.0;
        QTest::newRow("no check-out") << "08:00" << "" << 0.0;
        // A text that does not parse as a clock time gives zero hours, just like a missing one,
        // and no error.
        QTest::newRow("not a clock time") << "8am" << "17:00" << 0.0;
    }

    void hoursWorkedFromTheClockTexts()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(double, hours);
        QCOMPARE(attendanceHoursWorked(in, out), hours);
    }

    void stampsOfSqlOnlyColumnsAreMilliseconds()
    {
        // The odd 123 milliseconds tell the two encodings apart: the stamp keeps them, while Unix
        // seconds end at 1'700'000'000.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
        QCOMPARE(millisStamp(when), qint64(1'700'000'000'123));
        QCOMPARE(dateTimeFromMillisStamp(millisStamp(when)).toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
        // Unlike a declared date-time column.
        QCOMPARE(dateTimeToUnixSeconds(when), qint64(1'700'000'000));
    }

    void roleModulesRoundTripAndDropWhatIsNoPermission_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");

        const QString pos = modulePermissionKey(ModulePermission::pos);
        const QString hr = modulePermissionKey(ModulePermission::hr);
        QTest::newRow("empty list") << "[]" << QStringList{};
        QTest::newRow("two modules") << QStringLiteral("[\"%1\",\"%2\"]").arg(pos, hr) << QStringList{pos, hr};
        // Only pos is left, and once: the unknown key, the number, the null and the repeat are
        // dropped, and hr is not searched for inside the nested list.
        QTest::newRow("unknown, repeated and non-text entries")
            << QStringLiteral("[\"nope\",\"%1\",7,null,\"%1\",[\"%2\"]]").arg(pos, hr) << QStringList{pos};
        // Unreadable text and JSON that is no list both give an empty list, so such a role has no
        // modules.
        QTest::newRow("not JSON") << "pos_section," << QStringList{};
        QTest::newRow("an object") << QStringLiteral("{\"%1\":true}").arg(pos) << QStringList{};
        QTest::newRow("a key differing in case") << QStringLiteral("[\"%1\"]").arg(pos.toUpper()) << QStringList{};
    }

    void roleModulesRoundTripAndDropWhatIsNoPermission()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);

        const QList<ModulePermission> modules = roleModulesFromText(text);
        QStringList actual;
        for (const ModulePermission m : modules)
            actual << modulePermissionKey(m);
        QCOMPARE(actual, keys);
        // Checked on the modules already read, not on the input text, since the dropped entries
        // cannot come back.
        QCOMPARE(roleModulesFromText(roleModulesText(modules)), modules);
    }

    // The server's value may be a list or a text that itself holds an encoded list. Both are
    // stored as compact JSON text, and anything else becomes an empty list.
    void roleModulesFromTheServerAreEncodedAgain_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("stored");

        // Entries are not filtered at this step: the 3 stays, and only the space goes. Dropping
        // what is no permission happens when the stored text is read.
        QTest::newRow("a list") << "[\"pos_section\", 3]" << "[\"pos_section\",3]";
        QTest::newRow("a text holding a list") << "\"[\\\"a\\\",\\\"b\\\"]\"" << "[\"a\",\"b\"]";
        QTest::newRow("a text holding no list") << "\"pos_section\"" << "[]";
        QTest::newRow("null") << "null" << "[]";
        QTest::newRow("an object") << "{\"a\":1}" << "[]";
    }

    void roleModulesFromTheServerAreEncodedAgain()
    {
        QFETCH(QString, server);
        QFETCH(QString, stored);
        // The parse result is dereferenced directly, so each server text in the rows has to be
        // valid JSON.
        QCOMPARE(roleModulesTextFromServer(*parseJson(server)), stored);
        QCOMPARE(roleModulesText({}), QStringLiteral("[]"));
    }
};

VELMORA_TEST_GUILESS_MAIN(LedgerValuesTest)
#include "tst_ledger_values.moc"
