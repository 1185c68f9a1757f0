// The providers of a contact's account: the local statement first, the server's only without
// local lines; the balance from the server while online; every server call given 4 seconds on the
// scope's clock, a late answer dropped; the shared date range; the balance's age; the product
// narrowing of the orders and purchases tabs; the contact list's search.
#include "../contact_fixture.h"
#include "core/platform/debug_log.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "features/contacts/providers/contact_providers.h"
#include "features/contacts/providers/contact_statement_providers.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The device's id and the server's id of the contact differ: reads go by "c-1", requests by 1000.
// addServerContact ties the two together.
const QString kContact = QStringLiteral("c-1");
const QString kStatementPath = QStringLiteral("/api/v1/contacts/1000/statement");

// Keeps the event loop running while it waits, since answers arrive through it; a blocking wait
// would stall them. Gives nullopt if the future has not finished within QTest's default wait, so
// callers check before they dereference. That wait is in real time, apart from the scope's clock,
// which the tests move by hand. The future is copied at the call, so a later one assigned by a
// listener is not seen.
template <typename T> std::optional<T> settled(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }))
        return std::nullopt;
    return future.result();
}

// Tells the two sources apart by voucherId: an entry from the device's vouchers has one, an entry
// from the server's statement does not. The order of the entries is kept, so comparisons also
// check the sorting.
QStringList numbers(const std::vector<StatementEntry> &entries)
{
    QStringList out;
    for (const StatementEntry &e : entries)
        out << e.voucherNumber + (e.voucherId ? QStringLiteral(" local") : QStringLiteral(" server"));
    return out;
}

// Writes balance/debit/credit, as in "500/600/100". QString::number keeps six significant digits
// of a double by default: 3998.02 just fits, while a figure such as 13998.02 would lose its
// decimals in the comparison.
QString summaryText(const ContactBalanceSummary &s)
{
    return QString::number(s.balance) + QLatin1Char('/') + QString::number(s.totalDebit) + QLatin1Char('/') + QString::number(s.totalCredit);
}

// The figures differ from any local ones used here, so a result shows its source. The closing
// balance of 500 (600 owed less 100 paid) also differs from the 600 on the only entry, so a
// balance taken from the last line would be noticed.
const Json kServerStatement{{"entries", Json::array({Json{{"date", "2024-03-02T08:00:00Z"},
                                                          {"voucher_number", "INV-9"},
                                                          {"effect", "invoice"},
                                                          {"effect_amount", 600},
                                                          {"balance", 600}}})},
                            {"closing_balance", 500},
                            {"total_owed", 600},
                            {"total_paid", 100}};

} // namespace

// Each test opens the fixture anew and closes it afterwards, so rows, request counts and clock do
// not carry over. Most tests write rows first, then read or listen to a provider through the
// scope, and tell from the figures or the request count whether device or server answered.
class ContactStatementProvidersTest : public QObject {
    Q_OBJECT

    ContactFixture _f;

