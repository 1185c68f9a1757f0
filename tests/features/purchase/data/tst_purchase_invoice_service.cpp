// Purchase invoices from an order and direct ones: the proposal, the stock and moving-average cost
// they raise, what they store and queue, their refusals, and what the push brings to the fake
// tenant on 127.0.0.1.
#include "core/platform/preference_store.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "features/purchase/data/purchase_invoice_service.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "purchase_store_fixture.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

using InvoiceLines = std::vector<PurchaseInvoiceLineItem>;
Q_DECLARE_METATYPE(InvoiceLines)

namespace {

// A line as the direct invoice screen builds it: tax and discount amounts of the whole line.
PurchaseInvoiceLineItem directLine(const QString &product, double quantity, double price, double tax = 0, double discount = 0)
{
    PurchaseInvoiceLineItem line;
    line.productId = product;
    line.productName = product;
    line.quantity = quantity;
    line.unitPrice = price;
    const double net = quantity * price;
    line.taxRate = net > 0 ? tax / net * 100 : 0;
    line.taxAmount = tax;
    line.lineTotal = net + tax - discount;
    return line;
}

struct OrderLine {
    QString product;
    std::optional<QString> variant;
    double quantity = 0;
    double price = 0;
    double tax = 0;
    double received = 0;
    double invoiced = 0;
    std::optional<double> factor;
    double discount = 0; // of the whole line
};

} // namespace

Q_DECLARE_METATYPE(OrderLine)
using OrderLines = std::vector<OrderLine>;
Q_DECLARE_METATYPE(OrderLines)

class PurchaseInvoiceServiceTest : public QObject {
    Q_OBJECT

    PurchaseStoreFixture _f;

