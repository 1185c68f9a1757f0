// The active chip rows of the purchase order and invoice lists: which chips a filter shows and in
// what order, what removing one hands back, Clear all, the supplier and product chips that read a
// name, and the row that is absent for an empty filter.
#include "features/purchase/ui/widgets/purchase_invoices_active_chips.h"
#include "features/purchase/ui/widgets/purchase_orders_active_chips.h"
#include "../purchase_filter_window.h"
#include "support/test_main.h"

#include <QAbstractButton>

// Builds an active chip row from a filter state over a test window and compares labels() with the
// whole expected list, so a missing, extra or misplaced chip fails. Where a test clicks, the chip
// is found by label or by its place at the end, and the callback given to the row captures the
// filter handed back. The row keeps its own filter until setFilter is called, which the tests do
// in the list's place. The metatype declaration lets an invoice filter travel through a QTest data
// column.
Q_DECLARE_METATYPE(velmora::PurchaseInvoicesFilterState)

using namespace velmora;
using namespace velmora::test;

namespace {

// Null when no chip carries the label. Callers use the result unchecked, so they first compare
// labels(): a failed QCOMPARE leaves the test function before the null could be dereferenced.
template <typename Row> PurchaseFilterChip *chipLabelled(Row *row, const QString &label)
{
    // The cast gives null for a widget of another type, which is skipped before label() is read.
    for (QWidget *w : row->chips())
        if (auto *chip = qobject_cast<PurchaseFilterChip *>(w); chip && chip->label() == label)
            return chip;
    return nullptr;
}

// Relies on the Clear all chip being the last in the row. The empty check must come first, because
// last() may not be called on an empty list.
template <typename Row> PurchaseFilterClearAllChip *clearAll(Row *row)
{
    return row->chips().isEmpty() ? nullptr : qobject_cast<PurchaseFilterClearAllChip *>(row->chips().last());
}

// The default time is midnight, the start of a range's first day. Range ends pass 23:59:59 so that
// the last day is included.
QDateTime at(QDate day, QTime time = QTime(0, 0))
{
    return QDateTime(day, time);
}

} // namespace

class PurchaseFilterChipsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fields are set in the reverse of the expected chip order, so the block reads bottom to
    // top against the label list.
    void orderChipsComeInTheirOrder()
    {
        PurchaseFilterWindow w;
        PurchaseOrdersFilterState f;
        f.sort = AmountSort::asc;
        f.syncFlag = TernaryFlag::no;
        f.amountRange = {1500, {}};
        f.unitIds = {QStringLiteral("u1")};
        f.categoryIds = {QStringLiteral("c1"), QStringLiteral("c2")};
        // The spaces around the text are dropped in the chip, which reads 'mil'.
        f.productName = {TextMatchMode::startsWith, QStringLiteral(" mil ")};
        // Two ids give a count, "Products (2)", so no product row has to exist for this test.
        f.productIds = {QStringLiteral("p1"), QStringLiteral("p2")};
        f.supplierName = {TextMatchMode::equals, QStringLiteral("acme")};
        f.supplierIds = {QStringLiteral("s1"), QStringLiteral("s2")};
        // With a start and no end the delivery chip says "Custom", while the order date below,
        // with both bounds, is written out as 03/05 → 03/15.
        f.expectedDateRange = {at(QDate(2025, 3, 1)), {}};
        f.dateRange = {at(QDate(2025, 3, 5)), at(QDate(2025, 3, 15), QTime(23, 59, 59))};
        f.invoiceStatus = QStringLiteral("to_invoice");
        f.status = QStringLiteral("sent");
        f.poNumber = {TextMatchMode::contains, QStringLiteral("PO-1")};
        // The callback is left empty because no chip is clicked here.
        PurchaseOrdersActiveChips row(f, {}, &w.window);
        QCOMPARE(row.labels(), (QStringList{"Number Contains 'PO-1'", "sent", "To invoice", "03/05 → 03/15", "Delivery: Custom",
                                            "Suppliers (2)", "Supplier Equals 'acme'", "Products (2)", "Product Starts with 'mil'",
                                            "Categories (2)", "Units (1)", "Amount: ≥ 1500", "Pending", "Lowest", "Clear all"}));
        // isHidden() tells whether the row itself was hidden; isVisible() would also depend on the
        // window being on screen.
        QVERIFY(!row.isHidden());
    }

    // Each removal hands back the filter with that criterion gone and leaves the row to the list.
    void removingAChipHandsBackTheFilterWithoutIt()
    {
        PurchaseFilterWindow w;
        PurchaseOrdersFilterState f;
        f.status = QStringLiteral("draft");
        f.amountRange = {100, 250};
        // A vector rather than a single value, so that the size check can show that one click
        // calls back once.
        std::vector<PurchaseOrdersFilterState> got;
        PurchaseOrdersActiveChips row(f, [&](PurchaseOrdersFilterState next) { got.push_back(next); }, &w.window);
        QCOMPARE(row.labels(), (QStringList{"Draft", "Amount: 100 – 250", "Clear all"}));
        chipLabelled(&row, QStringLiteral("Draft"))->removeButton()->click();
        QCOMPARE(got.size(), size_t(1));
        PurchaseOrdersFilterState expected;
        expected.amountRange = {100, 250};
        QCOMPARE(got.back(), expected);
        // The click has not touched the row: it still holds the old filter until the next
        // setFilter.
        QCOMPARE(row.filter(), f);

        row.setFilter(expected);
        QCOMPARE(row.labels(), (QStringList{"Amount: 100 – 250", "Clear all"}));
        chipLabelled(&row, QStringLiteral("Amount: 100 – 250"))->removeButton()->click();
        QCOMPARE(got.back(), PurchaseOrdersFilterState{});
        // Removing the last criterion hands back a filter equal to a default one, and with it the
        // Clear all chip goes too.
        row.setFilter(got.back());
        QVERIFY(row.isHidden());
        QCOMPARE(row.labels(), QStringList{});
    }

    void clearAllEmptiesEverything()
    {
        PurchaseFilterWindow w;
        PurchaseInvoicesFilterState f;
        // The pick order gets no chip of its own, yet Clear all must reset it as well, as the
        // comparison with a default filter shows.
        f.productPickSort = ProductPickSort::leastUsed;
        f.stockFlag = StockFlag::low;
        f.hasExpiryFlag = TernaryFlag::yes;
        std::optional<PurchaseInvoicesFilterState> got;
        PurchaseInvoicesActiveChips row(f, [&](PurchaseInvoicesFilterState next) { got = next; }, &w.window);
        QCOMPARE(row.labels(), (QStringList{"Has expiry", "Low stock", "Clear all"}));
        clearAll(&row)->click();
        // Comparing optionals matters: had the callback not run, got would be empty and differ
        // from a default filter.
        QCOMPARE(got, std::optional<PurchaseInvoicesFilterState>(PurchaseInvoicesFilterState{}));
    }

    void emptyFiltersShowNoRow_data()
    {
        QTest::addColumn<PurchaseInvoicesFilterState>("filter");
        QTest::newRow("empty") << PurchaseInvoicesFilterState{};
        PurchaseInvoicesFilterState order;
        // A pick order alone is no criterion to remove, so the row stays hidden.
        order.productPickSort = ProductPickSort::mostUsed;
        QTest::newRow("pick order only") << order;
        PurchaseInvoicesFilterState blank;
        // Text of spaces trims to nothing and counts as unset, whatever the match mode.
        blank.invoiceNumber = {TextMatchMode::equals, QStringLiteral("   ")};
        QTest::newRow("number of spaces") << blank;
    }
    void emptyFiltersShowNoRow()
    {
        QFETCH(PurchaseInvoicesFilterState, filter);
        PurchaseFilterWindow w;
        PurchaseInvoicesActiveChips row(filter, {}, &w.window);
        QVERIFY(row.isHidden());
        QCOMPARE(row.labels(), QStringList{});
    }

    void invoiceChipsComeInTheirOrder()
    {
        PurchaseFilterWindow w;
        // The row is given no date, so the range is built from the real current day for its chip
        // to read "Today".
        const QDate today = QDate::currentDate();
        PurchaseInvoicesFilterState f;
        f.sort = AmountSort::desc;
        f.amountRange = {{}, 900};
        f.productQuantityRange = {5, {}};
        f.stockFlag = StockFlag::high;
        f.hasExpiryFlag = TernaryFlag::no;
        f.hasVariantsFlag = TernaryFlag::yes;
        f.unitIds = {QStringLiteral("u1"), QStringLiteral("u2")};
        f.brandIds = {QStringLiteral("b1")};
        f.categoryIds = {QStringLiteral("c1")};
        // Chips round prices to whole numbers: 7.6 becomes "≤ 8", and 25.4 below becomes 25.
        f.productPurchasePrice = {{}, 7.6};
        f.productSellingPrice = {10, 25.4};
        f.productName = {TextMatchMode::notContains, QStringLiteral("milk")};
        f.productIds = {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")};
        f.supplierName = {TextMatchMode::endsWith, QStringLiteral("foods")};
        f.invoiceNumber = {TextMatchMode::contains, QStringLiteral("  INV-9 ")};
        f.dateRange = {at(today), at(today, QTime(23, 59, 59))};
        f.status = QStringLiteral("partial_paid");
        PurchaseInvoicesActiveChips row(f, {}, &w.window);
        QCOMPARE(row.labels(), (QStringList{"Partial", "Today", "Number Contains 'INV-9'", "Supplier Ends with 'foods'", "Products (3)",
                                            "Product Not contains 'milk'", "Selling: 10 – 25", "Purchase: ≤ 8", "Categories (1)",
                                            "Brands (1)", "Units (2)", "Has variants", "No expiry", "High stock", "Qty: ≥ 5",
                                            "Amount: ≤ 900", "Highest", "Clear all"}));
    }

    // The first day, and the last (none: no end), counted from today.
    void invoiceDateChips_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QString>("label");
        const QDate today = QDate::currentDate();
        // The month's last day is found as the day before the next month's first, which holds for
        // any length: 1 February 2026 gives 1 March, then 28 February.
        const QDate monthStart(today.year(), today.month(), 1);
        QTest::newRow("this month") << monthStart << monthStart.addMonths(1).addDays(-1) << "This month";
        QTest::newRow("start only") << today << QDate() << "Custom range";
        // Starts today but ends three days later, so matching on the start alone would wrongly
        // read "Today".
        const QDate later = today.addDays(3);
        QTest::newRow("today to a later day")
            << today << later << today.toString(QStringLiteral("MM/dd")) + QStringLiteral(" → ") + later.toString(QStringLiteral("MM/dd"));
    }
    void invoiceDateChips()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QString, label);
        PurchaseFilterWindow w;
        PurchaseInvoicesFilterState f;
        f.dateRange.from = at(first);
        // An invalid date stands for no end, and the bound is then left unset rather than filled
        // with an invalid time.
        if (last.isValid())
            f.dateRange.to = at(last, QTime(23, 59, 59));
        PurchaseInvoicesActiveChips row(f, {}, &w.window);
        QCOMPARE(row.labels(), (QStringList{label, "Clear all"}));
    }

    // One chosen supplier or product is named once its row is read; a missing row keeps "…".
    void singleChoicesAreNamed()
    {
        PurchaseFilterWindow w;
        // Both rows are written before the chips are built, so the name reads can find them.
        w.write(QStringLiteral("INSERT INTO contacts (id, name, is_supplier) VALUES ('s-acme', 'Acme Trading', 1)"), {"contacts"});
        w.write(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-milk', 'Milk', 1)"), {"products"});
        PurchaseInvoicesFilterState f;
        f.supplierIds = {QStringLiteral("s-acme")};
        f.productIds = {QStringLiteral("p-milk")};
        PurchaseInvoicesActiveChips row(f, {}, &w.window);
        // The names arrive after construction, so the comparison is retried until they do or the
        // time runs out.
        QTRY_COMPARE(row.labels(), (QStringList{"Supplier: Acme Trading", "Product: Milk", "Clear all"}));

        PurchaseOrdersFilterState gone;
        gone.supplierIds = {QStringLiteral("s-deleted")};
        std::optional<PurchaseOrdersFilterState> got;
        PurchaseOrdersActiveChips orders(gone, [&](PurchaseOrdersFilterState next) { got = next; }, &w.window);
        // "…" is also the label before the read ends, so an immediate check would prove nothing
        // about the missing row.
        settle(3);
        QCOMPARE(orders.labels(), (QStringList{"Supplier: …", "Clear all"}));
        // A chip whose name was not found can still be removed.
        chipLabelled(&orders, QStringLiteral("Supplier: …"))->removeButton()->click();
        QCOMPARE(got, std::optional<PurchaseOrdersFilterState>(PurchaseOrdersFilterState{}));
    }

    void arabicLabels()
    {
        // The row takes no language argument; the Arabic labels follow from the window built with
        // true.
        PurchaseFilterWindow w(true);
        PurchaseInvoicesFilterState f;
        f.supplierIds = {QStringLiteral("s1"), QStringLiteral("s2")};
        f.productSellingPrice = {10, {}};
        PurchaseInvoicesActiveChips row(f, {}, &w.window);
        QCOMPARE(row.labels(), (QStringList{"موردون (2)", "سعر البيع: ≥ 10", "مسح الكل"}));
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class.
VELMORA_TEST_MAIN(PurchaseFilterChipsTest)
#include "tst_purchase_filter_chips.moc"