    // The contact the server holds as 1000, with the server's statement set.
    void addServerContact()
    {
        // This has to be the first contact in the tenant's store, because the lines below and
        // kStatementPath count on it getting the id 1000.
        _f.tenant->store(QStringLiteral("contacts")).create(Json{{"name_en", "Ali"}});
        _f.addContact(kContact, QStringLiteral("Ali"), QStringLiteral("1000"));
        _f.endpoints->setStatement(1000, kServerStatement);
        // The chart goes in before any voucher, since the voucher lines name its accounts "ar" and
        // "sales".
        _f.addChart();
    }
    // Adds a balanced invoice in March: the amount is a debit on "ar" and a credit on "sales". The
    // contact's figures count the "ar" side, so 100 gives "100/100/0". The id returns in capitals
    // as the voucher number, "inv-1" as "INV-1". The chart must exist already.
    void addLocalInvoice(const char *id, int day, double amount)
    {
        FixtureVoucher v;
        v.id = QString::fromLatin1(id);
        v.contactId = kContact;
        v.date = ContactFixture::on(3, day);
        v.lines = {{QStringLiteral("ar"), amount, 0}, {QStringLiteral("sales"), 0, amount}};
        _f.addVoucher(v);
    }
    // Counts requests for contact 1000 only. A test whose contact has no server id has to count by
    // the path pattern instead.
    qsizetype statementRequests() const { return _f.tenant->requestsTo(kStatementPath).size(); }

private Q_SLOTS:
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    void localLinesAreShownWithoutAskingTheServer()
    {
        // The server has a statement ready as well, so zero requests shows that the local line was
        // enough and not that there was nothing to fetch.
        addServerContact();
        addLocalInvoice("inv-1", 1, 100);
        const auto entries = settled(_f.scope->read(contactStatementProvider(kContact)));
        QVERIFY(entries);
        QCOMPARE(numbers(*entries), (QStringList{"INV-1 local"}));
        QCOMPARE(statementRequests(), 0);
    }

    void withoutLocalLinesTheServersComeWhenInTime()
    {
        // No voucher is added, so the local statement is empty and the provider goes on to the
        // server.
        addServerContact();
        const auto entries = settled(_f.scope->read(contactStatementProvider(kContact)));
        QVERIFY(entries);
        QCOMPARE(numbers(*entries), (QStringList{"INV-9 server"}));
        QCOMPARE(_f.clock->pendingCount(), 0); // the time limit went with the answer
    }

    void offlineTheServerIsNotAsked()
    {
        addServerContact();
        // The connection is cut before the first read, because the providers decide at that moment
        // whether to ask. The server's statement is set, so empty entries and "0/0/0" can only be
        // the device's own figures.
        _f.monitor->setOnline(false);
        const auto entries = settled(_f.scope->read(contactStatementProvider(kContact)));
        QVERIFY(entries);
        QVERIFY(entries->empty());
        const auto balance = settled(_f.scope->read(contactBalanceProvider(kContact)));
        QVERIFY(balance);
        QCOMPARE(summaryText(*balance), QStringLiteral("0/0/0"));
        QCOMPARE(statementRequests(), 0);
    }

    // Four seconds without an answer give the local figures; the answer that comes later changes
    // nothing.
    void noAnswerWithinFourSecondsGivesTheLocalFigures()
    {
        addServerContact();
        // Replies are held before the first read, otherwise the answer could arrive before the
        // clock is moved. The capture on the next line has to be in place before the late answers
        // are released, since their log lines are checked at the end.
        _f.tenant->holdReplies(kStatementPath);
        DebugLogCapture log;
        QFuture<std::vector<StatementEntry>> statement = _f.scope->read(contactStatementProvider(kContact));
        // Waiting for the first request before the balance is read makes the second one surely the
        // balance's. Both must be out before the clock moves, so that both time limits are already
        // running and end at the same advance.
        QVERIFY(_f.tenant->waitForRequests(kStatementPath, 1));
        QFuture<ContactBalanceSummary> balance = _f.scope->read(contactBalanceProvider(kContact));
        QVERIFY(_f.tenant->waitForRequests(kStatementPath, 2));

        // Stops at 3999 ms of the 4000. The short real wait then lets the event loop deliver
        // anything that finished too early, so the two checks below mean something.
        _f.clock->advance(kServerAnswerLimit - std::chrono::milliseconds(1));
        QTest::qWait(50);
        QVERIFY(!statement.isFinished());
        QVERIFY(!balance.isFinished());
        // The last millisecond reaches the limit exactly, and both futures finish with local
        // figures while the replies are still held.
        _f.clock->advance(std::chrono::milliseconds(1));
        const auto entries = settled(statement);
        QVERIFY(entries);
        QVERIFY(entries->empty());
        const auto summary = settled(balance);
        QVERIFY(summary);
        QCOMPARE(summaryText(*summary), QStringLiteral("0/0/0"));

        // Two replies were still held, one for each provider. The log lines show that both answers
        // really came in and were dropped; without waiting for them, the final checks could run
        // before the answers had a chance to change anything.
        QCOMPARE(_f.tenant->releaseAll(), 2);
        QTRY_VERIFY(log.contains(QStringLiteral("ContactRepo: server statement answered after the limit; dropped")));
        QTRY_VERIFY(log.contains(QStringLiteral("ContactRepo: server balance answered after the limit; dropped")));
        QVERIFY(statement.result().empty());
        QCOMPARE(summaryText(balance.result()), QStringLiteral("0/0/0"));
    }

