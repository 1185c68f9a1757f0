// What the return forms take over from a purchase invoice or a sale: the quantities still to give
// back, after the approved and draft returns of the document (a reversed one gives them back).
#include "../return_fixture.h"
#include "core/db/query_plan_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks which lines a return form starts with when it is opened from a purchase invoice or a
// sale. Before each test a fresh database gets one contact and two products; the test then books
// the document, files returns against it through the two helpers, and compares what the reader
// still offers. Approved and draft returns both reduce a line, reversed ones do not, and a line
// with nothing left is dropped. The last test looks instead at how the product list is queried.
const QString kSupplier = QStringLiteral("5c000000-0000-4000-8000-000000000001");
const QString kInvoice = QStringLiteral("1f000000-0000-4000-8000-000000000001");
const QString kOrder = QStringLiteral("0d000000-0000-4000-8000-000000000001");
const QString kA = QStringLiteral("aa000000-0000-4000-8000-000000000001");
const QString kB = QStringLiteral("bb000000-0000-4000-8000-000000000001");
// Never added as a product, so an invoice line with this id refers to something the device does
// not have.
const QString kGone = QStringLiteral("ee000000-0000-4000-8000-000000000001");

// "<product> <quantity> @ <price>" per line, the product by the first two characters of its id.
QStringList describe(const std::vector<ReturnItemInput> &lines)
{
    // QString::number keeps six significant digits, so 3.0 is written as "3" and a tiny rounding
    // remainder in a quantity does not show. A line wrongly kept for such a remainder would still
    // appear as an extra entry.
    QStringList out;
    for (const ReturnItemInput &l : lines)
        out << l.productId.left(2) + QLatin1Char(' ') + QString::number(l.quantity) + QStringLiteral(" @ ") + QString::number(l.unitPrice);
    return out;
}

} // namespace

class ReturnFormReaderTest : public QObject {
    Q_OBJECT

    ReturnFixture _f;
    // Taken from the fixture's scope in init() and let go in cleanup() before the fixture closes.
    std::shared_ptr<ReturnFormReader> _reader;

