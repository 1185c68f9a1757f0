// The supplier payment list's filter: its saved form, read back leniently, its counts, and the live
// query on a temporary database (what each criterion keeps, that deleted payments never show, that
// typed text only ever reaches SQL as a bound value, and that the watch follows the table).
#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/data/supplier_payments_filter_state.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

using Filter = SupplierPaymentsFilterState;
// QTest keeps table values in a QVariant, so the filter must be a registered metatype before
// addColumn and QFETCH can carry it. The macro specialises a template in the global namespace,
// which is why it stands outside any namespace and spells out the full name.
Q_DECLARE_METATYPE(velmora::SupplierPaymentsFilterState)

namespace {

// Compared as text, so key order, spacing and the form of unset values all count: null for an open
// bound, an empty array for no picks, and a word for each unset flag and the sort.
const QString kDefaultJson = QStringLiteral(
    R"({"number":{"mode":"contains","query":""},"date_from":null,"date_to":null,"supplier_ids":[],)"
    R"("supplier_name":{"mode":"contains","query":""},"methods":[],"link_flag":"any","sync_flag":"any",)"
    R"("amount_min":null,"amount_max":null,"sort":"none"})");

// A moment in March 2026, at noon unless a time is given. Tests of date bounds pass the time
// explicitly.
QDateTime at(int day, int h = 12, int m = 0, int s = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s));
}

} // namespace

// Each test runs against its own database, which init fills with five visible payments and one
// deleted one. The expected id lists and counts further down are worked out from those rows, so
// changing a row in init means checking every table.
class SupplierPaymentsFilterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Declared after _env so that it is also destroyed first, the same order cleanup uses.
    std::unique_ptr<ProviderScope> _scope;

    // Reads through _scope, so it can only be called after init has made the scope and before
    // cleanup resets it.
    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    // Names no table to the database, unlike write. It suits rows that no running watch has to
    // notice.
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // A write the watched queries of the table see.
    void write(const QString &table, const QString &sql, SqlArgs args = {}) { result(db()->customUpdate(sql, std::move(args), {table})); }
    // Arguments left out give a synced, undeleted cash payment with no cheque and no invoice. A
    // deleted payment gets its own payment date as deleted_at.
    void payment(const QString &id, const QString &supplier, double amount, const QDateTime &date, std::optional<QString> number,
                 std::optional<QString> cheque = std::nullopt, const QString &method = QStringLiteral("cash"),
                 std::optional<QString> invoice = std::nullopt, bool synced = true, bool deleted = false)
    {
        // Goes through write, not exec, because the watch test adds payments while a watch is open
        // and expects new counts. The values follow the column list, not the parameter order.
        write(QStringLiteral("supplier_payments"),
              QStringLiteral("INSERT INTO supplier_payments (id, payment_number, supplier_id, purchase_invoice_id, payment_account_id, "
                             "amount, payment_method, check_number, payment_date, synced, deleted_at) VALUES (?, ?, ?, ?, 'acc', ?, ?, ?, ?, ?, ?)"),
              {id, number, supplier, invoice, amount, method, cheque, date, synced, deleted ? SqlValue(date) : SqlValue()});
    }

    // The ids of the first delivery of watchMatching, in order.
    QStringList matching(const Filter &filter)
    {
        // Stays unset until something arrives, which keeps "no delivery yet" apart from a delivery
        // with no rows. Some table rows expect an empty list.
        std::optional<QStringList> ids;
        // Both callbacks write to ids by reference, so ids is declared before sub and outlives it.
        auto sub = SupplierPaymentsFilterQuery::watchMatching(
            db(), filter,
            [&](std::vector<SupplierPayment> rows) {
                QStringList out;
                for (const auto &p : rows)
                    out << p.id;
                // Later deliveries are ignored, so the result is the first one even if the watch
                // fires again during the wait.
                if (!ids)
                    ids = out;
            },
            [&](std::exception_ptr e) {
                // No payment has this id, so a failed query can never equal an expected list, not
                // even an empty one.
                ids = QStringList{QStringLiteral("error")};
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception &x) {
                    // The comparison would only show "error", so the cause goes to the log.
                    qWarning() << x.what();
                }
            });
        // Keeps the event loop running for up to five seconds, and stops as soon as ids is set.
        if (!QTest::qWaitFor([&] { return ids.has_value(); }, 5000))
            return {QStringLiteral("timed out")};
        return *ids;
    }

