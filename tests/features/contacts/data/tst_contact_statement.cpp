// A contact's statement as the device builds it from the vouchers that name it, and as the server
// sends it: which vouchers count, how each one moves the balance, the day bounds, and how strictly
// the server's answer is read.
#include "../contact_fixture.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "features/vouchers/data/voucher_repository.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

using StatementVouchers = std::vector<velmora::test::FixtureVoucher>;
// QTest stores data columns by metatype, and this lets a whole vector of vouchers be one column.
// The macro specialises a Qt template, so it stands at global scope, outside the anonymous
// namespace.
Q_DECLARE_METATYPE(StatementVouchers)

namespace {

// The contact's local id, which voucher() puts on what it builds. It is not the id the server
// knows; a test that needs one passes it to addContact separately.
const QString kContact = QStringLiteral("c-1");

// "<effect> <debit>/<credit> =<balance>", the line as a reader checks it.
QString lineText(const StatementEntry &e)
{
    // QString::number prints six significant digits, so 0.30000000000000004 reads 0.3, while a
    // leftover such as 5.55112e-17 where 0 is due still shows. An entry without an effect prints
    // "?".
    return e.effect.value_or(QStringLiteral("?")) + QLatin1Char(' ') + QString::number(e.debit) + QLatin1Char('/')
           + QString::number(e.credit) + QStringLiteral(" =") + QString::number(e.balance);
}

// Builds a voucher of the contact dated in March. The total matters when there are no lines: an
// "rv" of 20 without lines pays 20, while vouchers with lines are measured by those lines even
// with the total left at 0. Status and reverseOf keep the fixture's defaults, with which a voucher
// counts.
FixtureVoucher voucher(const char *id, int day, std::vector<FixtureLine> lines, double total = 0, const char *type = "JV")
{
    FixtureVoucher v;
    v.id = QString::fromLatin1(id);
    v.contactId = kContact;
    v.type = QString::fromLatin1(type);
    v.date = ContactFixture::on(3, day);
    v.lines = std::move(lines);
    v.total = total;
    return v;
}

// The description can stay out where the chart exists, since the account id then finds the control
// line. Rows without a chart need it, because the wording is all that marks a line as receivable.
FixtureLine dr(const char *account, double amount, std::optional<QString> description = std::nullopt)
{
    return {QString::fromLatin1(account), amount, 0.0, std::move(description)};
}
FixtureLine cr(const char *account, double amount, std::optional<QString> description = std::nullopt)
{
    return {QString::fromLatin1(account), 0.0, amount, std::move(description)};
}

} // namespace

// The local tests insert vouchers through the fixture and read them back with getStatement and
// getBalance. The server tests either go through getStatementFromApi to the fixture's tenant, or
// hand JSON straight to the static parser, which needs neither a contact nor a request.
class ContactStatementTest : public QObject {
    Q_OBJECT

    ContactFixture _f;

    // Keeps the order in which the repository returns the entries, so comparing the list checks
    // the sorting and the running balance together with the amounts. A bound left out is open on
    // that side.
    QStringList statementLines(std::optional<QDateTime> from = std::nullopt, std::optional<QDateTime> to = std::nullopt)
    {
        QStringList out;
        for (const StatementEntry &e : result(_f.statements->getStatement(kContact, from, to)))
            out << lineText(e);
        return out;
    }

private Q_SLOTS:
    // QTest runs init and cleanup around each data row too, so every row starts on a newly opened
    // fixture and rows can reuse ids such as "inv" or "pay".
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    // In the expected lines the first figure is what raises the balance and the second what lowers
    // it, whichever side of the ledger it was booked on. A customer is measured by debits on the
    // receivable, a supplier by credits on the payable.
    void localStatementMeasuresEachVoucher_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<bool>("chart"); // the receivable and payable control accounts exist
        QTest::addColumn<StatementVouchers>("vouchers");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("summary"); // balance/debit/credit