    // A contact the server does not know is refused there; the screen sees the local figures.
    void aRefusalGivesTheLocalFigures()
    {
        _f.addChart();
        // The contact gets no server id and none is created at the tenant, so the request is
        // refused. addServerContact is not used here, which is why the chart is added separately.
        _f.addContact(kContact, QStringLiteral("Ali"));
        const auto entries = settled(_f.scope->read(contactStatementProvider(kContact)));
        QVERIFY(entries);
        QVERIFY(entries->empty());
        // The invoice is added only after the statement was read, because a local line would have
        // kept the statement from asking the server at all. The balance asks in spite of local
        // lines, and after the refusal it falls back to this 100.
        addLocalInvoice("inv-1", 1, 100);
        const auto balance = settled(_f.scope->read(contactBalanceProvider(kContact)));
        QVERIFY(balance);
        QCOMPARE(summaryText(*balance), QStringLiteral("100/100/0"));
        // One request came from the statement and one from the balance. The pattern is used
        // because the id in the path is not 1000 here.
        QCOMPARE(_f.tenant->requestsMatching(QStringLiteral("/api/v1/contacts/{id}/statement")).size(), 2);
    }

    void balanceFollowsConnectivity()
    {
        // The server says 500 and the device 100, so each switch of the connection shows in the
        // figures.
        addServerContact();
        addLocalInvoice("inv-1", 1, 100);
        QFuture<ContactBalanceSummary> latest;
        // The final argument delivers the current value at once, so "latest" holds a real future
        // before settled reads it. The returned subscription has to stay in scope, or the later
        // changes would not arrive.
        auto watching = _f.scope->listen(
            contactBalanceProvider(kContact), [&](const auto &, const QFuture<ContactBalanceSummary> &next) { latest = next; }, true);
        auto summary = settled(latest);
        QVERIFY(summary);
        QCOMPARE(summaryText(*summary), QStringLiteral("500/600/100"));
        // The local card figure stays the device's own.
        const auto local = settled(_f.scope->read(contactLocalBalanceProvider(kContact)));
        QVERIFY(local);
        QCOMPARE(summaryText(*local), QStringLiteral("100/100/0"));

        // settled copies "latest" right after the switch, so the test counts on the listener
        // having received the new future by the time setOnline returns. A later delivery would let
        // the old, finished figure through.
        _f.monitor->setOnline(false);
        summary = settled(latest);
        QVERIFY(summary);
        QCOMPARE(summaryText(*summary), QStringLiteral("100/100/0"));
        _f.monitor->setOnline(true);
        summary = settled(latest);
        QVERIFY(summary);
        QCOMPARE(summaryText(*summary), QStringLiteral("500/600/100"));
    }