private Q_SLOTS:
    // QTest calls this before every test function and again for every data row, so no row sees
    // another's writes. If the copy fails, QVERIFY returns early and _scope stays empty, which
    // cleanup checks for.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        // The buyer shares "Acme" with a supplier but has is_supplier 0, so a name filter that
        // ignored the flag would wrongly bring in p5.
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_supplier, is_customer) VALUES "
                            "('acme', 'Acme Trading', 1, 0), ('beta', 'Beta Supplies', 1, 0), ('buyer', 'Acme Buyer', 0, 1)"));
        payment("p1", "acme", 100, at(1), QStringLiteral("PAY-0001"));
        payment("p2", "acme", 250, at(2), QStringLiteral("PAY-0002"), QStringLiteral("CHK-77"), QStringLiteral("check"),
                QStringLiteral("inv-1"));
        // The only payment without a number and the only unsynced one.
        payment("p3", "beta", 40, at(3), std::nullopt, std::nullopt, QStringLiteral("bank"), std::nullopt, false);
        // Dated at the last second of the day to test the upper date bound.
        payment("p4", "beta", 999, at(4, 23, 59, 59), QStringLiteral("PAY-0004"), std::nullopt, QStringLiteral("cash"),
                QStringLiteral("inv-2"));
        payment("p5", "buyer", 10, at(5), QStringLiteral("PAY-0005"));
        // Newest of all, so it would head the unfiltered list if deleted payments were let
        // through.
        payment("gone", "acme", 500, at(6), QStringLiteral("PAY-0006"), std::nullopt, QStringLiteral("cash"), std::nullopt, true, true);
    }
    void cleanup()
    {
        // The database is closed while the scope still exists, since db() reads through it. The
        // scope then goes before the environment.
        if (_scope)
            finish(db()->close());
        _scope.reset();
        _env.reset();
    }

    void theEmptyFilterIsWrittenExactly()
    {
        QCOMPARE(Filter().toJson(), kDefaultJson);
        QVERIFY(Filter().isEmpty());
        QCOMPARE(Filter::fromJson(kDefaultJson), Filter());
    }

    void aFullFilterReadsBackAsItWasWritten()
    {
        Filter f;
        // The spaces around PAY must survive saving and reading.
        f.number = {TextMatchMode::startsWith, QStringLiteral(" PAY ")};
        f.dateRange = {at(1, 0, 0, 0), at(31, 23, 59, 59)};
        // Deliberately not in alphabetical order, so a reader or writer that sorted the ids would
        // fail the comparison.
        f.supplierIds = {QStringLiteral("b"), QStringLiteral("a")};
        f.supplierName = {TextMatchMode::notContains, QStringLiteral("x")};
        f.paymentMethods = {QStringLiteral("check"), QStringLiteral("cash")};
        f.linkFlag = TernaryFlag::no;
        f.syncFlag = TernaryFlag::yes;
        f.amountRange = {12.0, 99.5};
        f.sort = AmountSort::asc;
        // A whole amount keeps its decimal, 12.0 and not 12, in the saved text.
        QVERIFY(f.toJson().contains(QStringLiteral(R"("amount_min":12.0,"amount_max":99.5)")));
        QCOMPARE(Filter::fromJson(f.toJson()), f);
        // Number, dates, suppliers, methods, link, sync, amounts and sort make eight; the supplier
        // ids and the supplier name count once together.
        QCOMPARE(f.activeCount(), 8);
    }

    // The picked order is part of the saved form, so the same two methods picked the other way
    // round give a different text.
    void presetsDifferByTheOrderOfPicking()
    {
        const Filter bankFirst = Filter().copyWith({.paymentMethods = QStringList{"bank", "cash"}});
        const Filter cashFirst = Filter().copyWith({.paymentMethods = QStringList{"cash", "bank"}});
        QVERIFY(bankFirst.toJson() != cashFirst.toJson());
    }

    void readingAPreset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Filter>("expected");
        QTest::newRow("empty text") << QString() << Filter();
        QTest::newRow("not JSON") << QStringLiteral("{nope") << Filter();
        QTest::newRow("an array") << QStringLiteral("[]") << Filter();
        // A list of the wrong type discards the whole preset: the valid sort beside it is lost
        // too.
        QTest::newRow("methods as text") << QStringLiteral(R"({"methods":"x","sort":"desc"})") << Filter();
        QTest::newRow("supplier ids as an object") << QStringLiteral(R"({"supplier_ids":{"a":1}})") << Filter();
        QTest::newRow("a query that is a number") << QStringLiteral(R"({"number":{"query":5}})") << Filter();
        // Numeric text is accepted as a number, so "15" becomes a minimum of 15.0.
        QTest::newRow("a minimum as text") << QStringLiteral(R"({"amount_min":"15"})") << Filter().copyWith({.amountRange = AmountRange{15.0, {}}});
        // Text that does not parse only leaves the minimum unset, and the sort next to it
        // survives.
        QTest::newRow("a minimum that is no number; the rest kept")
            << QStringLiteral(R"({"amount_min":"lots","sort":"asc"})") << Filter().copyWith({.sort = AmountSort::asc});
        // Names match by exact case, so "YES" falls back to any. "like" becomes contains while its
        // query "7" is kept, and the valid sync flag is read as usual.
        QTest::newRow("unknown names fall back")
            << QStringLiteral(R"({"link_flag":"YES","sync_flag":"no","sort":"biggest","number":{"mode":"like","query":"7"}})")
            << Filter().copyWith({.number = TextFilter{TextMatchMode::contains, "7"}, .syncFlag = TernaryFlag::no});
        // 1.5 leaves the start date unset without spoiling the rest, and the number 3 inside the
        // list becomes the text "3".
        QTest::newRow("a date that is not whole milliseconds")
            << QStringLiteral(R"({"date_from":1.5,"methods":["cash",3]})") << Filter().copyWith({.paymentMethods = QStringList{"cash", "3"}});
    }
    void readingAPreset()
    {
        QFETCH(QString, text);
        QFETCH(Filter, expected);
        QCOMPARE(Filter::fromJson(text), expected);
    }

    void countingGroups_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<int>("count");
        // A query of spaces alone counts as not set, so the filter is also empty.
        QTest::newRow("a blank number") << Filter().copyWith({.number = TextFilter{TextMatchMode::contains, "   "}}) << 0;
        QTest::newRow("picked and typed suppliers are one group, with a sort two")
            << Filter().copyWith({.supplierIds = QStringList{"acme"}, .supplierName = TextFilter{TextMatchMode::contains, "ac"},
                                  .sort = AmountSort::desc})
            << 2;
        // A range with a single bound counts as one group, the same as a full one.
        QTest::newRow("one end of each range") << Filter().copyWith({.dateRange = DateRange{{}, at(1)}, .amountRange = AmountRange{{}, 5.0}})
                                               << 2;
        QTest::newRow("flags") << Filter().copyWith({.linkFlag = TernaryFlag::no, .syncFlag = TernaryFlag::yes}) << 2;
    }
    void countingGroups()
    {
        QFETCH(Filter, filter);
        QFETCH(int, count);
        QCOMPARE(filter.activeCount(), count);
        QCOMPARE(filter.isEmpty(), count == 0);
    }

    void theQueryKeeps_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QStringList>("ids");
        const auto number = [](TextMatchMode mode, const char *q) { return Filter().copyWith({.number = TextFilter{mode, q}}); };
        // The default order is by payment date, latest first.
        QTest::newRow("nothing set: newest first, deleted left out") << Filter() << QStringList{"p5", "p4", "p3", "p2", "p1"};
        QTest::newRow("lower case finds capitals") << number(TextMatchMode::contains, "pay-000") << QStringList{"p5", "p4", "p2", "p1"};
        QTest::newRow("the cheque number counts") << number(TextMatchMode::equals, "chk-77") << QStringList{"p2"};
        // p3 has no number and must stay. In SQL a NULL compared with NOT LIKE gives NULL, which
        // would drop the row unless the query allows for it.
        QTest::newRow("not contains drops a payment number that has it")
            << number(TextMatchMode::notContains, "0002") << QStringList{"p5", "p4", "p3", "p1"};
        // p2's number PAY-0002 lacks "chk", but its cheque CHK-77 has it, so p2 is dropped.
        QTest::newRow("not contains looks at the cheque too") << number(TextMatchMode::notContains, "chk") << QStringList{"p5", "p4", "p3", "p1"};
        QTest::newRow("a percent sign is a wildcard") << number(TextMatchMode::startsWith, "pay%4") << QStringList{"p4"};
        // Spliced into the SQL, this text would close the literal and make the condition true for
        // every row. Bound as a value, it matches nothing.
        QTest::newRow("quotes stay text") << number(TextMatchMode::contains, "' OR 1=1 --") << QStringList{};
        // p4 is paid at exactly 23:59:59 on the 4th, so it equals the bound and is kept.
        QTest::newRow("a to bound of 23:59:59 keeps the whole day")
            << Filter().copyWith({.dateRange = DateRange{at(2, 0, 0, 0), at(4, 23, 59, 59)}}) << QStringList{"p4", "p3", "p2"};
        QTest::newRow("a to bound a second early drops it") << Filter().copyWith({.dateRange = DateRange{{}, at(4, 23, 59, 58)}})
                                                            << QStringList{"p3", "p2", "p1"};
        // p3 at 40 and p2 at 250 sit exactly on the bounds.
        QTest::newRow("amounts, both ends inclusive") << Filter().copyWith({.amountRange = AmountRange{40.0, 250.0}})
                                                      << QStringList{"p3", "p2", "p1"};
        QTest::newRow("methods") << Filter().copyWith({.paymentMethods = QStringList{"bank", "check"}}) << QStringList{"p3", "p2"};
        // The invoice id on the payment is enough; init adds no invoice rows for inv-1 or inv-2.
        QTest::newRow("linked") << Filter().copyWith({.linkFlag = TernaryFlag::yes}) << QStringList{"p4", "p2"};
        QTest::newRow("prepayments") << Filter().copyWith({.linkFlag = TernaryFlag::no}) << QStringList{"p5", "p3", "p1"};
        QTest::newRow("pending") << Filter().copyWith({.syncFlag = TernaryFlag::no}) << QStringList{"p3"};
        // p5 belongs to the buyer, who is no supplier, yet is kept because the contact was picked
        // by id.
        QTest::newRow("picked suppliers without a name skip the supplier flag")
            << Filter().copyWith({.supplierIds = QStringList{"buyer", "beta"}}) << QStringList{"p5", "p4", "p3"};
        QTest::newRow("a name keeps supplier contacts only")
            << Filter().copyWith({.supplierName = TextFilter{TextMatchMode::startsWith, "ACME"}}) << QStringList{"p2", "p1"};
        // Picked ids and a typed name must both hold; beta's name has no "acme", so nothing is
        // left.
        QTest::newRow("a name no picked supplier has") << Filter().copyWith({.supplierIds = QStringList{"beta"},
                                                                             .supplierName = TextFilter{TextMatchMode::contains, "acme"}})
                                                       << QStringList{};
        QTest::newRow("a name not contained") << Filter().copyWith({.supplierName = TextFilter{TextMatchMode::notContains, "acme"}})
                                              << QStringList{"p4", "p3"};
        // The amounts run 999, 250, 100, 40, 10. An amount sort takes the place of the date order.
        QTest::newRow("highest first") << Filter().copyWith({.sort = AmountSort::desc}) << QStringList{"p4", "p2", "p1", "p3", "p5"};
        QTest::newRow("lowest first") << Filter().copyWith({.sort = AmountSort::asc}) << QStringList{"p5", "p3", "p1", "p2", "p4"};
    }
    void theQueryKeeps()
    {
        QFETCH(Filter, filter);
        QFETCH(QStringList, ids);
        QCOMPARE(matching(filter), ids);
    }

    void theWatchFollowsThePaymentsButNotTheContacts()
    {
        const Filter filter = Filter().copyWith({.supplierName = TextFilter{TextMatchMode::contains, "beta"}});
        std::vector<int> counts;
        auto sub = SupplierPaymentsFilterQuery::watchMatchCount(db(), filter, [&](int n) { counts.push_back(n); });
        // p3 and p4. Waiting here makes sure the watch has begun before the rename.
        QTRY_COMPARE(counts, std::vector<int>{2});
        // A supplier renamed into the condition after the watch began is not taken in.
        write(QStringLiteral("contacts"), QStringLiteral("UPDATE contacts SET name = 'Beta Too' WHERE id = 'acme'"));
        // Beta now has three payments. Had the renamed acme been taken in, p1 and p2 would raise
        // the count to 5.
        payment("p7", "beta", 5, at(7), std::nullopt);
        QTRY_COMPARE(counts, (std::vector<int>{2, 3}));
        // Marking a payment deleted takes it out.
        write(QStringLiteral("supplier_payments"), QStringLiteral("UPDATE supplier_payments SET deleted_at = 1 WHERE id = 'p3'"));
        // p4 and p7 remain. Comparing the whole history also shows that no extra count was
        // delivered in between.
        QTRY_COMPARE(counts, (std::vector<int>{2, 3, 2}));
        sub.close();
        payment("p8", "beta", 5, at(8), std::nullopt);
        QTest::qWait(100);
        // p8 would match, so a fourth entry would mean the closed watch was still delivering.
        QCOMPARE(counts.size(), size_t(3));
    }

    void closingBeforeTheFirstDeliveryDeliversNothing()
    {
        int deliveries = 0;
        auto sub = SupplierPaymentsFilterQuery::watchMatching(
            db(), Filter().copyWith({.supplierName = TextFilter{TextMatchMode::contains, "a"}}),
            [&](std::vector<SupplierPayment>) { ++deliveries; });
        // Closed before control returns to the event loop; the wait that follows gives any
        // delivery still queued the chance to show up.
        sub.close();
        QTest::qWait(150);
        QCOMPARE(deliveries, 0);
    }

    void theCardNamesAreLookedUp()
    {
        exec(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, invoice_date, total, paid_amount) "
                            "VALUES ('inv-1', 'PI-0042', 'acme', 'approved', 0, 100, 0)"));
        // The repeated acme yields one entry, and ids with no row are absent from the maps instead
        // of carrying a blank name.
        const SupplierPaymentNames names =
            result(resolveSupplierPaymentNames(db(), {"acme", "nobody", "acme"}, {"inv-1", "inv-unknown"}));
        QCOMPARE(names.suppliers, (QHash<QString, QString>{{"acme", "Acme Trading"}}));
        QCOMPARE(names.invoices, (QHash<QString, QString>{{"inv-1", "PI-0042"}}));
        // Empty id lists must give empty maps, not an error or every name.
        const SupplierPaymentNames none = result(resolveSupplierPaymentNames(db(), {}, {}));
        QVERIFY(none.suppliers.isEmpty() && none.invoices.isEmpty());
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
VELMORA_TEST_GUILESS_MAIN(SupplierPaymentsFilterTest)
#include "tst_supplier_payments_filter.moc"