        // The 100 debited to "ar" gives =100, and the 60 credited to it leaves 100 - 60 = 40. The
        // cash and sales lines do not count.
        QTest::newRow("invoice then receipt on the receivable")
            << true << false << true
            << StatementVouchers{voucher("inv", 1, {dr("ar", 100), cr("sales", 100)}), voucher("rcp", 2, {dr("cash", 60), cr("ar", 60)})}
            << QStringList{"invoice 100/0 =100", "payment 0/60 =40"} << "40/100/60";
        // The 200 credited to "ap" lands in the first column, because a credit on the payable
        // raises what is owed to a supplier.
        QTest::newRow("a supplier's purchase on the payable")
            << false << true << true << StatementVouchers{voucher("pur", 1, {dr("sales", 200), cr("ap", 200)})}
            << QStringList{"invoice 200/0 =200"} << "200/200/0";
        // The 100 debited to "ar" is passed over; only the 50 credited to "ap" counts. Adding both
        // would give 150.
        QTest::newRow("customer and supplier: measured on the payable")
            << true << true << true << StatementVouchers{voucher("mix", 1, {dr("ar", 100), cr("ap", 50), cr("sales", 50)})}
            << QStringList{"invoice 50/0 =50"} << "50/50/0";
        // The lines decide even when they net to 30 - 30 = 0: the voucher's total of 30 does not
        // step in for them, and the voucher still gets its line in the statement.
        QTest::newRow("control lines netting to zero are an invoice of 0")
            << true << false << true << StatementVouchers{voucher("net", 1, {dr("ar", 30), cr("ar", 30)}, 30)}
            << QStringList{"invoice 0/0 =0"} << "0/0/0";
        // The first voucher's debit and the third one's credit are described as receivable, giving
        // 100 and then 100 - 30 = 70. No line of the second is, so it is listed as "other" with
        // 0/0 and its total of 80 is not used.
        QTest::newRow("no chart: the receivable line stands in, other vouchers change nothing")
            << true << false << false
            << StatementVouchers{voucher("inv", 1, {dr("x1", 100, QStringLiteral("Sales - Accounts Receivable")), cr("x2", 100)}),
                                 voucher("oth", 2, {dr("x3", 80, QStringLiteral("Cash")), cr("x4", 80, QStringLiteral("Revenue"))}, 80),
                                 voucher("pay", 3, {dr("x3", 30, QStringLiteral("Main Bank")), cr("x1", 30, QStringLiteral("Receivable settled"))})}
            << QStringList{"invoice 100/0 =100", "other 0/0 =100", "payment 0/30 =70"} << "70/100/30";
        // The type is matched without regard to case, so "rv" is a payment. An unknown type is
        // listed but moves nothing, although its total is 7: 120 - 20 = 100.
        QTest::newRow("a voucher without lines goes by its type")
            << true << false << true
            << StatementVouchers{voucher("pos", 1, {}, 120, "POS_RV"), voucher("rv", 2, {}, 20, "rv"), voucher("xyz", 3, {}, 7, "XYZ")}
            << QStringList{"invoice 120/0 =120", "payment 0/20 =100", "other 0/0 =100"} << "100/120/20";
        // What a type means depends on the contact's role: for a supplier PV is the payment and RV
        // changes nothing, whereas RV is the payment in the customer's row above.
        QTest::newRow("a supplier's voucher without lines")
            << false << true << true
            << StatementVouchers{voucher("pv", 1, {}, 300, "PURCHASE_PV"), voucher("pay", 2, {}, 100, "PV"), voucher("rv", 3, {}, 5, "RV")}
            << QStringList{"invoice 300/0 =300", "payment 0/100 =200", "other 0/0 =200"} << "200/300/100";

