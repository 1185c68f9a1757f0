// The texts of the purchase filter sheets and chip rows: amounts written short, the date summaries
// and presets (the week from Saturday), the parts of the product and supplier summaries, and the
// status names in both languages.
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
namespace T = velmora::PurchaseFilterText;

// Checks the text functions of the purchase filters directly, without widgets or a window.
// Language and the current day are passed in as arguments, so the results do not depend on the
// clock. Most checks are tables whose rows hold an input beside its wording in the sheet summary
// and in the chip, since the two differ for the same value. The remaining tests build filter
// states or presets step by step and compare the text after each change. The metatype declarations
// let amount and date ranges serve as table columns.
Q_DECLARE_METATYPE(velmora::AmountRange)
Q_DECLARE_METATYPE(velmora::DateRange)

namespace {

// The year is fixed to 2026 to fit the fixed "today" used below. Left-out time parts give
// midnight.
QDateTime at(int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second));
}

// Gives the table rows a typed AmountRange to stream, with {} turning into an empty optional,
// which means no bound on that side.
AmountRange range(std::optional<double> min, std::optional<double> max)
{
    return {min, max};
}

} // namespace

class PurchaseFilterLabelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A summary shortens thousands to one decimal at most (1234 is "1.2k", 1000 is "1k") and
    // writes a fraction below that with two (99.5 is "99.50"). A chip rounds to whole numbers and
    // does not shorten: 99.5 is "100", 1234 stays "1234". The dash between bounds is longer in the
    // summary than in the chip, so the two expected texts are not interchangeable.
    void amountsAreWrittenShort_data()
    {
        QTest::addColumn<AmountRange>("amounts");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("chip");
        QTest::newRow("1500 alone") << range(1500, {}) << "≥ 1.5k" << "≥ 1500";
        QTest::newRow("2500 alone") << range(2500, {}) << "≥ 2.5k" << "≥ 2500";
        QTest::newRow("100 to 1000") << range(100, 1000) << "100 — 1k" << "100 – 1000";
        QTest::newRow("99.5 alone") << range(99.5, {}) << "≥ 99.50" << "≥ 100";
        QTest::newRow("upper 250 alone") << range({}, 250) << "≤ 250" << "≤ 250";
        QTest::newRow("10 to 25.4") << range(10, 25.4) << "10 — 25.40" << "10 – 25";
        QTest::newRow("1234 to 2000") << range(1234, 2000) << "1.2k — 2k" << "1234 – 2000";
        // Reversed bounds are neither swapped nor dropped; both texts show them as entered.
        QTest::newRow("minimum above maximum kept") << range(500, 20) << "500 — 20" << "500 – 20";
        // Without bounds the summary says "All", while the chip text is empty.
        QTest::newRow("no bound") << AmountRange{} << "All" << "";
    }
    void amountsAreWrittenShort()
    {
        QFETCH(AmountRange, amounts);
        QFETCH(QString, summary);
        QFETCH(QString, chip);
        QCOMPARE(T::rangeSummary(amounts, false), summary);
        QCOMPARE(T::chipRange(amounts), chip);
    }

    void fieldsShowAndReadBounds()
    {
        // A whole number keeps one decimal in the field, unlike in the summaries.
        QCOMPARE(T::plainDecimal(100), QStringLiteral("100.0"));
        QCOMPARE(T::plainDecimal(12.5), QStringLiteral("12.5"));
        QCOMPARE(T::parseBound(QStringLiteral(" 15 ")), std::optional<double>(15));
        // The whole text has to be a number; a valid beginning such as 1.2 is not taken. Malformed
        // or empty text gives no bound, not zero.
        QCOMPARE(T::parseBound(QStringLiteral("1.2.3")), std::nullopt);
        QCOMPARE(T::parseBound(QStringLiteral("")), std::nullopt);
        QCOMPARE(T::parseBound(QStringLiteral(".")), std::nullopt);
    }

    void dateSummaries_data()
    {
        QTest::addColumn<DateRange>("dates");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("orderChip");
        QTest::addColumn<QString>("invoiceChip");
        // Today is Saturday 14 March 2026.
        QTest::newRow("none") << DateRange{} << false << "All" << "Custom" << "Custom range";
        // One bound is not enough to write out dates, so every text falls back to a word for a
        // custom range.
        QTest::newRow("a start alone") << DateRange{at(3, 1), {}} << false << "Custom" << "Custom" << "Custom range";
        QTest::newRow("a start alone, Arabic") << DateRange{at(3, 1), {}} << true << "مخصّص" << "مخصّص" << "فترة مخصّصة";
        // The order chip writes the day out twice where the other two texts say "Today".
        QTest::newRow("today") << DateRange{at(3, 14), at(3, 14, 23, 59, 59)} << false << "Today" << "03/14 → 03/14" << "Today";
        QTest::newRow("this month") << DateRange{at(3, 1), at(3, 31, 23, 59, 59)} << false << "This month" << "03/01 → 03/31"
                                    << "This month";
        QTest::newRow("this month, Arabic") << DateRange{at(3, 1), at(3, 31, 23, 59, 59)} << true << "هذا الشهر" << "03/01 → 03/31"
                                            << "هذا الشهر";
        QTest::newRow("custom days") << DateRange{at(3, 5), at(3, 9, 23, 59, 59)} << false << "03/05 — 03/09" << "03/05 → 03/09"
                                     << "03/05 → 03/09";
        // A full calendar month is named only when it is the current one; February is written as
        // dates.
        QTest::newRow("last month") << DateRange{at(2, 1), at(2, 28, 23, 59, 59)} << false << "02/01 — 02/28" << "02/01 → 02/28"
                                    << "02/01 → 02/28";
    }
    void dateSummaries()
    {
        QFETCH(DateRange, dates);
        QFETCH(bool, rtl);
        QFETCH(QString, summary);
        QFETCH(QString, orderChip);
        QFETCH(QString, invoiceChip);
        // Has to agree with the dates in the table, where "Today" and "This month" are expected
        // for 14 March 2026.
        const QDate today(2026, 3, 14);
        QCOMPARE(T::dateSummary(dates, today, rtl), summary);
        // Takes no current day, so this chip cannot name a range as today or this month.
        QCOMPARE(T::orderChipDate(dates, rtl), orderChip);
        QCOMPARE(T::invoiceChipDate(dates, today, rtl), invoiceChip);
    }

    // The start is the latest Saturday on or before the day: none back from Saturday, one from
    // Sunday, six from Friday. The last two rows cross a month: Monday 2 March goes back two days
    // to 28 February, Wednesday 1 April four days to 28 March.
    void weekRunsFromSaturday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("start");
        QTest::newRow("Saturday: today") << QDate(2026, 3, 14) << QDate(2026, 3, 14);
        QTest::newRow("Friday: six days before") << QDate(2026, 3, 20) << QDate(2026, 3, 14);
        QTest::newRow("Sunday") << QDate(2026, 3, 15) << QDate(2026, 3, 14);
        QTest::newRow("Monday across a month") << QDate(2026, 3, 2) << QDate(2026, 2, 28);
        QTest::newRow("the first of a month") << QDate(2026, 4, 1) << QDate(2026, 3, 28);
    }
    void weekRunsFromSaturday()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, start);
        // An afternoon time is passed on purpose: the week must still start at midnight and not at
        // 15:30.
        const auto presets = T::datePresets(QDateTime(today, QTime(15, 30)));
        // The presets are read by position below, so the count is checked first; a failure here
        // ends the test before an index could run past the end. The order is no limit, today,
        // week, month, last 30.
        QCOMPARE(presets.size(), size_t(5));
        const DateRange &week = presets[2].range;
        QCOMPARE(*week.from, QDateTime(start, QTime(0, 0)));
        // Six days after the start, to the last second of Friday, makes seven full days.
        QCOMPARE(*week.to, QDateTime(start.addDays(6), QTime(23, 59, 59)));
        // Week and Last 30 read as two dates, Today and Month by name.
        QCOMPARE(T::dateSummary(presets[1].range, today, false), QStringLiteral("Today"));
        QCOMPARE(T::dateSummary(presets[3].range, today, false), QStringLiteral("This month"));
        // Counts back 30 days from today and includes today, so for 20 March 2026 it reads 02/18 —
        // 03/20.
        QCOMPARE(T::dateSummary(presets[4].range, today, false),
                 today.addDays(-30).toString(QStringLiteral("MM/dd")) + QStringLiteral(" — ") + today.toString(QStringLiteral("MM/dd")));
        // In the Saturday row the week starts today, yet it must not be taken for the Today
        // preset.
        QVERIFY(!T::dateSummary(week, today, false).contains(QStringLiteral("Today")));
    }

    void presetsMatchByDay()
    {
        const auto presets = T::datePresets(at(3, 14, 10));
        // A span picked from today to today is the Today preset, whatever the times.
        const DateRange picked = T::daysRange(QDate(2026, 3, 14), QDate(2026, 3, 14));
        QVERIFY(T::rangesMatch(picked, presets[1].range));
        // Choosing the same day by hand must not mark the range as custom, since a preset already
        // covers it.
        QVERIFY(!T::isCustomRange(picked, presets));
        // One bound matches no preset and is no custom range either.
        QVERIFY(!T::rangesMatch(DateRange{at(3, 14), {}}, presets[0].range));
        QVERIFY(!T::isCustomRange(DateRange{at(3, 14), {}}, presets));
        // Custom takes both bounds and no matching preset: 5 to 9 March is neither today, the week
        // from the 14th, the month, nor the last 30 days.
        QVERIFY(T::isCustomRange(T::daysRange(QDate(2026, 3, 5), QDate(2026, 3, 9)), presets));
        // The first preset stands for no date limit, so an empty range matches it.
        QVERIFY(T::rangesMatch(DateRange{}, presets[0].range));
    }

    // The parts column counts how many criteria are set, added in the order of the checks in the
    // test. Up to three are written out; beyond that the first two stay and the rest become a
    // number, so four parts end in "+2" and five in "+3".
    void orderProductSummary_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << false << 0 << "All";
        QTest::newRow("picked") << false << 1 << "1 picked";
        QTest::newRow("three parts") << false << 3 << "1 picked · Contains 'milk' · cat";
        QTest::newRow("four parts") << false << 4 << "1 picked · Contains 'milk' · +2";
        QTest::newRow("all five") << false << 5 << "1 picked · Contains 'milk' · +3";
        // The Arabic category part carries its count, 2, where the English one is just "cat".
        QTest::newRow("three parts, Arabic") << true << 3 << "1 مختار · يحتوي 'milk' · 2 تصنيف";
    }
    void orderProductSummary()
    {
        QFETCH(bool, rtl);
        QFETCH(int, parts);
        QFETCH(QString, summary);
        PurchaseOrdersFilterState s;
        // Each check uses >= so that the criteria pile up: parts 3 sets the product, the name and
        // the categories.
        if (parts >= 1)
            s.productIds = {QStringLiteral("p")};
        if (parts >= 2)
            s.productName = {TextMatchMode::contains, QStringLiteral(" milk ")};
        if (parts >= 3)
            s.categoryIds = {QStringLiteral("c1"), QStringLiteral("c2")};
        if (parts >= 4)
            s.brandIds = {QStringLiteral("b")};
        if (parts >= 5)
            s.unitIds = {QStringLiteral("u")};
        QCOMPARE(T::orderProductSummary(s, rtl), summary);
    }

    void invoiceProductSummary()
    {
        PurchaseInvoicesFilterState s;
        s.productIds = {QStringLiteral("a"), QStringLiteral("b")};
        s.productName = {TextMatchMode::contains, QStringLiteral("milk")};
        QCOMPARE(T::invoiceProductSummary(s, false), QStringLiteral("2 picked · Contains 'milk'"));
        // Price and category bring the parts from two to four, so the earlier text stays and "+2"
        // is added.
        s.productSellingPrice = {5, {}};
        s.categoryIds = {QStringLiteral("c")};
        QCOMPARE(T::invoiceProductSummary(s, false), QStringLiteral("2 picked · Contains 'milk' · +2"));
        PurchaseInvoicesFilterState few;
        // The parts come out in a fixed order, expiry, stock, quantity, and not in the order set
        // here. The expiry part names only the criterion: TernaryFlag::no still reads "exp".
        few.stockFlag = StockFlag::low;
        few.productQuantityRange = {{}, 5};
        few.hasExpiryFlag = TernaryFlag::no;
        QCOMPARE(T::invoiceProductSummary(few, false), QStringLiteral("exp · low stk · qty"));
        QCOMPARE(T::invoiceProductSummary(few, true), QStringLiteral("صلاحية · مخزون↓ · كمية"));
        PurchaseInvoicesFilterState pickOrder;
        // A pick order does not count as a criterion, so the summary still reads "All", here in
        // Arabic.
        pickOrder.productPickSort = ProductPickSort::mostUsed;
        QCOMPARE(T::invoiceProductSummary(pickOrder, true), QStringLiteral("الكل"));
    }

    void supplierAndTextSummaries()
    {
        // The spaces are there to be trimmed; the summary quotes 'ab'.
        const TextFilter ab{TextMatchMode::startsWith, QStringLiteral(" ab ")};
        QCOMPARE(T::supplierSummary({}, {}, false), QStringLiteral("All"));
        QCOMPARE(T::supplierSummary({QStringLiteral("s1"), QStringLiteral("s2")}, ab, false), QStringLiteral("2 picked · Starts with 'ab'"));
        QCOMPARE(T::supplierSummary({QStringLiteral("s1")}, {}, true), QStringLiteral("1 مختار"));
        QCOMPARE(T::textSummary({TextMatchMode::notContains, QStringLiteral("PO")}, true), QStringLiteral("لا يحتوي 'PO'"));
        // Text of spaces counts as no text, even with a match mode set.
        QCOMPARE(T::textSummary({TextMatchMode::contains, QStringLiteral("   ")}, false), QStringLiteral("All"));
        QCOMPARE(T::textChip(QStringLiteral("Number"), {TextMatchMode::equals, QStringLiteral("PO-1")}, false),
                 QStringLiteral("Number Equals 'PO-1'"));
    }

    // The same stored status can have three wordings. Arabic adjectives agree with the noun, so
    // "approved" differs between an order and an invoice, and a partly paid invoice is shorter in
    // the sheet than in its chip. A status without a name for that document is shown as stored, as
    // "partial_paid" is for orders.
    void statusNames_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("invoiceSheet");
        QTest::addColumn<QString>("invoiceChip");
        QTest::newRow("draft") << "draft" << "مسودة" << "مسودة" << "مسودة";
        QTest::newRow("approved") << "approved" << "معتمد" << "معتمدة" << "معتمدة";
        QTest::newRow("partly paid") << "partial_paid" << "partial_paid" << "جزئي" << "مدفوعة جزئياً";
        QTest::newRow("cancelled") << "cancelled" << "ملغى" << "ملغاة" << "ملغاة";
        QTest::newRow("another value as stored") << "on_hold" << "on_hold" << "on_hold" << "on_hold";
    }
    void statusNames()
    {
        QFETCH(QString, status);
        QFETCH(QString, order);
        QFETCH(QString, invoiceSheet);
        QFETCH(QString, invoiceChip);
        QCOMPARE(T::orderStatusLabel(status, true), order);
        QCOMPARE(T::invoiceStatusSheetLabel(status, true), invoiceSheet);
        QCOMPARE(T::invoiceStatusChipLabel(status, true), invoiceChip);
        // An unknown status has no colour, so callers must handle an empty result. For "overdue"
        // only the presence of a colour is checked, not its value.
        QCOMPARE(T::orderStatusColor(QStringLiteral("on_hold")), std::nullopt);
        QVERIFY(T::invoiceStatusColor(QStringLiteral("overdue")).has_value());
    }

    // The same value can read differently by place: "no" is "None" in the summary but "No invoice"
    // as a choice. An unset status reads "All", and with no amount sort, orders name the date
    // while invoices say newest.
    void invoiceStatusOfOrders()
    {
        QCOMPARE(T::orderInvoiceStatusSummary(QStringLiteral("no"), false), QStringLiteral("None"));
        QCOMPARE(T::orderInvoiceStatusChoice(QStringLiteral("no"), false), QStringLiteral("No invoice"));
        QCOMPARE(T::orderInvoiceStatusSummary(std::nullopt, true), QStringLiteral("الكل"));
        QCOMPARE(T::orderSortSummary(AmountSort::none, false), QStringLiteral("Date"));
        QCOMPARE(T::invoiceSortSummary(AmountSort::none, true), QStringLiteral("الأحدث"));
        QCOMPARE(T::sortChoice(AmountSort::asc, true), QStringLiteral("الأدنى مبلغاً"));
    }
};

VELMORA_TEST_MAIN(PurchaseFilterLabelsTest)
#include "tst_purchase_filter_labels.moc"