    std::shared_ptr<PurchaseInvoiceService> invoices() { return _f.scope->read(purchaseInvoiceServiceProvider); }
    // Order "po-1" of sup-1 in the status given, with lines "l-1", "l-2", … (a line with a factor
    // in boxes)
    void addOrder(const QString &status, const OrderLines &lines, std::optional<QString> serverId = std::nullopt)
    {
        _f.exec(QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, status, date, synced) VALUES "
                               "('po-1', ?, 'PO-00001', 'sup-1', ?, 1700000000, 1)"),
                {serverId, status});
        int n = 0;
        for (const OrderLine &l : lines) {
            _f.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, variant_id, quantity, unit_price, "
                                   "tax, discount, total, received_quantity, qty_invoiced, unit_id, conversion_factor, unit_quantity, synced) "
                                   "VALUES (?, 'po-1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                    {QString(QStringLiteral("l-") + QString::number(++n)), l.product, l.variant, l.quantity, l.price, l.tax, l.discount,
                     l.quantity * l.price + l.tax - l.discount, l.received, l.invoiced,
                     l.factor ? std::optional<QString>(QStringLiteral("u-box")) : std::nullopt, l.factor,
                     l.factor ? std::optional<double>(*l.factor * l.quantity) : std::nullopt});
        }
    }
    QString createDirect(InvoiceLines lines, double paid = 0, std::optional<QString> currency = std::nullopt,
                         std::optional<double> rate = std::nullopt, std::optional<QString> warehouse = std::nullopt)
    {
        return result(invoices()->createDirectInvoice(currency, rate, warehouse, std::move(lines), QStringLiteral("Note"), paid,
                                                      QStringLiteral("bank"), QStringLiteral("sup-1")));
    }
    double stock(const QString &product) { return _f.number(QStringLiteral("SELECT quantity FROM products WHERE id = ?"), {product}); }
    double cost(const QString &product) { return _f.number(QStringLiteral("SELECT purchase_price FROM products WHERE id = ?"), {product}); }

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    // What an order line has left to invoice, and its tax prorated to that.
    void summaryProposesWhatIsLeft_data()
    {
        QTest::addColumn<OrderLine>("line");
        QTest::addColumn<double>("quantity"); // 0: the line is left out
        QTest::addColumn<double>("taxAmount");
        QTest::addColumn<double>("taxRate");
        QTest::addColumn<double>("lineTotal");
        QTest::newRow("tax 30 on 10 ordered, 4 received") << OrderLine{"p-1", {}, 10, 10, 30, 4, 0} << 4.0 << 12.0 << 30.0 << 52.0;
        QTest::newRow("nothing received: the whole order") << OrderLine{"p-1", {}, 10, 10, 30, 0, 0} << 10.0 << 30.0 << 30.0 << 130.0;
        QTest::newRow("received 6, 4 invoiced") << OrderLine{"p-1", {}, 10, 2, 0, 6, 4} << 2.0 << 0.0 << 0.0 << 4.0;
        QTest::newRow("free goods") << OrderLine{"p-1", {}, 3, 0, 0, 3, 0} << 3.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("received 5, invoiced 5") << OrderLine{"p-1", {}, 10, 10, 0, 5, 5} << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("unreceived order already invoiced") << OrderLine{"p-1", {}, 10, 10, 0, 0, 10} << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void summaryProposesWhatIsLeft()
    {
        QFETCH(OrderLine, line);
        QFETCH(double, quantity);
        QFETCH(double, taxAmount);
        QFETCH(double, taxRate);
        QFETCH(double, lineTotal);
        addOrder(QStringLiteral("approved"), {line, OrderLine{"p-2", {}, 1, 5, 0, 0, 0}});
        const PurchaseInvoiceSummary s = result(invoices()->getInvoiceSummary(QStringLiteral("po-1")));
        QCOMPARE(s.poNumber, std::optional<QString>(QStringLiteral("PO-00001")));
        QCOMPARE(s.supplierName, std::optional<QString>(QStringLiteral("Acme Supplies")));
        QCOMPARE(s.itemCount, quantity > 0 ? 2 : 1);
        QCOMPARE(s.items.back().productName, QStringLiteral("Oil"));
        if (quantity > 0) {
            const PurchaseInvoiceLineItem &item = s.items.front();
            QCOMPARE(item.purchaseOrderItemId, std::optional<QString>(QStringLiteral("l-1")));
            QCOMPARE(item.quantity, quantity);
            QCOMPARE(item.taxAmount, taxAmount);
            QCOMPARE(item.taxRate, taxRate);
            QCOMPARE(item.lineTotal, lineTotal);
        }
        QCOMPARE(s.grandTotal, s.subtotal + s.taxTotal);
        QCOMPARE(s.grandTotal, (quantity > 0 ? lineTotal : 0.0) + 5.0);
    }

    // A line carries the rate it was taxed at, its variant's or else its product's, rather than one
    // worked back from its rounded tax; a tax typed over the rate still tells its own rate. The
    // amounts stay as the order has them.
    void anOrderLineCarriesItsOwnTaxRate_data()
    {
        QTest::addColumn<OrderLine>("line");
        QTest::addColumn<double>("taxRate");
        QTest::addColumn<double>("taxAmount");
        // 3 at 33.33 is 99.99: its 15 %, 14.9985, was stored as 15.00.
        QTest::newRow("the product's rate") << OrderLine{"p-1", {}, 3, 33.33, 15} << 15.0 << 15.0;
        QTest::newRow("a third received") << OrderLine{"p-1", {}, 3, 33.33, 15, 1} << 15.0 << 5.0;
        // 7 at 1.99 is 13.93: the variant's 10 %, 1.393, was stored as 1.39.
        QTest::newRow("the variant's rate") << OrderLine{"p-1", QStringLiteral("v-1"), 7, 1.99, 1.39} << 10.0 << 1.39;
        QTest::newRow("a tax typed over the rate") << OrderLine{"p-1", {}, 4, 25, 5} << 5.0 << 5.0;
    }
    void anOrderLineCarriesItsOwnTaxRate()
    {
        QFETCH(OrderLine, line);
        QFETCH(double, taxRate);
        QFETCH(double, taxAmount);
        _f.exec(QStringLiteral("UPDATE products SET tax = 15 WHERE id = 'p-1'"));
        _f.exec(QStringLiteral("UPDATE product_variants SET tax = 10 WHERE id = 'v-1'"));
        addOrder(QStringLiteral("approved"), {line});
        const PurchaseInvoiceSummary summary = result(invoices()->getInvoiceSummary(QStringLiteral("po-1")));
        QCOMPARE(summary.items.at(0).taxRate, taxRate);
        QCOMPARE(summary.items.at(0).taxAmount, taxAmount);
        const QString id = result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 0));
        QCOMPARE(_f.number(QStringLiteral("SELECT tax_rate FROM purchase_invoice_items WHERE purchase_invoice_id = ?"), {id}), taxRate);
        const Json sent = _f.queue().at(1).payload["items"][0];
        QCOMPARE(sent["tax_rate"].get<double>(), taxRate);
        QCOMPARE(sent["tax_amount"].get<double>(), taxAmount);
    }

    void summaryRefusals_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<OrderLines>("lines");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown order") << "po-x" << OrderLines{OrderLine{"p-1", {}, 1, 1}} << "Purchase Order not found";
        QTest::newRow("no lines") << "po-1" << OrderLines{} << "Purchase Order has no items";
        QTest::newRow("everything invoiced")
            << "po-1" << OrderLines{OrderLine{"p-1", {}, 5, 1, 0, 5, 5}}
            << "Nothing to invoice: received quantities have already been invoiced. Receive more goods before creating another invoice.";
        QTest::newRow("negative price") << "po-1" << OrderLines{OrderLine{"p-1", {}, 2, -1.5}} << "Invalid unit price (-1.5) for product p-1";
    }
    void summaryRefusals()
    {
        QFETCH(QString, order);
        QFETCH(OrderLines, lines);
        QFETCH(QString, error);
        addOrder(QStringLiteral("approved"), lines);
        QCOMPARE(outcome(invoices()->getInvoiceSummary(order)).message, QStringLiteral("PurchaseInvoiceException: ") + error);
        QCOMPARE(outcome(invoices()->createFromPurchaseOrder(order, 0)).message, QStringLiteral("PurchaseInvoiceException: ") + error);
        QVERIFY(_f.queue().empty());
    }

    // Stock and moving-average cost after an invoice from an order, on the product or, for a
    // variant line, on the variant alone.
    void invoiceFromAnOrderRaisesStockAndCost_data()
    {
        QTest::addColumn<double>("stockBefore");
        QTest::addColumn<double>("costBefore");
        QTest::addColumn<OrderLine>("line");
        QTest::addColumn<double>("stockAfter");
        QTest::addColumn<double>("costAfter");
        QTest::newRow("10 at 4, 10 more at 6") << 10.0 << 4.0 << OrderLine{"p-1", {}, 10, 6, 0, 10} << 20.0 << 5.0;
        QTest::newRow("no stock takes the price") << 0.0 << 4.0 << OrderLine{"p-1", {}, 10, 6, 0, 10} << 10.0 << 6.0;
        QTest::newRow("stock -3 takes the price") << -3.0 << 4.0 << OrderLine{"p-1", {}, 10, 6, 0, 10} << 7.0 << 6.0;
        QTest::newRow("received part only") << 10.0 << 4.0 << OrderLine{"p-1", {}, 10, 7, 0, 5} << 15.0 << 5.0;
        QTest::newRow("2 boxes of 12 at 24: 24 units at 2") << 12.0 << 5.0 << OrderLine{"p-1", {}, 2, 24, 0, 2, 0, 12.0} << 36.0 << 3.0;
    }
    void invoiceFromAnOrderRaisesStockAndCost()
    {
        QFETCH(double, stockBefore);
        QFETCH(double, costBefore);
        QFETCH(OrderLine, line);
        QFETCH(double, stockAfter);
        QFETCH(double, costAfter);
        _f.exec(QStringLiteral("UPDATE products SET quantity = ?, purchase_price = ?, synced = 1 WHERE id = 'p-1'"), {stockBefore, costBefore});
        addOrder(QStringLiteral("approved"), {line});
        result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 0));
        QCOMPARE(stock("p-1"), stockAfter);
        QCOMPARE(cost("p-1"), costAfter);
        QCOMPARE(_f.value(QStringLiteral("SELECT synced FROM products WHERE id = 'p-1'")), QStringLiteral("0"));
        // The invoiced quantity is in the line's own unit.
        const double invoiced = line.received > 0 ? line.received : line.quantity;
        QCOMPARE(_f.number(QStringLiteral("SELECT qty_invoiced FROM purchase_order_items WHERE id = 'l-1'")), invoiced);
        // The server is sent the line as the order has it, with the factor of its unit, so that
        // it takes in as many base units as the device did.
        const Json item = _f.queue().at(1).payload["items"][0];
        QCOMPARE(item["quantity"].get<double>(), invoiced);
        QCOMPARE(item["unit_price"].get<double>(), line.price);
        QCOMPARE(item.contains("conversion_factor"), line.factor.has_value());
        if (line.factor) {
            QCOMPARE(item["conversion_factor"].get<double>(), *line.factor);
            QCOMPARE(toJsonText(item["unit_id"]), QStringLiteral("31"));
        }
    }

    // The variant takes the goods and their cost; its product, not marked as having variants,
    // takes the goods too, so its warehouses still add up to it.
    // An invoice carries the key its create is queued under: a pull that lists the server's copy
    // before the answer came finds this invoice by it rather than storing a second one.
    void theInvoiceHoldsTheKeyItIsSentUnder_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("of an order") << false;
        QTest::newRow("direct") << true;
    }
    void theInvoiceHoldsTheKeyItIsSentUnder()
    {
        QFETCH(bool, direct);
        QString id;
        if (direct) {
            _f.reserveNumbers(QStringLiteral("PI-"));
            id = createDirect({directLine("p-1", 2, 5)});
        } else {
            addOrder(QStringLiteral("approved"), {OrderLine{"p-1", {}, 10, 6, 0, 10}});
            id = result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 0));
        }
        const QString key = _f.value(QStringLiteral("SELECT idempotency_key FROM purchase_invoices WHERE id = ?"), {id});
        QVERIFY(key != QLatin1String("<null>"));
        QCOMPARE(_f.value(QStringLiteral("SELECT idempotency_key FROM sync_queue WHERE entity_type = 'purchase_invoice' AND entity_id = ?"), {id}),
                 key);
    }

    void variantLineMovesTheVariantAndItsProduct()
    {
        _f.exec(QStringLiteral("UPDATE product_variants SET quantity = 4, purchase_price = 2 WHERE id = 'v-1'"));
        addOrder(QStringLiteral("approved"), {OrderLine{"p-1", QStringLiteral("v-1"), 4, 4, 0, 4}, OrderLine{"p-gone", {}, 2, 1, 0, 2}});
        result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 0));
        QCOMPARE(_f.number(QStringLiteral("SELECT quantity FROM product_variants WHERE id = 'v-1'")), 8.0);
        QCOMPARE(_f.number(QStringLiteral("SELECT purchase_price FROM product_variants WHERE id = 'v-1'")), 3.0);
        QCOMPARE(stock("p-1"), 14.0);
        QCOMPARE(cost("p-1"), 4.0);
        // A product the device does not hold changes nothing but is still invoiced.
        QCOMPARE(_f.number(QStringLiteral("SELECT qty_invoiced FROM purchase_order_items WHERE id = 'l-2'")), 0.0);
        const Json items = _f.queue().at(1).payload["items"];
        QCOMPARE(toJsonText(items[0]["product_id"]), QStringLiteral("101"));
        QCOMPARE(toJsonText(items[0]["variant_id"]), QStringLiteral("201"));
        QCOMPARE(toJsonText(items[1]["product_id"]), QStringLiteral(R"("p-gone")"));
    }

    // The order moves on and two entries follow, the order's status update first; the paid
    // amount is sent only when above 0 and never above the invoice's total.
    void invoiceFromAnOrderQueuesTheOrderThenTheInvoice_data()
    {
        QTest::addColumn<double>("received");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("paidWire"); // empty: left out
        QTest::newRow("all received, paid in part") << 10.0 << 40.0 << "received" << "40.0";
        QTest::newRow("paid more than the total") << 10.0 << 150.0 << "received" << "100.0";
        QTest::newRow("part received, nothing paid") << 4.0 << 0.0 << "partial" << "";
        QTest::newRow("nothing received, paid less than 0") << 0.0 << -5.0 << "partial" << "";
    }
    void invoiceFromAnOrderQueuesTheOrderThenTheInvoice()
    {
        QFETCH(double, received);
        QFETCH(double, paid);
        QFETCH(QString, status);
        QFETCH(QString, paidWire);
        addOrder(QStringLiteral("approved"), {OrderLine{"p-1", {}, 10, 10, 0, received}}, QStringLiteral("88"));
        const QString id = result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), paid));
        QCOMPARE(_f.value(QStringLiteral("SELECT status FROM purchase_orders WHERE id = 'po-1'")), status);
        QCOMPARE(_f.value(QStringLiteral("SELECT synced FROM purchase_orders WHERE id = 'po-1'")), QStringLiteral("0"));
        QCOMPARE(_f.value(QStringLiteral("SELECT received_quantity FROM purchase_order_items WHERE id = 'l-1'")), QString::number(received));
        // Stored at once, as a direct invoice is: the supplier's invoices show it before the pull.
        const QueryRow invoice = _f.row(QStringLiteral("SELECT * FROM purchase_invoices WHERE id = ?"), {id});
        const double quantity = received > 0 ? received : 10;
        QCOMPARE(invoice.read<QString>(u"purchase_order_id"), QStringLiteral("po-1"));
        QCOMPARE(invoice.read<QString>(u"supplier_id"), QStringLiteral("sup-1"));
        QCOMPARE(invoice.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(invoice.read<double>(u"total"), quantity * 10);
        QCOMPARE(invoice.read<double>(u"paid_amount"), std::clamp(paid, 0.0, quantity * 10));
        QCOMPARE(_f.value(QStringLiteral("SELECT quantity FROM purchase_invoice_items WHERE purchase_invoice_id = ?"), {id}),
                 QString::number(quantity));

        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/purchase/order/approve"));
        QCOMPARE(queued[0].entityType, QStringLiteral("purchase_order"));
        QCOMPARE(queued[0].entityId, QStringLiteral("po-1"));
        QCOMPARE(queued[0].operation, QStringLiteral("update"));
        QCOMPARE(queued[0].priority, qint64(1));
        // The server is told what the device made of the order: one still waiting for goods is not
        // closed there.
        QCOMPARE(toJsonText(queued[0].payload), QStringLiteral(R"({"id":88,"status":")") + status + QStringLiteral(R"("})"));
        QCOMPARE(queued[1].endpoint, QStringLiteral("/purchase/invoice/store"));
        QCOMPARE(queued[1].entityType, QStringLiteral("purchase_invoice"));
        QCOMPARE(queued[1].entityId, id);
        QCOMPARE(queued[1].operation, QStringLiteral("create"));
        QCOMPARE(queued[1].priority, qint64(1));
        QString expected = QStringLiteral(R"({"local_id":")") + id
                           + QStringLiteral(R"(","purchase_order_id":88,"supplier_id":7,"items":[{"product_id":101,"quantity":)")
                           + toJsonText(Json(quantity))
                           + QStringLiteral(R"(,"unit_price":10.0,"tax_rate":0.0,"tax_amount":0.0,"discount":0.0,"line_total":)")
                           + toJsonText(Json(quantity * 10)) + QStringLiteral(R"(}],"invoice_date":")")
                           + invoice.read<QDateTime>(u"invoice_date").toLocalTime().date().toString(Qt::ISODate)
                           + QStringLiteral(R"(","subtotal":)") + toJsonText(Json(quantity * 10))
                           + QStringLiteral(R"(,"tax_amount":0.0,"discount":0.0,"total":)") + toJsonText(Json(quantity * 10))
                           + QStringLiteral(R"(,"status":"approved",)");
        if (!paidWire.isEmpty())
            expected += QStringLiteral(R"("paid_amount":)") + paidWire + QLatin1Char(',');
        expected += QStringLiteral(R"("payment_method":"cash"})");
        QCOMPARE(toJsonText(queued[1].payload), expected);
    }

    // An order invoiced before its goods arrive is invoiced once: asked again, there is nothing
    // left, and nothing moves.
    void unreceivedOrderIsInvoicedOnce()
    {
        addOrder(QStringLiteral("approved"), {OrderLine{"p-1", {}, 10, 6, 0, 0}});
        result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 0));
        QCOMPARE(stock("p-1"), 20.0);
        QCOMPARE(_f.value(QStringLiteral("SELECT status FROM purchase_orders WHERE id = 'po-1'")), QStringLiteral("partial"));
        const auto again = outcome(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 0));
        QVERIFY2(again.message.startsWith(QStringLiteral("PurchaseInvoiceException: Nothing to invoice")), qPrintable(again.message));
        QCOMPARE(stock("p-1"), 20.0);
        QCOMPARE(_f.queue().size(), size_t(2));
        // The goods arriving later bring nothing more to invoice either.
        _f.exec(QStringLiteral("UPDATE purchase_order_items SET received_quantity = 10"));
        QVERIFY(outcome(invoices()->getInvoiceSummary(QStringLiteral("po-1"))).message.contains(QStringLiteral("Nothing to invoice")));
    }

    void invoiceFromAnOrderRefusals_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("missingAccount"); // default_for key removed first
        QTest::addColumn<QString>("error");
        for (const char *status : {"draft", "cancelled"})
            QTest::addRow("%s", status) << status << ""
                                        << QStringLiteral("Only approved/sent Purchase Orders can be invoiced. Current status: ") + status;
        QTest::newRow("no inventory account") << "sent" << "inventory"
                                              << "Default inventory account not found. Please configure account defaults.";
        QTest::newRow("no payables account") << "partial" << "accounts_payable"
                                             << "Default accounts payable account not found. Please configure account defaults.";
    }
    void invoiceFromAnOrderRefusals()
    {
        QFETCH(QString, status);
        QFETCH(QString, missingAccount);
        QFETCH(QString, error);
        addOrder(status, {OrderLine{"p-1", {}, 10, 6, 0, 10}});
        if (!missingAccount.isEmpty())
            _f.exec(QStringLiteral("UPDATE accounts SET default_for = NULL WHERE default_for = ?"), {missingAccount});
        QCOMPARE(outcome(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 10)).message,
                 QStringLiteral("PurchaseInvoiceException: ") + error);
        QCOMPARE(stock("p-1"), 10.0);
        QCOMPARE(_f.value(QStringLiteral("SELECT qty_invoiced FROM purchase_order_items")), QStringLiteral("0"));
        QCOMPARE(_f.value(QStringLiteral("SELECT status FROM purchase_orders")), status);
        QVERIFY(_f.queue().empty());
    }

    // What the supplier is owed for an order line is what the order said, its discount off: an
    // order of 62.25 is invoiced at 62.25, its discount prorated to what is invoiced.
    void invoiceFromAnOrderCarriesTheDiscounts_data()
    {
        QTest::addColumn<double>("received");
        QTest::addColumn<double>("grandTotal");
        QTest::addColumn<double>("discountTotal");
        QTest::newRow("the whole order") << 0.0 << 62.25 << 1.0;
        // 2.5 at 12.65 is 31.625, taken to the cent where it is worked out: 31.63 less 0.50.
        QTest::newRow("half received") << 2.5 << 31.13 << 0.5;
    }
    void invoiceFromAnOrderCarriesTheDiscounts()
    {
        QFETCH(double, received);
        QFETCH(double, grandTotal);
        QFETCH(double, discountTotal);
        // 5 at 12.65 less 1.00: 62.25.
        addOrder(QStringLiteral("approved"), {OrderLine{"p-1", {}, 5, 12.65, 0, received, 0, std::nullopt, 1.0}});
        const PurchaseInvoiceSummary summary = result(invoices()->getInvoiceSummary(QStringLiteral("po-1")));
        QCOMPARE(summary.discountTotal, discountTotal);
        QCOMPARE(summary.grandTotal, grandTotal);
        QCOMPARE(summary.items.at(0).lineTotal, grandTotal);
        const QString id = result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 0));
        const QueryRow invoice = _f.row(QStringLiteral("SELECT total, discount FROM purchase_invoices WHERE id = ?"), {id});
        QCOMPARE(invoice.read<double>(u"total"), grandTotal);
        QCOMPARE(invoice.read<double>(u"discount"), discountTotal);
        QCOMPARE(_f.queue().at(1).payload["items"][0]["line_total"].get<double>(), grandTotal);
    }

    // Receiving an order records its goods; they come into stock with its invoice, which a
    // received order is still given.
    void receivedOrderIsStillInvoiced()
    {
        addOrder(QStringLiteral("approved"), {OrderLine{"p-1", {}, 4, 6, 0, 0}});
        finish(_f.scope->read(purchaseOrderRepositoryProvider)->markReceived(QStringLiteral("po-1")));
        QCOMPARE(stock("p-1"), 10.0);
        result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 0));
        QCOMPARE(stock("p-1"), 14.0);
        QCOMPARE(_f.value(QStringLiteral("SELECT status FROM purchase_orders WHERE id = 'po-1'")), QStringLiteral("received"));
        QVERIFY(outcome(invoices()->getInvoiceSummary(QStringLiteral("po-1"))).message.contains(QStringLiteral("Nothing to invoice")));
    }

    // A line bought by the box goes into stock by the piece, at a piece's share of the price, and
    // is stored and sent so: two boxes of 12 at 12.96 leave the cost of a piece at 1.08.
    void directInvoiceHonoursTheUnit()
    {
        _f.exec(QStringLiteral("UPDATE products SET quantity = 12, purchase_price = 1.08 WHERE id = 'p-1'"));
        _f.reserveNumbers(QStringLiteral("PI-"));
        PurchaseInvoiceLineItem boxes = directLine("p-1", 2, 12.96, 2.592);
        boxes.unitId = QStringLiteral("u-box");
        boxes.conversionFactor = 12;
        const QString id = createDirect({boxes});
        QCOMPARE(stock("p-1"), 36.0);
        QVERIFY(qFuzzyCompare(cost("p-1"), 1.08));
        const QueryRow line = _f.row(QStringLiteral("SELECT quantity, unit_price, total, tax_rate FROM purchase_invoice_items "
                                                    "WHERE purchase_invoice_id = ?"),
                                     {id});
        QCOMPARE(line.read<double>(u"quantity"), 24.0);
        QVERIFY(qFuzzyCompare(line.read<double>(u"unit_price"), 1.08));
        // The tax of 2.592 is money at the currency's two places: 2.59, and the line 28.51.
        QCOMPARE(line.read<double>(u"total"), 28.51);
        QCOMPARE(line.read<double>(u"tax_rate"), 10.0);
        QCOMPARE(_f.row(QStringLiteral("SELECT total FROM purchase_invoices WHERE id = ?"), {id}).read<double>(u"total"), 28.51);
        const Json item = _f.queue().at(0).payload["items"][0];
        QCOMPARE(item["quantity"].get<double>(), 24.0);
        QCOMPARE(item["line_total"].get<double>(), 28.51);
    }

    // A purchase's goods come into the warehouse it names (the line's, else the invoice's, else
    // this device's, else the default one), and the warehouses add up to the product.
    void purchasesRaiseTheNamedWarehouse_data()
    {
        QTest::addColumn<bool>("fromOrder");
        QTest::addColumn<QString>("lineWarehouse");
        QTest::addColumn<QString>("invoiceWarehouse");
        QTest::addColumn<QString>("deviceWarehouse");
        QTest::addColumn<QString>("raised");
        QTest::newRow("the line's") << false << "w-back" << "w-main" << "w-front" << "w-back";
        QTest::newRow("the invoice's") << false << "" << "w-main" << "w-front" << "w-main";
        QTest::newRow("the device's") << false << "" << "" << "w-front" << "w-front";
        QTest::newRow("the default one") << false << "" << "" << "" << "w-main";
        QTest::newRow("an order: the device's") << true << "" << "" << "w-front" << "w-front";
        QTest::newRow("an order: the default one") << true << "" << "" << "" << "w-main";
    }
    void purchasesRaiseTheNamedWarehouse()
    {
        QFETCH(bool, fromOrder);
        QFETCH(QString, lineWarehouse);
        QFETCH(QString, invoiceWarehouse);
        QFETCH(QString, deviceWarehouse);
        QFETCH(QString, raised);
        _f.exec(QStringLiteral("INSERT INTO warehouses (id, name, code, is_default) VALUES ('w-main', 'Main', 'A', 1), "
                               "('w-back', 'Back', 'B', 0), ('w-front', 'Front', 'C', 0)"));
        _f.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity) VALUES ('ws-1', 'w-main', 'p-1', 10)"));
        result(PreferenceStore::instance().setString(QStringLiteral("device_warehouse_id"), deviceWarehouse));
        if (fromOrder) {
            addOrder(QStringLiteral("approved"), {OrderLine{"p-1", {}, 3, 6, 0, 3}});
            result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 0));
        } else {
            _f.reserveNumbers(QStringLiteral("PI-"));
            PurchaseInvoiceLineItem line = directLine("p-1", 3, 6);
            if (!lineWarehouse.isEmpty())
                line.warehouseId = lineWarehouse;
            createDirect({line}, 0, std::nullopt, std::nullopt,
                         invoiceWarehouse.isEmpty() ? std::nullopt : std::optional<QString>(invoiceWarehouse));
        }
        QCOMPARE(_f.number(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM warehouse_stocks WHERE warehouse_id = ?"), {raised}),
                 raised == QLatin1String("w-main") ? 13.0 : 3.0);
        QCOMPARE(_f.number(QStringLiteral("SELECT SUM(quantity) FROM warehouse_stocks WHERE product_id = 'p-1'")), stock("p-1"));
        QCOMPARE(stock("p-1"), 13.0);
    }

    // A direct invoice in another currency raises cost in the base currency; the row and the
    // payload keep the invoice's own prices and the rate as typed.
    void directInvoiceCostInTheBaseCurrency_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("typedRate"); // 0: none typed
        QTest::addColumn<double>("costAfter");
        QTest::addColumn<QString>("storedRate");
        QTest::addColumn<QString>("currencyWire");
        QTest::newRow("stored rate 3.75") << "cur-usd" << 0.0 << 7.5 << "<null>" << "12";
        QTest::newRow("typed rate 4") << "cur-usd" << 4.0 << 8.0 << "4" << "12";
        QTest::newRow("base currency with a typed rate") << "cur-sar" << 4.0 << 2.0 << "4" << "11";
        QTest::newRow("currency not held") << "cur-gone" << 0.0 << 2.0 << "<null>" << R"("cur-gone")";
        QTest::newRow("no currency") << "" << 0.0 << 2.0 << "<none>" << "";
    }
    void directInvoiceCostInTheBaseCurrency()
    {
        QFETCH(QString, currency);
        QFETCH(double, typedRate);
        QFETCH(double, costAfter);
        QFETCH(QString, storedRate);
        QFETCH(QString, currencyWire);
        _f.exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, server_id, is_base, exchange_rate) VALUES "
                               "('cur-sar', 'SAR', 'SR', '11', 1, 1), ('cur-usd', 'USD', '$', '12', 0, 3.75)"));
        _f.exec(QStringLiteral("UPDATE products SET quantity = 0 WHERE id = 'p-2'"));
        _f.reserveNumbers(QStringLiteral("PI-"));
        const std::optional<double> rate = typedRate > 0 ? std::optional<double>(typedRate) : std::nullopt;
        const QString id = createDirect({directLine("p-2", 10, 2, 3)}, 0,
                                        currency.isEmpty() ? std::nullopt : std::optional<QString>(currency), rate);
        QCOMPARE(stock("p-2"), 10.0);
        QCOMPARE(cost("p-2"), costAfter);
        const QueryRow row = _f.row(QStringLiteral("SELECT * FROM purchase_invoices WHERE id = ?"), {id});
        QCOMPARE(row.read<QString>(u"invoice_number"), QStringLiteral("PI-00001"));
        QCOMPARE(row.read<double>(u"subtotal"), 20.0);
        QCOMPARE(row.read<double>(u"total"), 23.0);
        QCOMPARE(_f.value(QStringLiteral("SELECT unit_price FROM purchase_invoice_items WHERE purchase_invoice_id = ?"), {id}),
                 QStringLiteral("2"));
        QCOMPARE(_f.value(QStringLiteral("SELECT currency_id FROM purchase_invoices WHERE id = ? AND currency_id IS NOT NULL"), {id}),
                 currency.isEmpty() ? QStringLiteral("<none>") : currency);
        if (!currency.isEmpty())
            QCOMPARE(_f.value(QStringLiteral("SELECT exchange_rate FROM purchase_invoices WHERE id = ?"), {id}), storedRate);
        const Json payload = _f.queue().at(0).payload;
        // Each member the create sends is a described field, bar what no column of the invoice keeps.
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("purchase_invoice"), payload, {"local_id", "payment_method"}, "items",
                                             QStringLiteral("purchase_invoice_line"), {"tax_amount", "unit_id", "conversion_factor"}),
                 QStringList());
        QCOMPARE(payload.contains("currency_id") ? toJsonText(payload["currency_id"]) : QString(), currencyWire);
        QCOMPARE(payload.contains("exchange_rate"), typedRate > 0);
        if (typedRate > 0)
            QCOMPARE(payload["exchange_rate"].get<double>(), typedRate);
        QCOMPARE(payload["items"][0]["unit_price"].get<double>(), 2.0);
    }

    // What a direct invoice stores and queues: its discount is what the lines' totals take off,
    // its total subtotal + tax − discount, and the paid amount stays between 0 and that total.
    void directInvoiceRowsAndPayload_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("storedPaid");
        QTest::newRow("paid in part") << 50.0 << 50.0;
        QTest::newRow("paid 1000") << 1000.0 << 110.0;
        QTest::newRow("paid -5") << -5.0 << 0.0;
    }
    void directInvoiceRowsAndPayload()
    {
        QFETCH(double, paid);
        QFETCH(double, storedPaid);
        _f.exec(QStringLiteral("INSERT INTO warehouses (id, name, code, server_id) VALUES ('w-main', 'Main', 'M', '41'), "
                               "('w-back', 'Back', 'B', NULL)"));
        _f.reserveNumbers(QStringLiteral("PI-"));
        PurchaseInvoiceLineItem first = directLine("p-1", 2, 50, 15, 5);
        first.batchNumber = QStringLiteral("B-1");
        first.expiryDate = QDateTime(QDate(2027, 6, 30), QTime(0, 0));
        PurchaseInvoiceLineItem second = directLine("p-1", 1, 0);
        second.variantId = QStringLiteral("v-new");
        second.warehouseId = QStringLiteral("w-back");
        second.batchNumber = QString();
        const QString id = createDirect({first, second}, paid, std::nullopt, std::nullopt, QStringLiteral("w-main"));

        const QueryRow row = _f.row(QStringLiteral("SELECT * FROM purchase_invoices WHERE id = ?"), {id});
        QCOMPARE(row.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(row.read<QString>(u"source_type"), QStringLiteral("direct"));
        QCOMPARE(row.read<QString>(u"return_status"), QStringLiteral("none"));
        QCOMPARE(row.read<QString>(u"supplier_id"), QStringLiteral("sup-1"));
        QCOMPARE(row.read<QString>(u"notes"), QStringLiteral("Note"));
        QCOMPARE(row.read<QString>(u"warehouse_id"), QStringLiteral("w-main"));
        QCOMPARE(row.read<double>(u"subtotal"), 100.0);
        QCOMPARE(row.read<double>(u"tax_amount"), 15.0);
        QCOMPARE(row.read<double>(u"discount"), 5.0);
        QCOMPARE(row.read<double>(u"total"), 110.0);
        QCOMPARE(row.read<double>(u"paid_amount"), storedPaid);
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        QVERIFY(!row.readNullable<QString>(u"server_id"));
        QVERIFY(!row.readNullable<QString>(u"purchase_order_id"));

        const auto lines = _f.rows(QStringLiteral("SELECT * FROM purchase_invoice_items WHERE purchase_invoice_id = ? ORDER BY rowid"), {id});
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].read<double>(u"total"), 110.0);
        QCOMPARE(lines[0].read<double>(u"discount"), 5.0);
        QCOMPARE(lines[0].read<double>(u"tax_rate"), 15.0);
        QCOMPARE(lines[0].read<QString>(u"warehouse_id"), QStringLiteral("w-main"));
        QCOMPARE(lines[0].read<QString>(u"batch_number"), QStringLiteral("B-1"));
        QCOMPARE(lines[0].read<QString>(u"expiry_date"), QStringLiteral("2027-06-30"));
        QVERIFY(!lines[0].readNullable<QString>(u"manufacture_date"));
        QCOMPARE(lines[1].read<QString>(u"warehouse_id"), QStringLiteral("w-back"));
        QVERIFY(!lines[1].readNullable<QString>(u"batch_number"));
        QCOMPARE(lines[1].read<QString>(u"variant_id"), QStringLiteral("v-new"));
        // The variant line raises the variant, at no cost, and with it its product; the product
        // line the product.
        QCOMPARE(stock("p-1"), 13.0);
        QCOMPARE(cost("p-1"), (10 * 4.0 + 100) / 12);
        QCOMPARE(_f.number(QStringLiteral("SELECT quantity FROM product_variants WHERE id = 'v-new'")), 1.0);

        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/purchase/invoice/store"));
        QCOMPARE(queued[0].entityType, QStringLiteral("purchase_invoice"));
        QCOMPARE(queued[0].entityId, id);
        QCOMPARE(queued[0].priority, qint64(1));
        QString expected = QStringLiteral(R"({"local_id":")") + id
                           + QStringLiteral(R"(","supplier_id":7,"items":[{"product_id":101,"warehouse_id":41,"quantity":2.0,)"
                                            R"("unit_price":50.0,"tax_rate":15.0,"tax_amount":15.0,"discount":5.0,"line_total":110.0,)"
                                            R"("batch_number":"B-1","expiry_date":"2027-06-30"},{"product_id":101,"variant_id":"v-new",)"
                                            R"("warehouse_id":"w-back","quantity":1.0,"unit_price":0.0,"tax_rate":0.0,"tax_amount":0.0,)"
                                            R"("discount":0.0,"line_total":0.0}],"invoice_date":")")
                           + row.read<QDateTime>(u"invoice_date").toLocalTime().date().toString(Qt::ISODate)
                           + QStringLiteral(R"(","subtotal":100.0,"tax_amount":15.0,"discount":5.0,"total":110.0,)"
                                            R"("status":"approved","notes":"Note","warehouse_id":41,)");
        if (storedPaid > 0)
            expected += QStringLiteral(R"("paid_amount":)") + toJsonText(Json(storedPaid)) + QLatin1Char(',');
        expected += QStringLiteral(R"("payment_method":"bank"})");
        QCOMPARE(toJsonText(queued[0].payload), expected);
    }

    void directInvoiceRefusalsWriteNothing_data()
    {
        QTest::addColumn<InvoiceLines>("lines");
        QTest::addColumn<QString>("missingAccount");
        QTest::addColumn<QString>("error");
        QTest::newRow("no lines") << InvoiceLines{} << "" << "Invoice must have at least one item";
        QTest::newRow("quantity 0 on the third line")
            << InvoiceLines{directLine("p-1", 1, 1), directLine("p-2", 2, 2), directLine("p-1", 0, 3)} << "" << "Quantity must be > 0";
        QTest::newRow("negative price") << InvoiceLines{directLine("p-1", 1, -2)} << "" << "Unit price cannot be negative";
        QTest::newRow("no inventory account") << InvoiceLines{directLine("p-1", 1, 1)} << "inventory"
                                              << "Default inventory account not found. Configure account defaults first.";
        QTest::newRow("no payables account") << InvoiceLines{directLine("p-1", 1, 1)} << "accounts_payable"
                                             << "Default accounts payable account not found. Configure account defaults first.";
    }
    void directInvoiceRefusalsWriteNothing()
    {
        QFETCH(InvoiceLines, lines);
        QFETCH(QString, missingAccount);
        QFETCH(QString, error);
        _f.reserveNumbers(QStringLiteral("PI-"));
        if (!missingAccount.isEmpty())
            _f.exec(QStringLiteral("UPDATE accounts SET default_for = NULL WHERE default_for = ?"), {missingAccount});
        const auto o = outcome(invoices()->createDirectInvoice(std::nullopt, std::nullopt, std::nullopt, lines, std::nullopt, 0,
                                                               QStringLiteral("cash"), QStringLiteral("sup-1")));
        QCOMPARE(o.message, QStringLiteral("PurchaseInvoiceException: ") + error);
        QCOMPARE(stock("p-1"), 10.0);
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM purchase_invoices")), QStringLiteral("0"));
        QVERIFY(_f.queue().empty());
        QVERIFY(_f.sent(QStringLiteral("/number-pool/reserve")).isEmpty());
    }

    // Long invoices are read and written a few hundred rows at a time: every line must still land,
    // and a product met again further down moves on from its first line's stock and cost.
    void longDirectInvoiceKeepsEveryLine()
    {
        constexpr int kProducts = 170;
        for (int n = 0; n < kProducts; ++n)
            _f.exec(QStringLiteral("INSERT INTO products (id, name, server_id, selling_price, purchase_price, quantity) "
                                   "VALUES (?, 'Bulk', ?, 9, 4, 10)"),
                    {QString(QStringLiteral("b-") + QString::number(n)), QString::number(1000 + n)});
        InvoiceLines lines;
        for (int pass = 0; pass < 2; ++pass) {
            for (int n = 0; n < kProducts; ++n)
                lines.push_back(directLine(QStringLiteral("b-") + QString::number(n), 10, pass == 0 ? 6 : 9));
        }
        _f.reserveNumbers(QStringLiteral("PI-"));
        const QString id = createDirect(lines, 0, std::nullopt, std::nullopt, QStringLiteral("wh-1"));
        // 10 at 4, 10 at 6 → 20 at 5; 10 more at 9 → 30 at 19/3.
        for (const QString &product : {QStringLiteral("b-0"), QStringLiteral("b-149"), QStringLiteral("b-150"), QStringLiteral("b-169")}) {
            QCOMPARE(stock(product), 30.0);
            QVERIFY(qFuzzyCompare(cost(product), 19.0 / 3));
        }
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM purchase_invoice_items WHERE purchase_invoice_id = ? "
                                         "AND warehouse_id = 'wh-1'"),
                          {id}),
                 QString::number(2 * kProducts));
        const Json items = _f.queue().at(0).payload["items"];
        QCOMPARE(items.size(), size_t(2 * kProducts));
        QCOMPARE(toJsonText(items[2 * kProducts - 1]["product_id"]), QStringLiteral("1169"));
    }

    // No number can be had: the invoice is not made at all, and stock stays as it was.
    void directInvoiceWithoutANumber()
    {
        _f.monitor->setOnline(false);
        const auto o = outcome(invoices()->createDirectInvoice(std::nullopt, std::nullopt, std::nullopt, {directLine("p-1", 5, 2)},
                                                               std::nullopt, 10, QStringLiteral("cash"), QStringLiteral("sup-1")));
        QVERIFY(o.failed());
        bool empty = false;
        try {
            std::rethrow_exception(o.error);
        } catch (const NumberPoolEmptyException &e) {
            empty = e.entity() == QStringLiteral("purchase_invoice");
        } catch (...) {
        }
        QVERIFY2(empty, qPrintable(o.message));
        QCOMPARE(stock("p-1"), 10.0);
        QCOMPARE(cost("p-1"), 4.0);
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM purchase_invoices")), QStringLiteral("0"));
        QVERIFY(_f.queue().empty());
    }

    // Pushed, both kinds reach the server once and take the server's id and number.
    void invoicesReachTheServerOnPush()
    {
        _f.reserveNumbers(QStringLiteral("PI-"));
        const QString direct = createDirect({directLine("p-1", 2, 50, 15, 5)}, 20);
        _f.tenant->store("purchase_orders").create(Json{{"status", "approved"}}); // 1000
        addOrder(QStringLiteral("approved"), {OrderLine{"p-2", {}, 3, 2, 0, 3}}, QStringLiteral("1000"));
        const QString fromOrder = result(invoices()->createFromPurchaseOrder(QStringLiteral("po-1"), 4));
        _f.push();

        QCOMPARE(_f.tenant->store("invoices").size(), qsizetype(2));
        QCOMPARE(jsonString(_f.tenant->store("purchase_orders").find(1000).value()["status"]), QStringLiteral("received"));
        const QStringList differences =
            result(_f.tenant->compareWithLocal(_f.db(), QStringLiteral("invoices"), QStringLiteral("purchase_invoices"),
                                               {{QStringLiteral("invoice_number"), QStringLiteral("invoice_number")},
                                                {QStringLiteral("paid_amount"), QStringLiteral("paid_amount")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
        for (const QString &id : {direct, fromOrder})
            QCOMPARE(_f.value(QStringLiteral("SELECT synced FROM purchase_invoices WHERE id = ?"), {id}), QStringLiteral("1"));
        for (const PurchaseQueued &e : _f.queue())
            QCOMPARE(e.status, QStringLiteral("completed"));
    }
};

VELMORA_TEST_GUILESS_MAIN(PurchaseInvoiceServiceTest)
#include "tst_purchase_invoice_service.moc"
