// The order card offscreen on the session's database: the figures it reads from the order's lines,
// the payment row (also in a currency of three places), the badges, and the compact form below
// 240 pixels.
#include "core/db/app_database.h"
#include "core/utils/formatters.h"
#include "features/currency/data/currency_repository.h"
#include "features/orders/data/order_detail.h"
#include "features/pos/data/receipt_builder.h"
#include "features/orders/ui/widgets/order_card.h"
#include "features/orders/ui/widgets/order_sync_actions_sheet.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QFont>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

using namespace velmora;
using test::SessionFixture;

namespace {

// One order line as the profit reads it: quantity × (price - cost), less the discount, which
// counts once for the whole line and not for each unit.
struct Line {
    double quantity, price, cost, discount;
    QString product;
};

// A completed, synced sale with nothing returned. The tests change one or two fields of it, so a
// difference on the card comes from those fields. The time is fixed, so the card does not vary
// with the day.
Order sale(double total, double paid)
{
    Order o;
    o.id = QStringLiteral("5a1e0000-0000-4000-8000-0000000512aa");
    o.serverId = QStringLiteral("512");
    o.orderAmount = total;
    o.paidAmount = paid;
    o.orderStatus = QStringLiteral("completed");
    o.returnStatus = QStringLiteral("none");
    o.paymentMethod = QStringLiteral("cash");
    o.source = QStringLiteral("pos");
    o.synced = true;
    o.createdAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30));
    return o;
}

} // namespace

// Needed for the types to serve as test columns, also inside a QList. The macro has to stand
// outside any namespace, so it follows the closing of the unnamed one.
Q_DECLARE_METATYPE(Order)
Q_DECLARE_METATYPE(Line)

class OrderCardTest : public QObject {
    Q_OBJECT

    static void addLines(SessionFixture &f, const Order &order, const QList<Line> &lines)
    {
        // No row is added to orders: the card is given its Order by the test and takes just the
        // lines from the database, matched by order_id.
        auto db = f.scope().read(appDatabaseProvider);
        // The running number is added to the order's id, so each line of an order has an id of its
        // own.
        int n = 0;
        for (const Line &l : lines)
            QCoro::waitFor(db->customStatement(
                QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, purchase_price, "
                               "discount) VALUES (?, ?, 'p-1', ?, ?, ?, ?, ?)"),
                {QString(order.id + QString::number(n++)), order.id, l.product, l.quantity, l.price, l.cost, l.discount}));
    }
    // A card shown at a width inside the session's window.
    static OrderCard *show(SessionFixture &f, const Order &order, int width)
    {
        // The window is the parent and so deletes the card; tests keep the plain pointer while the
        // fixture lives.
        auto *card = new OrderCard(order, nullptr, f.window());
        // The width decides between the standard and the compact form, so it is set before the
        // card is shown.
        card->resize(width, card->sizeHint().height());
        card->show();
        test::settle(2);
        return card;
    }