    // A voucher of the contact written after the figures were read (here, or by a pull) is in
    // both balances and the statement once the writes have settled, with no reopening.
    void figuresFollowAWriteOfTheContactsVouchers()
    {
        addServerContact();
        // Offline, the box works from the device's vouchers like the card does, so one write must
        // move both to the same figure.
        _f.monitor->setOnline(false);
        addLocalInvoice("inv-1", 1, 100);
        QFuture<ContactBalanceSummary> card;
        QFuture<ContactBalanceSummary> box;
        QFuture<std::vector<StatementEntry>> statement;
        auto watchingCard = _f.scope->listen(
            contactLocalBalanceProvider(kContact), [&](const auto &, const QFuture<ContactBalanceSummary> &next) { card = next; }, true);
        auto watchingBox = _f.scope->listen(
            contactBalanceProvider(kContact), [&](const auto &, const QFuture<ContactBalanceSummary> &next) { box = next; }, true);
        auto watchingStatement = _f.scope->listen(
            contactStatementProvider(kContact), [&](const auto &, const QFuture<std::vector<StatementEntry>> &next) { statement = next; },
            true);
        // A timeout turns into an empty summary here, which fails the comparison instead of
        // dereferencing nothing.
        QCOMPARE(summaryText(settled(card).value_or(ContactBalanceSummary{})), QStringLiteral("100/100/0"));

        addLocalInvoice("inv-2", 2, 3898.02);
        // Writes are gathered until the tables have been quiet for kQuiet on the scope's clock.
        // Without this step the providers would not be recomputed and the old figures would be
        // compared.
        _f.clock->advance(TablesRevision::kQuiet);
        // 100 from the first invoice and 3898.02 from the second make 3998.02, all of it debit.
        QCOMPARE(summaryText(settled(card).value_or(ContactBalanceSummary{})), QStringLiteral("3998.02/3998.02/0"));
        QCOMPARE(summaryText(settled(box).value_or(ContactBalanceSummary{})), QStringLiteral("3998.02/3998.02/0"));
        QCOMPARE(numbers(settled(statement).value_or(std::vector<StatementEntry>{})), (QStringList{"INV-1 local", "INV-2 local"}));
    }