        // Built ahead of the row because voucher() has no parameter for status or reverseOf. The
        // four amounts differ enough to show in the balance which voucher slipped in.
        StatementVouchers skipped{voucher("draft", 1, {dr("ar", 10), cr("sales", 10)}), voucher("cancelled", 2, {dr("ar", 20), cr("sales", 20)}),
                                  voucher("posted", 3, {dr("ar", 5), cr("sales", 5)}),
                                  voucher("reversal", 4, {dr("sales", 20), cr("ar", 20)})};
        skipped[0].status = QStringLiteral("draft");
        skipped[1].status = QStringLiteral("cancelled");
        skipped[2].status = QStringLiteral("posted");
        // The mirror has a status that counts, so this link alone takes it out. Dropping the
        // cancelled voucher but not its mirror would give 5 - 20 = -15 instead of 5.
        skipped[3].reverseOf = QStringLiteral("cancelled");
        QTest::newRow("drafts, cancelled vouchers and reversals drop out; posted ones count")
            << true << false << true << skipped << QStringList{"invoice 5/0 =5"} << "5/5/0";
        // Amounts that binary doubles cannot add exactly still leave a balance of exactly 0.
        QTest::newRow("tenths add up exactly")
            << true << false << true
            << StatementVouchers{voucher("a", 1, {dr("ar", 0.1), cr("sales", 0.1)}), voucher("b", 2, {dr("ar", 0.2), cr("sales", 0.2)}),
                                 voucher("c", 3, {dr("cash", 0.3), cr("ar", 0.3)})}
            << QStringList{"invoice 0.1/0 =0.1", "invoice 0.2/0 =0.3", "payment 0/0.3 =0"} << "0/0.3/0.3";
    }
    void localStatementMeasuresEachVoucher()
    {
        QFETCH(bool, customer);
        QFETCH(bool, supplier);
        QFETCH(bool, chart);
        QFETCH(StatementVouchers, vouchers);
        QFETCH(QStringList, lines);
        QFETCH(QString, summary);
        // The contact has no server id here: a local statement has to work for a contact that was
        // never synced.
        _f.addContact(kContact, QStringLiteral("Ali"), std::nullopt, customer, supplier);
        if (chart)
            _f.addChart();
        // The order is there in every row, and belongs to the contact, yet rows without a POS_RV
        // voucher expect no line for it: an order by itself does not move the balance.
        _f.exec(QStringLiteral("INSERT INTO orders (id, order_amount, customer_id) VALUES ('o-1', 120, ?)"), {kContact});
        // Taken by value, since the type and order link may be changed below before the voucher is
        // stored.
        for (FixtureVoucher v : vouchers) {
            if (v.type == u"POS_RV") { // booked for a sale: stored under the plain receipt code
                v.type = QStringLiteral("RV");
                // The link to the order is what tells this RV from a plain receipt. With it the
                // 120 is expected as an invoice; without it an RV is a payment, like the "rv"
                // voucher in the same row.
                v.orderId = QStringLiteral("o-1");
            }
            _f.addVoucher(v);
        }
        QCOMPARE(statementLines(), lines);
        // getBalance is a call of its own and must agree with the statement: in the first row 40 =
        // 100 - 60.
        const ContactBalanceSummary s = result(_f.statements->getBalance(kContact));
        QCOMPARE(QString::number(s.balance) + QLatin1Char('/') + QString::number(s.totalDebit) + QLatin1Char('/')
                     + QString::number(s.totalCredit),
                 summary);
    }

    // Three sources of the description are covered: the wording of a voucher's line, the voucher's
    // type when it has neither lines nor text, and the voucher's own text, which goes before its
    // type.
    void linesCarryTheVoucherAndAnArabicDescription()
    {
        _f.addContact(kContact, QStringLiteral("Ali"));
        FixtureVoucher described = voucher("v-1", 1, {dr("x1", 100, QStringLiteral("Sales - Accounts Receivable")), cr("x2", 100)});
        FixtureVoucher typed = voucher("v-2", 2, {}, 40, "rv");
        FixtureVoucher own = voucher("v-3", 3, {}, 10, "RV");
        own.description = QStringLiteral("Payment for invoice #INV-0001 via cash");
        _f.addVoucher(described);
        _f.addVoucher(typed);
        _f.addVoucher(own);
        const std::vector<StatementEntry> entries = result(_f.statements->getStatement(kContact));
        QCOMPARE(entries.size(), size_t(3));
        QCOMPARE(entries[0].description, QStringLiteral("مبيعات\u00A0—\u00A0حساب\u00A0ذمم\u00A0مدينة"));
        QCOMPARE(entries[1].description, QStringLiteral("سند\u00A0قبض"));
        QCOMPARE(entries[2].description, QStringLiteral("دفعة\u00A0لفاتورة\u00A0#INV-0001\u00A0عبر\u00A0نقدية"));
        // The type is returned as stored, in lower case, even though it is classified like RV.
        QCOMPARE(entries[1].voucherType, QStringLiteral("rv"));
        QCOMPARE(entries[1].voucherNumber, QStringLiteral("V-2"));
        QCOMPARE(entries[1].voucherId, std::optional<QString>(QStringLiteral("v-2")));
        // With no lines to measure, the amount is the voucher's total.
        QCOMPARE(entries[1].amount, std::optional<double>(40));
        QCOMPARE(entries[1].date, ContactFixture::on(3, 2));
    }

    // Reversing through the voucher store leaves the statement as it was before the invoice.
    void aReversedInvoiceLeavesTheBalanceAsBefore()
    {
        // Creating and reversing have to succeed, and show in the statement, with the device
        // offline.
        _f.monitor->setOnline(false);
        _f.addContact(kContact, QStringLiteral("Ali"));
        _f.addChart();
        auto vouchers = _f.scope->read(voucherRepositoryProvider);
        // This first invoice stays untouched, so the reversal is seen to bring the balance back to
        // 70 and not merely to empty the statement. The total is given in minor units: 7000 is the
        // 70.00 of each side of the lines.
        result(vouchers->createApproved(kContact, QStringLiteral("Sale"), {{QStringLiteral("ar"), QString(), Money::fromDoubleKeepingPlaces(70), Money::fromDoubleKeepingPlaces(0)}, {QStringLiteral("sales"), QString(), Money::fromDoubleKeepingPlaces(0), Money::fromDoubleKeepingPlaces(70)}},
                                        VoucherType::journal, ContactFixture::on(3, 1), Money::fromMinor(7000)));
        const QString invoice = result(vouchers->createApproved(
            kContact, QStringLiteral("Sale"), {{QStringLiteral("ar"), QString(), Money::fromDoubleKeepingPlaces(100), Money::fromDoubleKeepingPlaces(0)}, {QStringLiteral("sales"), QString(), Money::fromDoubleKeepingPlaces(0), Money::fromDoubleKeepingPlaces(100)}},
            VoucherType::journal, ContactFixture::on(3, 2), Money::fromMinor(10000)));
        QCOMPARE(statementLines(), (QStringList{"invoice 70/0 =70", "invoice 100/0 =170"}));
        result(vouchers->reverseVoucher(invoice));
        // Reversing deletes nothing: the two invoices and the mirror make three rows, of which the
        // statement shows one.
        QCOMPARE(_f.rows(QStringLiteral("SELECT id FROM vouchers")).size(), size_t(3));
        QCOMPARE(statementLines(), (QStringList{"invoice 70/0 =70"}));
        QCOMPARE(result(_f.statements->getBalance(kContact)).balance, 70.0);
    }

    // Only the calendar dates of the bounds count: the whole of both end days is in.
    void boundsTakeWholeLocalDays()
    {
        _f.addContact(kContact, QStringLiteral("Ali"));
        _f.addChart();
        // 2024 is a leap year, so 29 February is the day right before 1 March. The times are
        // local, as the day bounds are.
        const auto at = [](int month, int day, int h, int m, int s) {
            return QDateTime(QDate(2024, month, day), QTime(h, m, s), Qt::LocalTime);
        };
        // The vouchers sit one second apart on either side of the two midnights that limit 1 to 5
        // March.
        const std::vector<std::pair<const char *, QDateTime>> dated{{"feb29", at(2, 29, 23, 59, 59)},
                                                                    {"mar1", at(3, 1, 0, 0, 0)},
                                                                    {"mar5", at(3, 5, 23, 59, 59)},
                                                                    {"mar6", at(3, 6, 0, 0, 0)}};
        // Amounts of 1, 10, 100 and 1000 give each voucher its own digit, so a sum names its
        // vouchers: 110 is mar1 and mar5.
        double amount = 1;
        for (const auto &[id, date] : dated) {
            FixtureVoucher v = voucher(id, 1, {dr("ar", amount), cr("sales", amount)});
            v.date = date;
            _f.addVoucher(v);
            amount *= 10;
        }
        // Compared by the clock, a start at 15:30 would lose mar1 at 00:00:00 and an end at 15:30
        // would lose mar5 at 23:59:59. The running balance starts at 0 within the range: it reads
        // =10, not =11, so feb29 is not carried in.
        QCOMPARE(statementLines(at(3, 1, 15, 30, 0), at(3, 5, 15, 30, 0)), (QStringList{"invoice 10/0 =10", "invoice 100/0 =110"}));
        QCOMPARE(statementLines(std::nullopt, at(3, 1, 15, 30, 0)), (QStringList{"invoice 1/0 =1", "invoice 10/0 =11"}));
        // With only a start, even one at 23:00, the voucher from midnight of that day is in.
        QCOMPARE(statementLines(at(3, 6, 23, 0, 0)), (QStringList{"invoice 1000/0 =1000"}));
        // The summary counts the whole history whatever a statement's dates.
        QCOMPARE(result(_f.statements->getBalance(kContact)).totalDebit, 1111.0);
    }

    void serverIsAskedByServerIdWithTheDays()
    {
        // This server id has to be the one the tenant gives the contact created next, or the
        // request would name a contact it does not hold and fail.
        _f.addContact(kContact, QStringLiteral("Ali"), QStringLiteral("1000"));
        _f.tenant->store(QStringLiteral("contacts")).create(Json{{"name_en", "Ali"}});
        result(_f.statements->getStatementFromApi(kContact, QDateTime(QDate(2024, 3, 1), QTime(15, 30), Qt::LocalTime),
                                                  QDateTime(QDate(2024, 3, 5), QTime(15, 30), Qt::LocalTime)));
        result(_f.statements->getStatementFromApi(kContact));
        const auto sent = _f.tenant->requestsMatching(QStringLiteral("/api/v1/contacts/{id}/statement"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].path, QStringLiteral("/api/v1/contacts/1000/statement"));
        // The time of 15:30 is dropped and only the local dates are sent. The query is compared as
        // text, so the order of from and to counts as well.
        QCOMPARE(sent[0].query.toString(), QStringLiteral("from=2024-03-01&to=2024-03-05"));
        // Bounds that are not given are left out of the query, not sent empty.
        QVERIFY(sent[1].query.isEmpty());
    }

    // The server does not know a local id: the refusal reaches the caller.
    void contactWithoutServerIdIsAskedByItsLocalId()
    {
        _f.addContact(kContact, QStringLiteral("Ali"));
        // outcome() is used because the failure is the expected answer and is inspected here.
        const auto o = outcome(_f.statements->getStatementFromApi(kContact));
        QVERIFY(o.failed());
        // The path shows that the request was really sent, with the local id in place of the
        // missing server id.
        QCOMPARE(_f.tenant->requestsMatching(QStringLiteral("/api/v1/contacts/{id}/statement")).at(0).path,
                 QStringLiteral("/api/v1/contacts/c-1/statement"));
    }

    // The rule these rows fix: a field that is absent or null counts as 0, one of the wrong type
    // is an error, and an entry must have a date.
    void serverStatementIsReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("lines"); // empty with an error
        QTest::addColumn<QString>("totals");    // closing/debit/credit, or "error"
        // The payment's 50 goes to the credit column. The balance of 150 is taken as sent, not
        // worked out from the entry.
        QTest::newRow("a payment line; total_debit stands in for total_owed")
            << QByteArray(R"({"data":{"entries":[{"date":"2024-01-02T00:00:00.000000Z","effect":"payment","effect_amount":50,)"
                          R"("balance":150,"voucher_id":9}],"closing_balance":150,"total_debit":70,"total_credit":20}})")
            << QStringList{"payment 0/50 =150"} << "150/70/20";
        // total_owed, 90, goes before total_debit, 1. total_paid is null, which counts as absent,
        // so total_credit supplies the 40. The missing closing balance reads 0, and a date passes
        // with or without a time.
        QTest::newRow("total_owed and total_paid win; a refund fills neither column")
            << QByteArray(R"({"data":{"entries":[{"date":"2024-01-03","effect":"refund","effect_amount":5},)"
                          R"({"date":"2024-01-04T09:00:00Z","effect":"invoice","effect_amount":30,"balance":null}],)"
                          R"("total_owed":90,"total_debit":1,"total_paid":null,"total_credit":40,"opening_balance":null}})")
            << QStringList{"refund 0/0 =0", "invoice 30/0 =0"} << "0/90/40";
        QTest::newRow("no entries") << QByteArray(R"({"data":{}})") << QStringList{} << "0/0/0";
        QTest::newRow("data is not an object") << QByteArray(R"({"data":[]})") << QStringList{} << "error";
        QTest::newRow("entries is not a list") << QByteArray(R"({"data":{"entries":{}}})") << QStringList{} << "error";
        QTest::newRow("a line without a date") << QByteArray(R"({"data":{"entries":[{"effect":"invoice"}]}})") << QStringList{} << "error";
        QTest::newRow("a date that is not ISO 8601") << QByteArray(R"({"data":{"entries":[{"date":"02/01/2024"}]}})") << QStringList{}
                                                     << "error";
        // Text is not converted, even when it holds a number: "50" is refused, where a missing
        // amount would be 0.
        QTest::newRow("an amount as text") << QByteArray(R"({"data":{"entries":[{"date":"2024-01-02","effect_amount":"50"}]}})")
                                           << QStringList{} << "error";
        // The opening balance is checked for its type although it appears in none of the compared
        // totals.
        QTest::newRow("an opening balance as text") << QByteArray(R"({"data":{"opening_balance":"0"}})") << QStringList{} << "error";
    }
    void serverStatementIsReadStrictly()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, lines);
        QFETCH(QString, totals);
        // The answers must be well-formed JSON, as the parsed value is dereferenced at once; the
        // rows test its shape, not its syntax.
        const Json body = *parseJson(answer);
        if (totals == u"error") {
            QVERIFY_THROWS_EXCEPTION(ContactStatementFormatError, ContactStatementRepository::parseServerStatement(body));
            return;
        }
        const ContactStatementResult r = ContactStatementRepository::parseServerStatement(body);
        QStringList got;
        for (const StatementEntry &e : r.entries) {
            got << lineText(e);
            // The first row sends voucher_id 9 and the entry still has no voucherId: the field
            // holds the device's own id, as "v-2" does in a local statement.
            QVERIFY(!e.voucherId);
        }
        QCOMPARE(got, lines);
        QCOMPARE(QString::number(r.closingBalance) + QLatin1Char('/') + QString::number(r.totalDebit) + QLatin1Char('/')
                     + QString::number(r.totalCredit),
                 totals);
    }

    // The statement the tenant works out of the vouchers it holds carries what the device reads a
    // line's amount from, in the amount's own column, and adds up line by line at the currency's
    // places: each line's amount taken there once, the running balance their exact sum, the
    // closing balance the last line's and the difference of the totals. A reversed voucher and its
    // mirror leave the statement, as they leave the contact's balance.
    void tenantStatementAddsUpLineByLine_data()
    {
        // "reversed" is a customer whose first voucher is reversed after all of them are made.
        QTest::addColumn<QString>("role");
        // The sign is the ledger's, not the statement's: a purchase credits the payable, so it is
        // -200 here and 200/0 in the expected line.
        QTest::addColumn<QList<double>>("moves"); // + the contact's control account debited, − credited
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("totals"); // closing/debit/credit
        QTest::newRow("an invoice, then a payment") << "customer" << QList<double>{100, -60}
                                                    << QStringList{"invoice 100/0 =100", "payment 0/60 =40"} << "40/100/60";
        QTest::newRow("a purchase from a supplier") << "supplier" << QList<double>{-200} << QStringList{"invoice 200/0 =200"}
                                                    << "200/200/0";
        // Three sales of 0.005 at two places: 0.01 each, never a balance rounded again at each line.
        QTest::newRow("amounts finer than the currency")
            << "customer" << QList<double>{0.005, 0.005, 0.005} << QStringList{"invoice 0.01/0 =0.01", "invoice 0.01/0 =0.02", "invoice 0.01/0 =0.03"}
            << "0.03/0.03/0";
        // The 250 and its mirror both go, leaving the payment alone: 0 - 50 = -50.
        QTest::newRow("a reversed invoice") << "reversed" << QList<double>{250, -50} << QStringList{"payment 0/50 =-50"} << "-50/0/50";
    }
    void tenantStatementAddsUpLineByLine()
    {
        QFETCH(QString, role);
        QFETCH(QList<double>, moves);
        QFETCH(QStringList, lines);
        QFETCH(QString, totals);
        FakeTenant &t = *_f.tenant;
        // Two decimal places are what turn 0.005 into 0.01. Three lines then make 0.03, whereas
        // rounding the raw sum of 0.015 once could not reach that.
        t.store(QStringLiteral("currencies")).create(Json{{"currency_code", "SAR"}, {"is_base", true}, {"decimal_places", 2}});
        const bool supplier = role == u"supplier";
        const qint64 control = t.store(QStringLiteral("accounts"))
                                   .create(Json{{"code", supplier ? "2101" : "1105"}, {"nature", supplier ? "credit" : "debit"},
                                                {"default_for", supplier ? "accounts_payable" : "accounts_receivable"}})["id"]
                                   .get<qint64>();
        // The other side of each voucher. It is not marked as a default control account, so its
        // amounts stay out of the statement.
        const qint64 other = t.store(QStringLiteral("accounts")).create(Json{{"code", "1101"}, {"nature", "debit"}})["id"].get<qint64>();
        const qint64 contact =
            t.store(QStringLiteral("contacts")).create(Json{{"name_en", "Ali"}, {"type", supplier ? "supplier" : "customer"},
                                                           {"is_supplier", supplier}})["id"].get<qint64>();
        // The local contact carries the tenant's id, so that the request made for kContact reaches
        // the record created above.
        _f.addContact(kContact, QStringLiteral("Ali"), QString::number(contact), !supplier, supplier);
        std::vector<qint64> made;
        for (qsizetype i = 0; i < moves.size(); ++i) {
            const double amount = std::abs(moves[i]);
            const bool debit = moves[i] > 0;
            // Both lines carry the same amount on opposite sides to keep the voucher balanced: for
            // -60 the control account is credited 60 and the other debited 60.
            const Json lines = Json::array({Json{{"account_id", control}, {"debit", debit ? amount : 0.0}, {"credit", debit ? 0.0 : amount}},
                                            Json{{"account_id", other}, {"debit", debit ? 0.0 : amount}, {"credit", debit ? amount : 0.0}}});
            // The type follows the sign alone, so the supplier's purchase is sent as an RV and is
            // still expected as an invoice: the lines decide, not the type. The date pattern holds
            // for up to nine moves.
            const auto voucher = t.createRecord(QStringLiteral("voucher"),
                                                Json{{"type", debit ? "JV" : "RV"}, {"contact_id", contact}, {"auto_approve", true},
                                                     {"voucher_date", "2024-03-0" + std::to_string(i + 1)}, {"items", lines}});
            // createRecord returns a variant, so this check has to come before the std::get below.
            QVERIFY(std::holds_alternative<Json>(voucher));
            made.push_back(std::get<Json>(voucher)["id"].get<qint64>());
        }
        if (role == u"reversed") {
            // As the server reverses it: the voucher cancelled, a mirror of it approved.
            Json mirror = *t.store(QStringLiteral("vouchers")).find(made.front());
            // A control line of 250/0 becomes 0/250. The swap works on a copy and leaves the
            // stored voucher's items alone.
            for (Json &line : mirror["items"])
                std::swap(line["debit"], line["credit"]);
            t.store(QStringLiteral("vouchers")).update(made.front(), Json{{"status", "cancelled"}});
            // Written straight into the store with its status and link already set. If the mirror
            // counted while the cancelled voucher did not, the closing balance would be -250 - 50
            // = -300.
            t.store(QStringLiteral("vouchers")).create(Json{{"type", "JV"}, {"contact_id", contact}, {"status", "approved"},
                                                          {"reverse_of_id", made.front()}, {"voucher_date", "2024-03-05"},
                                                          {"items", mirror["items"]}});
        }

        const ContactStatementResult r = result(_f.statements->getStatementFromApi(kContact));
        QStringList got;
        double running = 0;
        for (const StatementEntry &e : r.entries) {
            got << lineText(e);
            // An entry fills just one of the two columns, so their sum is its amount. The -1 makes
            // a missing amount fail, since the sum is not negative in these rows.
            QCOMPARE(e.amount.value_or(-1), e.debit + e.credit);
            running = e.balance;
        }
        QCOMPARE(got, lines);
        QCOMPARE(QString::number(r.closingBalance) + QLatin1Char('/') + QString::number(r.totalDebit) + QLatin1Char('/')
                     + QString::number(r.totalCredit),
                 totals);
        QCOMPARE(r.closingBalance, running);
        // Compared as Money, because subtracting two doubles can leave a tiny remainder that would
        // fail an exact comparison.
        QCOMPARE(Money::fromDouble(r.closingBalance), Money::fromDouble(r.totalDebit) - Money::fromDouble(r.totalCredit));
    }

    void serverLinesAreDatedAndTranslated()
    {
        // The entry leaves out balance and voucher_id, which a line may lack.
        const ContactStatementResult r = ContactStatementRepository::parseServerStatement(*parseJson(QByteArray(
            R"({"data":{"entries":[{"date":"2024-01-02T00:00:00.000000Z","voucher_number":"RV-7","voucher_type":"RV",)"
            R"("description":"Customer payment","effect":"payment","effect_amount":50}]}})")));
        QCOMPARE(r.entries.size(), size_t(1));
        const StatementEntry &e = r.entries[0];
        // The Z is honoured: the moment is midnight UTC whatever the machine's time zone, and the
        // six fractional digits are accepted.
        QCOMPARE(e.date, QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC));
        QCOMPARE(e.voucherNumber, QStringLiteral("RV-7"));
        QCOMPARE(e.voucherType, QStringLiteral("RV"));
        QCOMPARE(e.description, QStringLiteral("دفعة\u00A0من\u00A0عميل"));
        QCOMPARE(e.amount, std::optional<double>(50));
    }

    void ordersOfTheContactNewestFirst()
    {
        // The older order is inserted first, so insertion order would not pass. The order of c-2
        // lies between the two in time, so a missing filter would show up in the middle of the
        // list.
        _f.exec(QStringLiteral("INSERT INTO orders (id, order_amount, customer_id, created_at) VALUES "
                               "('o-old', 10, ?, 1700000000), ('o-new', 20, ?, 1700000900), ('o-other', 30, 'c-2', 1700000500)"),
                {kContact, kContact});
        QStringList ids;
        for (const Order &o : result(_f.statements->getOrdersForContact(kContact)))
            ids << o.id;
        QCOMPARE(ids, (QStringList{"o-new", "o-old"}));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included
// below, after the class.
VELMORA_TEST_GUILESS_MAIN(ContactStatementTest)
#include "tst_contact_statement.moc"