private Q_SLOTS:
    // Three reads of the lines; nothing shows for a figure that is absent.
    void figures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<double>("profit");
        QTest::addColumn<QString>("countLabel"); // empty: none shown
        QTest::addColumn<QString>("firstProduct");
        // The tea gives 3 × (10 - 6) - 3 = 9 and the mug 1 × (5 - 5) = 0. The count adds up
        // quantities, 3 + 1, not lines.
        QTest::newRow("profit after cost and discount")
            << "en" << QList<Line>{{3, 10, 6, 3, QStringLiteral("Green tea")}, {1, 5, 5, 0, QStringLiteral("Mug")}} << 9.0
            << "4 items" << "Green tea";
        // The profit keeps the fraction, 2.5 × (4 - 2) = 5, while the count is cut to 2.
        QTest::newRow("a fractional count is cut") << "en" << QList<Line>{{2.5, 4, 2, 0, QStringLiteral("Rice")}} << 5.0
                                                   << "2 items" << "Rice";
        QTest::newRow("Arabic count") << "ar" << QList<Line>{{3, 2, 1, 0, QStringLiteral("شاي")}} << 3.0 << "3 منتجات"
                                      << "شاي";
        // An order without lines still gets its three figures read; they are zero or blank, and
        // the card leaves them out.
        QTest::newRow("no lines") << "en" << QList<Line>{} << 0.0 << "" << "";
    }
    void figures()
    {
        QFETCH(QString, language);
        QFETCH(QList<Line>, lines);
        QFETCH(double, profit);
        QFETCH(QString, countLabel);
        QFETCH(QString, firstProduct);
        SessionFixture f({.language = language});
        const Order order = sale(100, 100);
        addLines(f, order, lines);
        OrderCard *card = show(f, order, 480);
        // The figures are optionals that are filled when their reads come back, so a profit of
        // zero can be told from one not read yet. All three are awaited before the texts are
        // looked at.
        QTRY_VERIFY(card->profit() && card->itemCount() && card->firstProduct());
        test::settle(2);
        QCOMPARE(*card->profit(), Money::fromDouble(profit));
        const QStringList texts = card->texts();
        // A profit of zero must not appear as an amount. The order's total of 100 differs from the
        // profits in the table, so it cannot be taken for one.
        QCOMPARE(texts.contains(Formatters::amount(profit)), profit != 0);
        bool countShown = false;
        // The label is trimmed before comparing, and a row that expects no count never matches,
        // even if a blank text is on the card.
        for (const QString &t : texts)
            countShown = countShown || (!countLabel.isEmpty() && t.trimmed() == countLabel);
        QCOMPARE(countShown, !countLabel.isEmpty());
        QCOMPARE(texts.contains(firstProduct), !firstProduct.isEmpty());
    }

    // What is still owed, with the remainder raised to 0 and a cent's tolerance.
    void paymentRow_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("paid in full") << 100.0 << 100.0 << QStringList{"Fully paid"};
        // 0.005 is owed, which is under a cent, so the sale counts as paid.
        QTest::newRow("short by less than a cent") << 100.0 << 99.995 << QStringList{"Fully paid"};
        // -50 less 0 would be a negative remainder; raised to 0, it leaves nothing owed.
        QTest::newRow("a refund with nothing paid") << -50.0 << 0.0 << QStringList{"Fully paid"};
        // The expected words are built with the same formatter the card's figures are compared
        // through, so they follow the number of decimals in force.
        QTest::newRow("part paid") << 100.0 << 40.0
                                   << QStringList{"Paid " + Formatters::amount(40) + " of " + Formatters::amount(100),
                                                  "Remaining " + Formatters::amount(60)};
        QTest::newRow("nothing paid") << 100.0 << 0.0 << QStringList{"Unpaid · remaining " + Formatters::amount(100)};
    }
    void paymentRow()
    {
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QStringList, shown);
        SessionFixture f({});
        OrderCard *card = show(f, sale(total, paid), 480);
        const QStringList texts = card->texts();
        for (const QString &s : shown)
            QVERIFY2(texts.contains(s), qPrintable(texts.join(" | ")));
        // Finding the expected words is not enough: the two end states must also be absent where
        // they do not belong, so a part paid sale shows neither.
        const QStringList all{"Fully paid", "Unpaid · remaining " + Formatters::amount(100)};
        for (const QString &s : all)
            QCOMPARE(texts.contains(s), shown.contains(s));
    }

    // One number per sale: the one its receipt printed, on the card, the detail and a reprint, so
    // a customer's receipt finds its order in the list.
    void theCardCarriesTheReceiptsNumber_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("number");
        // The number is the first eight characters of the id in capitals.
        QTest::newRow("a sale's id") << "e1a079e4-5f6a-4b7c-8d9e-0f1a1904b269" << "E1A079E4";
        // A shorter id is used whole, without padding.
        QTest::newRow("an id under eight characters") << "ab12c" << "AB12C";
    }
    void theCardCarriesTheReceiptsNumber()
    {
        QFETCH(QString, id);
        QFETCH(QString, number);
        // Only the id is filled in, as the number depends on nothing else.
        Order order;
        order.id = id;
        QCOMPARE(ReceiptBuilder::receiptNumberOf(id), number);
        // The card alone puts a # in front; the other three give the bare number.
        QCOMPARE(orderCardNumber(order), QLatin1Char('#') + number);
        QCOMPARE(orderShortReference(order), number);
        QCOMPARE(orderReferenceOf(id), number);
    }

    // In a currency of three places a few fils still owed are owed: the words follow the figures.
    void owedInAThreePlaceCurrency_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QStringList>("shown");
        // 0.005 would pass as paid with two places, as in the table above; with three it is five
        // whole units of the smallest coin.
        QTest::newRow("five fils short") << 1.0 << 0.995 << QStringList{"Paid 0.995 of 1.000", "Remaining 0.005"};
        QTest::newRow("eight fils, nothing paid") << 0.008 << 0.0 << QStringList{"Unpaid · remaining 0.008"};
        // As doubles 0.1 + 0.2 comes out slightly above 0.3. That trace must not be shown as a
        // debt.
        QTest::newRow("paid to the fils") << 0.1 + 0.2 << 0.3 << QStringList{"Fully paid"};
    }
    void owedInAThreePlaceCurrency()
    {
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QStringList, shown);
        SessionFixture f({});
        QCoro::waitFor(f.scope().read(appDatabaseProvider)->customStatement(
            QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, decimal_places) "
                           "VALUES ('base', 'KWD', 'KD', 1, 1, 3)")));
        // Makes the repository read the new base currency, which also sets the number of decimals
        // used by Formatters.
        QCoro::waitFor(f.scope().notifier(currencyRepositoryProvider)->_loadFromDb());
        // The decimals are held statically in Formatters and not in the fixture. The guard puts
        // them back even when a check returns early, so the tests that follow do not print three
        // places.
        const auto restore = qScopeGuard([] { Formatters::setAmountDecimals(Money::kDefaultScale); });
        QCOMPARE(Formatters::amountDecimals(), 3);
        const QStringList texts = show(f, sale(total, paid), 480)->texts();
        for (const QString &s : shown)
            QVERIFY2(texts.contains(s), qPrintable(texts.join(" | ")));
        QCOMPARE(texts.contains(QStringLiteral("Fully paid")), shown == QStringList{"Fully paid"});
    }

    // The return badge reads as the detail and the filter word it.
    void returnBadgeInArabic_data()
    {
        QTest::addColumn<QString>("returnStatus");
        QTest::addColumn<QString>("word");
        QTest::newRow("all of it") << "full" << "مرتجع كامل";
        QTest::newRow("a part") << "partial" << "مرتجع جزئي";
    }
    void returnBadgeInArabic()
    {
        QFETCH(QString, returnStatus);
        QFETCH(QString, word);
        SessionFixture f({.language = QStringLiteral("ar")});
        Order order = sale(10, 10);
        order.returnStatus = returnStatus;
        // Found by object name and type; the result is null when the card has no return badge,
        // hence the check before its text is read.
        auto *badge = show(f, order, 480)->findChild<_OrderPill *>(QStringLiteral("returnBadge"));
        QVERIFY(badge);
        QCOMPARE(badge->text(), word);
    }

    void badges_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<bool>("struck");
        QTest::addColumn<bool>("syncAction");
        Order web = sale(10, 10);
        // The source is matched whatever its letter case. "App" can be listed as absent, since
        // whole texts are compared and "App · Web" is a different one.
        web.source = QStringLiteral("POS_WEB");
        QTest::newRow("source in capitals") << web << QStringList{"App · Web", "Synced"} << QStringList{"App"} << false << false;
        Order full = sale(10, 10);
        // Of the rows here, a full return is the one that strikes the number through.
        full.returnStatus = QStringLiteral("full");
        QTest::newRow("fully returned") << full << QStringList{"Fully returned"} << QStringList{"Partially returned"} << true << false;
        Order partial = sale(10, 10);
        partial.returnStatus = QStringLiteral("partial");
        QTest::newRow("partly returned") << partial << QStringList{"Partially returned"} << QStringList{"Fully returned"} << false << false;
        Order odd = sale(10, 10);
        // A return status the card does not know gives no badge, rather than the nearest wording.
        odd.returnStatus = QStringLiteral("later");
        QTest::newRow("another return status") << odd << QStringList{} << QStringList{"Fully returned", "Partially returned"} << false << false;
        Order unsent = sale(10, 10);
        // An order that was never sent has neither the synced flag nor a server id, and it is the
        // one offered the button.
        unsent.synced = false;
        unsent.serverId.reset();
        QTest::newRow("not on the server") << unsent << QStringList{"Pending"} << QStringList{"Synced"} << false << true;
        // The button that sends it again is read like any other word on the card.
        QTest::newRow("its retry button") << unsent << QStringList{"إعادة المزامنة"} << QStringList{} << false << true;
    }
    void badges()
    {
        QFETCH(Order, order);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        QFETCH(bool, struck);
        QFETCH(bool, syncAction);
        SessionFixture f({});
        OrderCard *card = show(f, order, 480);
        const QStringList texts = card->texts();
        for (const QString &s : shown)
            QVERIFY2(texts.contains(s), qPrintable(texts.join(" | ")));
        for (const QString &s : absent)
            QVERIFY2(!texts.contains(s), qPrintable(s));
        auto *number = card->findChild<QLabel *>(QStringLiteral("orderNumber"));
        QVERIFY(number);
        // The sale has the server id 512, yet the card shows the number taken from its own id.
        QCOMPARE(number->text(), QStringLiteral("#5A1E0000"));
        QCOMPARE(number->font().strikeOut(), struck);
        // The button is not created for a synced order, so its mere presence is compared.
        QCOMPARE(card->findChild<OrderSyncActionsButton *>() != nullptr, syncAction);
    }

    // 240 pixels keep the standard form; below, the total, the number and the status alone, and
    // no reads of the lines.
    void compactBelow240()
    {
        SessionFixture f({});
        Order order = sale(80, 80);
        // A full return, so the compact form can be checked for striking the total and for leaving
        // out the return badge.
        order.returnStatus = QStringLiteral("full");
        addLines(f, order, {{1, 80, 20, 0, QStringLiteral("Mug")}});
        OrderCard *wide = show(f, order, 240);
        QVERIFY(!wide->isCompact());
        QTRY_VERIFY(wide->profit().has_value());
        // One pixel under the limit.
        OrderCard *narrow = show(f, order, 239);
        QVERIFY(narrow->isCompact());
        // The whole list is compared, in order, so any further text on the compact card fails the
        // test.
        QCOMPARE(narrow->texts(), (QStringList{"Synced", Formatters::amount(80), "#5A1E0000", "Completed"}));
        auto *total = narrow->findChild<QLabel *>(QStringLiteral("orderTotal"));
        QVERIFY(total && total->font().strikeOut());
        // Gives a read that was started by mistake the time to finish before the figures are
        // checked to be absent.
        test::settle(3);
        QVERIFY(!narrow->profit() && !narrow->itemCount() && !narrow->firstProduct());
        // Widening past the limit has to start the reads that the compact form skipped.
        narrow->resize(300, narrow->height());
        QVERIFY(!narrow->isCompact());
        // 1 × (80 - 20) = 60.00, which is 6000 in minor units of two places.
        QTRY_COMPARE(narrow->profit(), std::optional<Money>(Money::fromMinor(6000)));
    }
};

VELMORA_TEST_MAIN(OrderCardTest)
#include "tst_order_card.moc"
