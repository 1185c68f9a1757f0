// The purchase invoice filter sheet over a temporary database, offscreen: the empty filter, the
// status chips, the product section (its pick order, its number fields and Reset, its lifetime) and
// pictures of the sheet and of its chip row.
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "features/purchase/ui/widgets/purchase_invoice_product_section.h"
#include "features/purchase/ui/widgets/purchase_invoices_active_chips.h"
#include "features/purchase/ui/widgets/purchase_invoices_filter_sheet.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "../purchase_filter_window.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using namespace velmora;
using namespace velmora::test;
using Sheet = PurchaseInvoicesFilterSheet;

namespace {

// The running task of the filter page together with the sheet it put on screen. A test drives the
// sheet first and then moves the task into result(), because the task ends when the sheet is
// applied or closed: with a state after Apply, with nullopt otherwise.
struct Opened {
    QCoro::Task<std::optional<PurchaseInvoicesFilterState>> task;
    Sheet *sheet = nullptr;
};

// Starts the page, lets the event loop turn so that the sheet can appear, then looks the sheet up
// by its type in the window. Callers check o.sheet before using it, since the lookup may find
// none.
Opened open(PurchaseFilterWindow &w, PurchaseInvoicesFilterState state = {})
{
    Opened o{showPurchaseInvoicesFilterPage(&w.window, std::move(state))};
    settle(2);
    o.sheet = w.open<Sheet>();
    return o;
}

// Products Banana, apple and Apple; invoices i1 (paid: apple three times), i2 (draft: Banana), i3
// (draft, no lines) and i4, deleted, which no count sees.
void seed(PurchaseFilterWindow &w)
{
    w.write(QStringLiteral("INSERT INTO contacts (id, name, is_supplier) VALUES ('s-acme', 'Acme Trading', 1)"), {"contacts"});
    // Two names differ in case alone, so an order that ignored case would show up in the pick list
    // checks.
    w.write(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-banana', 'Banana', 2), ('p-small', 'apple', 1), "
                           "('p-capital', 'Apple', 3)"),
            {"products"});
    // The totals are 100, 40, 900 and, for the deleted invoice, 5. An upper bound of 50 therefore
    // leaves i2 alone, and i4 would raise that count to 2 if deleted invoices were counted.
    w.write(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, invoice_date, total, created_at, "
                           "deleted_at) VALUES ('i1', 'INV-1', 's-acme', 'paid', 100, 100, 100, NULL), "
                           "('i2', 'INV-2', 's-acme', 'draft', 200, 40, 200, NULL), ('i3', 'INV-3', NULL, 'draft', 300, 900, 300, NULL), "
                           "('i4', 'INV-4', NULL, 'draft', 400, 5, 400, 450)"),
            {"purchase_invoices"});
    // Usage comes out as three lines for apple, one for Banana and none for Apple, which gives
    // every product a different place in the most used order. All prices and quantities are 1
    // because no test here depends on them.
    w.write(QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) VALUES "
                           "('l1', 'i1', 'p-small', 1, 1, 1), ('l2', 'i1', 'p-small', 1, 1, 1), ('l3', 'i1', 'p-small', 1, 1, 1), "
                           "('l4', 'i2', 'p-banana', 1, 1, 1)"),
            {"purchase_invoice_items"});
}

// Collects the summary texts in row order, so one comparison checks both the rows' order and their
// wording.
QStringList summaries(Sheet *sheet)
{
    QStringList out;
    for (int i = 0; i < sheet->rowCount(); ++i)
        out << sheet->row(i)->summary();
    return out;
}

// Reads the labels in display order, after the list has applied its sorting and the typed name.
QStringList shown(FilterMultiPickListBase *list)
{
    QStringList out;
    for (const auto &item : list->shownItems())
        out << item.label;
    return out;
}

// Gives null while the product row is closed, because the sheet then has no body for it and
// qobject_cast passes a null through.
PurchaseInvoiceProductSection *productSection(Sheet *sheet)
{
    return qobject_cast<PurchaseInvoiceProductSection *>(sheet->body(Sheet::product));
}

} // namespace

class PurchaseInvoicesFilterSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Six criteria read All and the sort row, which comes last, reads its default order. Applying
    // without an edit still yields a state, equal to a default one, which is different from the
    // nullopt of a closed sheet.
    void opensWithTheEmptyFilter()
    {
        PurchaseFilterWindow w;
        seed(w);
        Opened o = open(w);
        QVERIFY(o.sheet);
        QCOMPARE(summaries(o.sheet), (QStringList{"All", "All", "All", "All", "All", "All", "Newest"}));
        QVERIFY(o.sheet->header()->badge()->isHidden());
        QVERIFY(!o.sheet->footer()->resetButton()->isEnabled());
        QVERIFY(o.sheet->row(Sheet::sort)->isLast());
        // The count arrives after the sheet has opened, so the check retries. It is 3 because i1,
        // i2 and i3 are live.
        QTRY_COMPARE(o.sheet->footer()->matchCount(), std::optional<int>(3));
        o.sheet->footer()->applyButton()->click();
        QCOMPARE(result(std::move(o.task)), std::optional<PurchaseInvoicesFilterState>(PurchaseInvoicesFilterState{}));
    }

    // Chip 0 stands for All and chip 4 for paid. Choosing paid leaves i1, so the count falls to 1.
    void statusChips()
    {
        PurchaseFilterWindow w;
        seed(w);
        Opened o = open(w);
        QVERIFY(o.sheet);
        o.sheet->toggle(Sheet::status);
        auto *chips = qobject_cast<PurchaseFilterChoiceRow *>(o.sheet->body(Sheet::status));
        QVERIFY(chips);
        QCOMPARE(chips->count(), 7);
        chips->chip(4)->click();
        QCOMPARE(o.sheet->pending().status, std::optional<QString>("paid"));
        QCOMPARE(o.sheet->row(Sheet::status)->summary(), QStringLiteral("Paid"));
        QTRY_COMPARE(o.sheet->footer()->matchCount(), std::optional<int>(1));
        // The body is looked up again after the edit, so the next click does not rely on the sheet
        // having kept the same widget.
        chips = qobject_cast<PurchaseFilterChoiceRow *>(o.sheet->body(Sheet::status));
        // Clicking the chosen chip again does not clear it; going back to no status takes the All
        // chip.
        chips->chip(4)->click();
        QCOMPARE(o.sheet->pending().status, std::optional<QString>("paid"));
        chips->chip(0)->click();
        QCOMPARE(o.sheet->pending().status, std::nullopt);
        QCOMPARE(o.sheet->row(Sheet::status)->summary(), QStringLiteral("All"));
        o.sheet->closeSheet();
        // Closing drops the edits: the caller gets nullopt, not the pending state.
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    // A saved status the sheet does not offer reads as stored, with no chip chosen.
    void unknownStatusReadsAsStored()
    {
        PurchaseFilterWindow w;
        PurchaseInvoicesFilterState start;
        start.status = QStringLiteral("void");
        Opened o = open(w, start);
        QVERIFY(o.sheet);
        QCOMPARE(o.sheet->row(Sheet::status)->summary(), QStringLiteral("void"));
        o.sheet->toggle(Sheet::status);
        // The answer is -1 and not 0, since 0 would claim that All is chosen while a status is in
        // fact set.
        QCOMPARE(qobject_cast<PurchaseFilterChoiceRow *>(o.sheet->body(Sheet::status))->selected(), -1);
        // The stored status still counts as a criterion in the badge.
        QCOMPARE(o.sheet->header()->badge()->text(), QStringLiteral("1"));
    }

    // The pick order sorts the list and is no criterion: no badge, no Reset, the summary stays All.
    void pickOrderSortsTheListOnly()
    {
        PurchaseFilterWindow w;
        seed(w);
        Opened o = open(w);
        QVERIFY(o.sheet);
        o.sheet->toggle(Sheet::product);
        PurchaseInvoiceProductSection *section = productSection(o.sheet);
        QVERIFY(section);
        // The most used order needs the line counts, which load after the section opens, so the
        // test waits for them before it changes the order.
        QTRY_VERIFY(section->usageLoaded());
        // The names sort by character code, capitals before small letters: A is 65, B is 66 and a
        // is 97, so apple comes after Banana.
        QTRY_COMPARE(shown(section->pickList()), (QStringList{"Apple", "Banana", "apple"}));
        // By use the order is apple with 3 lines, Banana with 1, Apple with 0.
        section->pickSortChips()->chip(1)->click();
        QCOMPARE(o.sheet->pending().productPickSort, ProductPickSort::mostUsed);
        // The same section object must still be there: a new pick order re-sorts the list in place
        // and does not rebuild the body, which would lose the pointers held here.
        QCOMPARE(productSection(o.sheet), section);
        QCOMPARE(shown(section->pickList()), (QStringList{"apple", "Banana", "Apple"}));
        section->pickSortChips()->chip(2)->click();
        QCOMPARE(shown(section->pickList()), (QStringList{"Apple", "Banana", "apple"}));
        QCOMPARE(o.sheet->row(Sheet::product)->summary(), QStringLiteral("All"));
        QVERIFY(o.sheet->header()->badge()->isHidden());
        QVERIFY(!o.sheet->footer()->resetButton()->isEnabled());

        // A chosen product stays first when the typed name leaves it out.
        QTest::mouseClick(section->pickList()->rowFor(QStringLiteral("p-banana")), Qt::LeftButton);
        QCOMPARE(o.sheet->pending().productIds, QStringList{"p-banana"});
        QTest::keyClicks(section->nameField(), QStringLiteral("app"));
        QCOMPARE(o.sheet->pending().productName.query, QStringLiteral("app"));
        QCOMPARE(shown(section->pickList()).value(0), QStringLiteral("Banana"));
        // Banana stays because it is chosen, and both apple and Apple match "app", since the match
        // ignores case. That makes three.
        QCOMPARE(shown(section->pickList()).size(), 3);
        QCOMPARE(o.sheet->row(Sheet::product)->summary(), QStringLiteral("1 picked · Contains 'app'"));
        // Banana's invoice has no line named like "app": nothing passes both.
        QTRY_COMPARE(o.sheet->footer()->matchCount(), std::optional<int>(0));
    }

    // The number fields keep what was typed, commit it at once, and Reset empties all six.
    void numberFieldsKeepTheirTextUntilReset()
    {
        PurchaseFilterWindow w;
        seed(w);
        PurchaseInvoicesFilterState start;
        // A range is written as lower bound, then upper bound; empty braces leave that end open.
        start.productSellingPrice = {12, {}};
        start.productName = {TextMatchMode::contains, QStringLiteral("ban")};
        start.amountRange = {250, {}};
        Opened o = open(w, start);
        QVERIFY(o.sheet);
        // A bound that comes from the state is written with one decimal, so 250 reads "250.0". The
        // field can be read although its row has not been opened.
        QCOMPARE(o.sheet->amountFrom()->text(), QStringLiteral("250.0"));
        o.sheet->toggle(Sheet::product);
        PurchaseInvoiceProductSection *section = productSection(o.sheet);
        QVERIFY(section);
        QCOMPARE(section->sellMinField()->text(), QStringLiteral("12.0"));
        QCOMPARE(section->nameField()->text(), QStringLiteral("ban"));
        section->sellMinField()->clear();
        QTest::keyClicks(section->sellMinField(), QStringLiteral("15"));
        // The text stays "15" and does not turn into "15.0": committing the number must not write
        // back into the field being typed in, or the cursor and the next key would suffer.
        QCOMPARE(section->sellMinField()->text(), QStringLiteral("15"));
        QCOMPARE(o.sheet->pending().productSellingPrice, (AmountRange{15, {}}));
        QTest::keyClicks(section->qtyMaxField(), QStringLiteral("3."));
        // "3." already counts as the bound 3 while the trailing point stays in the field, so that
        // a decimal can still follow.
        QCOMPARE(section->qtyMaxField()->text(), QStringLiteral("3."));
        QCOMPARE(o.sheet->pending().productQuantityRange, (AmountRange{{}, 3}));
        // The keys pass through "1.2", which is a number, before the text stops being one. The
        // range must end up empty and not keep the last value that could be read.
        QTest::keyClicks(section->buyMaxField(), QStringLiteral("1.2.3"));
        QCOMPARE(o.sheet->pending().productPurchasePrice, AmountRange{});
        // The failed purchase price leaves no trace in the summary; name, selling price and
        // quantity each have their part.
        QCOMPARE(o.sheet->row(Sheet::product)->summary(), QStringLiteral("Contains 'ban' · sell ✓ · qty"));
        // Four criteria are set but the badge says 2: the three inside the product section count
        // as one, the amount range as the other.
        QCOMPARE(o.sheet->header()->badge()->text(), QStringLiteral("2"));

        o.sheet->reset();
        QCOMPARE(o.sheet->pending(), PurchaseInvoicesFilterState{});
        // Reset keeps the open section, so it has to empty the existing fields itself; clearing
        // the pending state alone would leave the old texts on screen.
        QCOMPARE(productSection(o.sheet), section);
        // The list covers the name, the six number fields of the section and the sheet's own
        // amount field, whose row is closed here.
        for (QLineEdit *field : {section->nameField(), section->sellMinField(), section->sellMaxField(), section->buyMinField(),
                                 section->buyMaxField(), section->qtyMinField(), section->qtyMaxField(), o.sheet->amountFrom()})
            QCOMPARE(field->text(), QString());
        QCOMPARE(o.sheet->row(Sheet::product)->summary(), QStringLiteral("All"));
        QVERIFY(!o.sheet->footer()->resetButton()->isEnabled());
    }

    // Closing the product row releases the section; reopening fills a new one and reads the counts again.
    void closingTheProductRowReleasesItsSection()
    {
        PurchaseFilterWindow w;
        seed(w);
        Opened o = open(w);
        QVERIFY(o.sheet);
        o.sheet->toggle(Sheet::product);
        // QPointer turns null when its object is destroyed, which lets the test watch the section
        // go without touching a dangling pointer.
        QPointer<PurchaseInvoiceProductSection> first(productSection(o.sheet));
        QVERIFY(first);
        QTest::keyClicks(first->sellMaxField(), QStringLiteral("9"));
        o.sheet->toggle(Sheet::product);
        // The sheet gives up the body at once, while the widget itself may be destroyed a little
        // later; hence the plain check here and the retrying one after it.
        QCOMPARE(o.sheet->body(Sheet::product), nullptr);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(o.sheet->row(Sheet::product)->summary(), QStringLiteral("sell ✓"));
        o.sheet->toggle(Sheet::product);
        PurchaseInvoiceProductSection *again = productSection(o.sheet);
        QVERIFY(again);
        // The new section is filled from the stored number, so the typed "9" comes back as "9.0".
        QCOMPARE(again->sellMaxField()->text(), QStringLiteral("9.0"));
        QTRY_VERIFY(again->usageLoaded());
        // The amount fields belong to the sheet and outlive their row.
        o.sheet->toggle(Sheet::amount);
        QTest::keyClicks(o.sheet->amountTo(), QStringLiteral("50"));
        o.sheet->toggle(Sheet::amount);
        // Here the text is still "50" and not "50.0", which shows that the field was kept and not
        // filled again.
        QCOMPARE(o.sheet->amountTo()->text(), QStringLiteral("50"));
        QCOMPARE(o.sheet->pending().amountRange, (AmountRange{{}, 50}));
        // Both filters hold together. i2 passes with a total of 40 and Banana's selling price of
        // 2; i1 is over 50, and i3 has no lines and a total of 900.
        QTRY_COMPARE(o.sheet->footer()->matchCount(), std::optional<int>(1));
    }

    // One run per language; the row name also tells the two runs apart in the test output.
    void screenshots_data()
    {
        QTest::addColumn<bool>("arabic");
        QTest::newRow("en") << false;
        QTest::newRow("ar") << true;
    }
    void screenshots()
    {
        QFETCH(bool, arabic);
        PurchaseFilterWindow w(arabic);
        seed(w);
        w.write(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Fruit'), ('c2', 'Dairy')"), {"categories"});
        PurchaseInvoicesFilterState start;
        // The state fills many criteria at once so that the pictures show long summaries and a
        // full chip row. The count plays no part here.
        start.status = QStringLiteral("partial_paid");
        start.supplierIds = {QStringLiteral("s-acme")};
        start.productIds = {QStringLiteral("p-banana"), QStringLiteral("p-small")};
        start.productName = {TextMatchMode::contains, QStringLiteral("a")};
        start.productSellingPrice = {1, 25};
        start.categoryIds = {QStringLiteral("c1")};
        start.stockFlag = StockFlag::low;
        start.sort = AmountSort::asc;
        // The chip row is a child of the window, which therefore deletes it. It is made before the
        // sheet opens and lies beneath it until the sheet is gone.
        auto *chips = new PurchaseInvoicesActiveChips(start, {}, &w.window);
        chips->setGeometry(0, 0, w.window.width(), 48);
        chips->show();
        Opened o = open(w, start);
        QVERIFY(o.sheet);
        for (int s : {Sheet::status, Sheet::product})
            o.sheet->toggle(s);
        // The picture waits for the usage counts, otherwise it could catch the section half
        // loaded.
        QTRY_VERIFY(productSection(o.sheet)->usageLoaded());
        w.screenshot(o.sheet, QStringLiteral("purchase-invoices-filter-") + (arabic ? "ar" : "en"));
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
        settle(3);
        // The closing animation has to finish first, or the sheet could still cover the chip row
        // in its picture.
        QTest::qWait(PurchaseFilterWindow::FilterAnimationMs);
        saveScreenshot(chips, QStringLiteral("purchase-invoices-chips-") + (arabic ? "ar" : "en"));
    }
};

// Supplies the program's entry point for this test class. The moc include after it is needed
// because a class with Q_OBJECT is defined in a .cpp file.
VELMORA_TEST_MAIN(PurchaseInvoicesFilterSheetTest)
#include "tst_purchase_invoices_filter_sheet.moc"