    // Online, while a receipt of the contact still waits to be sent, the box keeps the device's
    // figure (the server's closing balance does not hold it yet) and says how much waits.
    void unsentWorkKeepsTheLocalBalance()
    {
        addServerContact();
        addLocalInvoice("inv-1", 1, 100);
        // The queue row names the voucher and not the contact, so the count has to reach the
        // contact through its vouchers. No status is given: the table's default must count as
        // waiting.
        _f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                               "VALUES ('voucher', 'inv-1', 'create', '{}', '/vouchers', 'POST')"));
        const auto summary = settled(_f.scope->read(contactBalanceProvider(kContact)));
        QVERIFY(summary);
        QCOMPARE(summaryText(*summary), QStringLiteral("100/100/0"));
        QCOMPARE(summary->unsentEntries, 1);
        // With unsent work the server is not even asked, so its 500 cannot replace the local
        // figure.
        QCOMPARE(statementRequests(), 0);

        // A completed row no longer counts as waiting. The clock must pass the quiet time again
        // before the change of the queue is noticed; then the balance comes from the server, and
        // the unsent count returns to 0.
        _f.exec(QStringLiteral("UPDATE sync_queue SET status = 'completed'"));
        _f.clock->advance(TablesRevision::kQuiet);
        const auto sent = settled(_f.scope->read(contactBalanceProvider(kContact)));
        QVERIFY(sent);
        QCOMPARE(summaryText(*sent), QStringLiteral("500/600/100"));
        QCOMPARE(sent->unsentEntries, 0);
    }

    // One range for every contact; a new range recomputes what is watched.
    void dateRangeIsSharedByEveryContact()
    {
        addServerContact();
        _f.addContact(QStringLiteral("c-2"), QStringLiteral("Bea"));
        addLocalInvoice("inv-1", 1, 100);
        addLocalInvoice("inv-4", 4, 40);
        FixtureVoucher other;
        other.id = QStringLiteral("inv-b");
        other.contactId = QStringLiteral("c-2");
        other.date = ContactFixture::on(3, 4);
        // A single "ar" line is enough, since that is the side the contact's statement is read
        // from.
        other.lines = {{QStringLiteral("ar"), 7, 0}};
        _f.addVoucher(other);

        QFuture<std::vector<StatementEntry>> latest;
        auto watching = _f.scope->listen(
            contactStatementProvider(kContact), [&](const auto &, const QFuture<std::vector<StatementEntry>> &next) { latest = next; },
            true);
        QCOMPARE(numbers(settled(latest).value_or(std::vector<StatementEntry>{})), (QStringList{"INV-1 local", "INV-4 local"}));
        // The range is set while the statement is being watched, so the listener must be given a
        // new future. INV-1 of 1 March falls out and INV-4 of 4 March stays. The provider takes no
        // contact id, which is what makes the range common to all contacts.
        _f.scope->notifier(statementDateRangeProvider)
            ->set(StatementDateRange{QDateTime(QDate(2024, 3, 3), QTime(9, 0)), QDateTime(QDate(2024, 3, 4), QTime(9, 0))});
        QCOMPARE(numbers(settled(latest).value_or(std::vector<StatementEntry>{})), (QStringList{"INV-4 local"}));
        QCOMPARE(numbers(settled(_f.scope->read(contactStatementProvider(QStringLiteral("c-2")))).value_or(std::vector<StatementEntry>{})),
                 (QStringList{"INV-B local"}));
    }

    void filtersAndProductChoicesArePerContactAndOutliveTheScreen()
    {
        // The block ends the subscription, as closing the screen would. Both values are set inside
        // it and read outside it, so they must not depend on a listener being alive.
        const ContactStatementFilterState paid{.paymentStatus = PaymentStatus::paid};
        {
            auto watching = _f.scope->listen(contactStatementFilterProvider(kContact), [](const auto &, const auto &) {}, true);
            _f.scope->notifier(contactStatementFilterProvider(kContact))->set(paid);
            _f.scope->notifier(contactItemFilterProductIdsProvider(kContact))->set({QStringLiteral("p-1")});
        }
        // Runs the event loop once, so that a clean-up queued when the listener went away would
        // take place before the values are read.
        QTest::qWait(0);
        QCOMPARE(_f.scope->read(contactStatementFilterProvider(kContact)), paid);
        QCOMPARE(_f.scope->read(contactItemFilterProductIdsProvider(kContact)), QStringList{QStringLiteral("p-1")});
        // Another contact still has its empty defaults, so both states are kept by contact id.
        QVERIFY(_f.scope->read(contactStatementFilterProvider(QStringLiteral("c-2"))).isEmpty());
        QVERIFY(_f.scope->read(contactItemFilterProductIdsProvider(QStringLiteral("c-2"))).isEmpty());
    }

    void balanceAgeIsTheLaterOfPullAndChange_data()
    {
        QTest::addColumn<std::optional<QString>>("cursor");
        QTest::addColumn<bool>("contactExists");
        QTest::addColumn<std::optional<QDateTime>>("expected");
        // The change is in local time and the pull in UTC. The rows keep their order in any time
        // zone: noon on 4 March is at the latest midnight UTC on 5 March, still before the pull at
        // 08:00.
        const QDateTime changed(QDate(2024, 3, 4), QTime(12, 0), Qt::LocalTime);
        const QDateTime pulled(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC);
        QTest::newRow("pulled after the change") << std::optional<QString>(QStringLiteral("2024-03-05T08:00:00.000Z")) << true
                                                 << std::optional<QDateTime>(pulled.toLocalTime());
        QTest::newRow("changed after the pull") << std::optional<QString>(QStringLiteral("2024-03-01T08:00:00.000Z")) << true
                                                << std::optional<QDateTime>(changed);
        // A cursor can be something other than a time. "seq-42" is then passed over and the
        // contact's own change time is the answer, not an empty age.
        QTest::newRow("a cursor that is no time") << std::optional<QString>(QStringLiteral("seq-42")) << true
                                                  << std::optional<QDateTime>(changed);
        // With neither source there is no age at all, which differs from an old one, so the result
        // has to be optional.
        QTest::newRow("no pull, no contact") << std::optional<QString>() << false << std::optional<QDateTime>();
        QTest::newRow("a pull, no contact") << std::optional<QString>(QStringLiteral("2024-03-05T08:00:00.000Z")) << false
                                            << std::optional<QDateTime>(pulled.toLocalTime());
    }
    void balanceAgeIsTheLaterOfPullAndChange()
    {
        QFETCH(std::optional<QString>, cursor);
        QFETCH(bool, contactExists);
        QFETCH(std::optional<QDateTime>, expected);
        // The write of the cursor is waited for, since the age is read right afterwards.
        if (cursor)
            finish(_f.scope->read(syncTimestampsProvider)->touch(QStringLiteral("contacts"), *cursor));
        if (contactExists) {
            _f.addContact(kContact, QStringLiteral("Ali"));
            // Replaces the time on the new row by a fixed one, so that the result can be compared
            // with the time in the row's data.
            _f.exec(QStringLiteral("UPDATE contacts SET updated_at = ? WHERE id = ?"),
                    {QDateTime(QDate(2024, 3, 4), QTime(12, 0), Qt::LocalTime), kContact});
        }
        const auto age = settled(_f.scope->read(contactBalanceLastUpdatedProvider(kContact)));
        QVERIFY(age);
        QCOMPARE(*age, expected);
    }

    void productNarrowingOfOrdersAndPurchases()
    {
        // o-1 and o-2 belong to the contact and o-3 to someone else. Below, o-1 gets p-1 and p-2,
        // o-2 only p-2, and o-3 gets p-1, so a query that forgets the contact would return o-3 for
        // p-1.
        _f.exec(QStringLiteral("INSERT INTO orders (id, order_amount, customer_id) VALUES ('o-1', 10, ?), ('o-2', 10, ?), ('o-3', 10, 'c-2')"),
                {kContact, kContact});
        _f.exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) VALUES "
                               "('i-1', 'o-1', 'p-1', 'Tea', 1, 10), ('i-2', 'o-1', 'p-2', 'Sugar', 1, 10), "
                               "('i-3', 'o-2', 'p-2', 'Sugar', 1, 10), ('i-4', 'o-3', 'p-1', 'Tea', 1, 10)"));
        // The same trap for purchases: both purchase orders contain p-1, but po-2 is from another
        // supplier. The invoice further down holds only p-3, so each product leads to one kind of
        // document.
        _f.exec(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, date) VALUES "
                               "('po-1', 'PO-1', ?, 1709251200), ('po-2', 'PO-2', 'c-2', 1709251200)"),
                {kContact});
        _f.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, total) VALUES "
                               "('poi-1', 'po-1', 'p-1', 1, 5, 5), ('poi-2', 'po-2', 'p-1', 1, 5, 5)"));
        _f.exec(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_id) VALUES ('pi-1', 'PI-1', ?)"), {kContact});
        _f.exec(QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) VALUES "
                               "('pii-1', 'pi-1', 'p-3', 1, 5, 5)"));

        // The outer optional says that the read finished, the inner one whether there is any
        // narrowing. No chosen products gives an empty inner optional, meaning that every order is
        // shown.
        const auto none = settled(_f.scope->read(contactOrderIdsWithProductsProvider(ContactProducts{kContact, {}})));
        QVERIFY(none && !*none);
        const auto tea = settled(_f.scope->read(contactOrderIdsWithProductsProvider(ContactProducts{kContact, {"p-1"}})));
        QVERIFY(tea && *tea);
        QCOMPARE(**tea, (QSet<QString>{"o-1"}));
        // One matching product is enough: o-2 has p-2 but not p-1 and is still included. o-1 has
        // both and appears once, the result being a set.
        const auto either = settled(_f.scope->read(contactOrderIdsWithProductsProvider(ContactProducts{kContact, {"p-1", "p-2"}})));
        QVERIFY(either && *either);
        QCOMPARE(**either, (QSet<QString>{"o-1", "o-2"}));
        // A product that was never bought gives an empty set, which hides every order. Confusing
        // it with the empty optional above would show them all instead.
        const auto neverBought = settled(_f.scope->read(contactOrderIdsWithProductsProvider(ContactProducts{kContact, {"p-9"}})));
        QVERIFY(neverBought && *neverBought && (*neverBought)->isEmpty());

        const auto noPurchases = settled(_f.scope->read(contactPurchaseIdsWithProductsProvider(ContactProducts{kContact, {}})));
        QVERIFY(noPurchases && !*noPurchases);
        // Orders and invoices come back in separate sets of one result: p-1 finds po-1 and p-3
        // finds pi-1. An id must stay with its own kind, as the two come from different tables.
        const auto bought = settled(_f.scope->read(contactPurchaseIdsWithProductsProvider(ContactProducts{kContact, {"p-1", "p-3"}})));
        QVERIFY(bought && *bought);
        QCOMPARE((*bought)->poIds, (QSet<QString>{"po-1"}));
        QCOMPARE((*bought)->invIds, (QSet<QString>{"pi-1"}));
        const auto other = settled(_f.scope->read(contactPurchaseIdsWithProductsProvider(ContactProducts{kContact, {"p-9"}})));
        QVERIFY(other && *other && (*other)->poIds.isEmpty() && (*other)->invIds.isEmpty());
    }

    void contactListFollowsTheSearchAndTheType()
    {
        _f.monitor->setOnline(false);
        for (const ContactFields &c : {ContactFields{.name = QStringLiteral("Adel"), .isSupplier = true},
                                       ContactFields{.name = QStringLiteral("Alia"), .isCustomer = true},
                                       ContactFields{.name = QStringLiteral("Bob"), .isCustomer = true}})
            result(_f.contacts->create(c));
        // Declared before the subscription, because the callback writes to it by reference and
        // locals are destroyed in reverse order, the subscription first.
        QStringList shown;
        auto watching = _f.scope->listen(
            contactListProvider,
            [&](const auto &, const StreamSnapshot<std::vector<Contact>> &next) {
                // A snapshot without data, as while a new query is loading, is skipped, so "shown"
                // keeps the last list. The checks therefore retry until the expected names arrive.
                if (!next.data)
                    return;
                shown.clear();
                for (const Contact &c : *next.data)
                    shown << c.name;
            },
            true);
        QTRY_COMPARE(shown, (QStringList{"Adel", "Alia", "Bob"}));
        // "Adel" has only a capital A, so the search ignores case. "Bob" has no such letter and
        // drops out.
        _f.scope->notifier(contactSearchProvider)->set(QStringLiteral("a"));
        QTRY_COMPARE(shown, (QStringList{"Adel", "Alia"}));
        // The type is applied on top of the search that is still set: Adel matches the text but is
        // only a supplier.
        _f.scope->notifier(contactTypeFilterProvider)->set(QStringLiteral("customer"));
        QTRY_COMPARE(shown, (QStringList{"Alia"}));
        // Clearing the search leaves the type in force, so Bob comes back and Adel does not.
        _f.scope->notifier(contactSearchProvider)->set(QString());
        QTRY_COMPARE(shown, (QStringList{"Alia", "Bob"}));

        // A contact created while the list is watched appears without listening again, and only
        // because it is a customer, as the type filter is still set.
        const QString id = result(_f.contacts->create({.name = QStringLiteral("Cy"), .isCustomer = true}));
        QTRY_COMPARE(shown, (QStringList{"Alia", "Bob", "Cy"}));
        const auto detail = settled(_f.scope->read(contactDetailProvider(id)));
        // The inner optional is empty when there is no contact for the id, so both levels are
        // checked before the name is read.
        QVERIFY(detail && *detail);
        QCOMPARE((*detail)->name, QStringLiteral("Cy"));
    }
};

VELMORA_TEST_GUILESS_MAIN(ContactStatementProvidersTest)
#include "tst_contact_statement_providers.moc"