    // A new return starts as a draft. Approval goes through the real operation, while any other
    // status, such as reversed, is written straight into the table, so only the status column
    // changes and no reversal is carried out.
    QString purchaseReturn(const QString &product, double quantity, const QString &status) const
    {
        // The return is priced at 1, unlike the invoices in these tests, so a preloaded line
        // showing the invoice's price cannot have taken it from the return.
        const QString id = _f.createPurchase(
            {.contactId = kSupplier, .items = {ReturnFixture::line(product, quantity, 1)}, .purchaseInvoiceId = kInvoice});
        if (status == QLatin1String("approved"))
            finish(_f.returns->approvePurchaseReturn(id));
        else if (status != QLatin1String("draft"))
            _f.exec(QStringLiteral("UPDATE purchase_returns SET status = ? WHERE id = ?"), {status, id});
        return id;
    }
    // Leaves the return as a draft unless told to approve it; the sales tests need no other
    // status.
    QString salesReturn(const QString &product, double quantity, bool approve) const
    {
        const QString id = _f.createSales({.items = {ReturnFixture::line(product, quantity, 1)}, .orderId = kOrder});
        if (approve)
            finish(_f.returns->approveSalesReturn(id));
        return id;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.open());
        // Offline from the start, so every return below is created and approved without a
        // connection.
        _f.monitor->setOnline(false);
        _reader = _f.scope->read(returnFormReaderProvider);
        _f.addContact(kSupplier);
        _f.addProduct(kA, 50);
        _f.addProduct(kB, 50);
    }
    void cleanup()
    {
        // The reader came from the scope that the fixture is about to close, so it is released
        // first.
        _reader.reset();
        _f.close();
    }

    // For A, 5 less the approved 2 leaves 3, and the reversed 1 is not taken off. For B, 3 less
    // the draft's 1 leaves 2. The lost product has no returns and keeps its 1. The lines stay in
    // the invoice's order.
    void invoiceLinesLeaveOutWhatReturnsTook()
    {
        _f.addInvoice(kInvoice, kSupplier, std::nullopt, {{.productId = kA, .quantity = 5, .price = 20}, {.productId = kB, .quantity = 3, .price = 7.5},
                                                         {.productId = kGone, .quantity = 1, .price = 2}});
        purchaseReturn(kA, 2, QStringLiteral("approved"));
        purchaseReturn(kB, 1, QStringLiteral("draft"));
        purchaseReturn(kA, 1, QStringLiteral("reversed"));

        const auto preload = result(_reader->purchaseInvoicePreload(kInvoice));
        QVERIFY(preload.has_value());
        QCOMPARE(preload->invoice.id, kInvoice);
        QVERIFY(!preload->fullyReturned);
        QCOMPARE(describe(preload->lines), (QStringList{"aa 3 @ 20", "bb 2 @ 7.5", "ee 1 @ 2"}));
        // A product still on the device gives its stored name. For one that is missing, the name
        // is made up from the first six characters of its id, so the line can still be returned.
        QCOMPARE(preload->lines[0].productName, QStringLiteral("Product aa000000-0000-4000-8000-000000000001"));
        QCOMPARE(preload->lines[2].productName, QStringLiteral("Product ee0000")); // the device lost the product
        QVERIFY(preload->supplier.has_value());
        QCOMPARE(preload->supplier->id, kSupplier);
    }

    void invoiceAllCoveredOrFullyReturned_data()
    {
        QTest::addColumn<bool>("approveAll");
        QTest::newRow("covered by a draft") << false;
        QTest::newRow("returned in full") << true;
    }
    // In both cases the single line of 5 is used up and no lines are left. Only the approved
    // return makes the invoice count as fully returned; a draft covers the quantity without
    // settling it.
    void invoiceAllCoveredOrFullyReturned()
    {
        QFETCH(bool, approveAll);
        _f.addInvoice(kInvoice, kSupplier, std::nullopt, {{.productId = kA, .quantity = 5, .price = 20}});
        purchaseReturn(kA, 5, approveAll ? QStringLiteral("approved") : QStringLiteral("draft"));

        const auto preload = result(_reader->purchaseInvoicePreload(kInvoice));
        QVERIFY(preload.has_value());
        QCOMPARE(preload->fullyReturned, approveAll);
        QVERIFY(preload->lines.empty());
        QCOMPARE(preload->supplier.has_value(), !approveAll); // a refused invoice hands nothing over
        // An unknown id gives an empty result rather than an error.
        QVERIFY(!result(_reader->purchaseInvoicePreload(QStringLiteral("missing"))).has_value());
    }

    // Of the 5 sold, the approved return takes 2 and the draft 1, which leaves 2. The order's
    // status is partial although the form counts the draft too.
    void saleLinesLeaveOutApprovedAndDraftReturns()
    {
        _f.addOrder(kOrder, kSupplier, std::nullopt, {{.productId = kA, .quantity = 5, .price = 12, .purchasePrice = 4}});
        salesReturn(kA, 2, true);
        salesReturn(kA, 1, false);

        const auto preload = result(_reader->orderPreload(kOrder));
        QVERIFY(preload.has_value());
        QCOMPARE(preload->order.returnStatus, QStringLiteral("partial"));
        QVERIFY(!preload->fullyReturned);
        QCOMPARE(preload->lines.size(), size_t(1));
        const ReturnItemInput &line = preload->lines[0];
        QCOMPARE(line.productId, kA);
        // The name is the one recorded on the sale's line, which differs from the product's own
        // "Product ..." name.
        QCOMPARE(line.productName, QStringLiteral("Sold aa000000-0000-4000-8000-000000000001"));
        QCOMPARE(line.quantity, 2.0);
        QCOMPARE(line.unitPrice, 12.0);
        // The cost recorded at the sale comes along with the line, next to the price the customer
        // paid.
        QCOMPARE(line.purchasePrice, 4.0);
        QCOMPARE(line.tax, 0.0);
        QCOMPARE(line.discount, 0.0);
        QCOMPARE(preload->customer->id, kSupplier);
    }

    // What was returned of a product is taken from its lines in their order, each giving up at
    // most its own quantity: counted against every line, two lines of 5 and 3 after 6 returned
    // would offer nothing where 2 are left.
    void productOnTwoLinesSharesWhatCameBack_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<double>("returned");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("sale: 2 of 5 + 3") << true << 2.0 << QStringList{"aa 3 @ 10", "aa 3 @ 9", "bb 1 @ 5"};
        // The first line gives up all its 5 and the second the remaining 1, so 3 - 1 = 2 are left
        // at the second line's price. With 8 returned, in the next row, both lines are gone and
        // only the other product stays.
        QTest::newRow("sale: 6 of 5 + 3") << true << 6.0 << QStringList{"aa 2 @ 9", "bb 1 @ 5"};
        QTest::newRow("sale: 8 of 5 + 3") << true << 8.0 << QStringList{"bb 1 @ 5"};
        QTest::newRow("invoice: 6 of 5 + 3") << false << 6.0 << QStringList{"aa 2 @ 9", "bb 1 @ 5"};
        // In doubles 0.1 + 0.2 comes out slightly above 0.3. The first line must still count as
        // used up, and the tiny excess must not visibly reduce the second.
        QTest::newRow("invoice: 0.1 + 0.2 of 0.3 + 3") << false << -1.0 << QStringList{"aa 3 @ 9", "bb 1 @ 5"};
    }
    void productOnTwoLinesSharesWhatCameBack()
    {
        QFETCH(bool, sales);
        QFETCH(double, returned);
        QFETCH(QStringList, lines);
        // returned -1: a first line of 0.3, covered by returns of 0.1 and 0.2.
        const double first = returned < 0 ? 0.3 : 5;
        // The two lines of A have different prices, so the expected text tells which of them a
        // remaining quantity belongs to.
        const std::vector<ReturnSourceLine> source{
            {.productId = kA, .quantity = first, .price = 10}, {.productId = kA, .quantity = 3, .price = 9}, {.productId = kB, .quantity = 1, .price = 5}};
        if (sales)
            _f.addOrder(kOrder, std::nullopt, std::nullopt, source);
        else
            _f.addInvoice(kInvoice, kSupplier, std::nullopt, source);
        // Each quantity becomes a draft return of its own, so 0.1 and 0.2 have to be added up by
        // the reader.
        for (double quantity : returned < 0 ? QList<double>{0.1, 0.2} : QList<double>{returned}) {
            if (sales)
                salesReturn(kA, quantity, false);
            else
                purchaseReturn(kA, quantity, QStringLiteral("draft"));
        }

        const std::vector<ReturnItemInput> preloaded =
            sales ? result(_reader->orderPreload(kOrder))->lines : result(_reader->purchaseInvoicePreload(kInvoice))->lines;
        QCOMPARE(describe(preloaded), lines);
    }

    // The form's product list reads the active products in one pass of the table, never through
    // the index of active flags.
    void productListNeverWalksTheActiveFlagsIndex()
    {
        std::vector<Product> products;
        // The query is run to its end inside the callback, because only statements run during that
        // call are collected.
        const QStringList statements = statementsRunBy([&] { products = result(_reader->activeProducts()); });
        QCOMPARE(products.size(), size_t(2));
        const QStringList steps = productPlanSteps(*_f.db, statements);
        // Without any steps the next check would pass with nothing examined.
        QVERIFY(!steps.isEmpty());
        QVERIFY2(stepThroughActiveFlags(steps).isEmpty(), qPrintable(steps.join(QStringLiteral(" | "))));
    }
};

VELMORA_TEST_GUILESS_MAIN(ReturnFormReaderTest)
#include "tst_return_form_reader.moc"
