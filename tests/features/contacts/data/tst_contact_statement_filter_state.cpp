// The statement filter: its saved form, byte for byte since presets are recognised by it, what a
// damaged preset restores as, which lines it lets through and how a line's kind is told.
#include "features/contacts/data/contact_statement_filter_state.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Lets the enum travel in a QVariant, which the data table of `classifyType` needs for its `kind`
// column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(velmora::VoucherTxnKind)

namespace {

// Builds a line from its two amounts and defaults for the rest, so a test names only what its
// criterion looks at. The default is a JV without an effect, dated noon on 5 March 2024.
StatementEntry entry(double debit, double credit, QDateTime date = QDateTime(QDate(2024, 3, 5), QTime(12, 0)),
                     QString type = QStringLiteral("JV"), std::optional<QString> effect = std::nullopt)
{
    StatementEntry e;
    e.debit = debit;
    e.credit = credit;
    e.date = std::move(date);
    e.voucherType = std::move(type);
    e.effect = std::move(effect);
    return e;
}

} // namespace

class ContactStatementFilterStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Unset dates and amounts are written as null, and unset choices by name as "any" or "none".
    // No key is left out, and the order of the keys is part of the expected text.
    void emptyFilterSavesAsItAlwaysHas()
    {
        const ContactStatementFilterState empty;
        QCOMPARE(empty.toJson(), QStringLiteral(R"({"date_from":null,"date_to":null,"amount_min":null,"amount_max":null,)"
                                                R"("txn_kind":"any","payment_status":"any","sort":"none"})"));
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.activeCount(), 0);
    }

    void fullFilterRoundTrips()
    {
        // Each criterion is set, so the count below is five: the two dates count as one, and so do
        // the two amounts. The first date has 123 milliseconds, which must survive saving.
        const ContactStatementFilterState f{
            .dateRange = {QDateTime::fromMSecsSinceEpoch(1709251200123, Qt::LocalTime), QDateTime::fromMSecsSinceEpoch(1709683199000, Qt::LocalTime)},
            .amountRange = {15.5, 200.0},
            .txnKind = VoucherTxnKind::payment,
            .paymentStatus = PaymentStatus::partial,
            .sort = AmountSort::desc};
        // A whole amount keeps its decimal, 200.0 and not 200, because the comparison is by text.
        QCOMPARE(f.toJson(), QStringLiteral(R"({"date_from":1709251200123,"date_to":1709683199000,"amount_min":15.5,"amount_max":200.0,)"
                                            R"("txn_kind":"payment","payment_status":"partial","sort":"desc"})"));
        QCOMPARE(f.activeCount(), 5);
        QCOMPARE(ContactStatementFilterState::fromJson(f.toJson()), f);
        // The display texts carry the enum's name in front, unlike the saved form, which holds
        // just "payment".
        QCOMPARE(voucherTxnKindText(f.txnKind), QStringLiteral("VoucherTxnKind.payment"));
        QCOMPARE(paymentStatusText(f.paymentStatus), QStringLiteral("PaymentStatus.partial"));
    }

    // An argument of `nullopt` keeps the old value, whereas an empty range is a value and clears
    // the old one.
    void copyWithReplacesOnlyWhatIsGiven()
    {
        const ContactStatementFilterState f = ContactStatementFilterState{}.copyWith(
            DateRange{QDateTime(QDate(2024, 3, 1), QTime(0, 0)), std::nullopt}, AmountRange{10.0, std::nullopt}, VoucherTxnKind::invoice);
        // Keeps the date range and the kind, clears the amounts and sets the status, which leaves
        // three active criteria.
        const ContactStatementFilterState g = f.copyWith(std::nullopt, AmountRange{}, std::nullopt, PaymentStatus::paid);
        QCOMPARE(g.dateRange, f.dateRange);
        QVERIFY(!g.amountRange.isActive());
        QCOMPARE(g.txnKind, VoucherTxnKind::invoice);
        QCOMPARE(g.paymentStatus, PaymentStatus::paid);
        QCOMPARE(g.activeCount(), 3);
    }

    // A payment status counts and saves, yet lets every line through: no line carries one.
    void paymentStatusAloneNarrowsNothing()
    {
        const ContactStatementFilterState f = ContactStatementFilterState{}.copyWith(std::nullopt, std::nullopt, std::nullopt,
                                                                                     PaymentStatus::paid);
        QVERIFY(!f.isEmpty());
        QCOMPARE(f.activeCount(), 1);
        QVERIFY(f.matches(entry(0, 40)));
        // The date here is invalid, which makes no difference as long as the filter has no date
        // range.
        QVERIFY(f.matches(entry(100, 0, {}, QStringLiteral("RV"), QStringLiteral("payment"))));
    }

    // Text that cannot be read as an object restores as the empty filter. Inside an object, a bad
    // value usually costs only its own field.
    void restoreOfADamagedPreset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("restored"); // its toJson
        const QString empty = ContactStatementFilterState{}.toJson();
        QTest::newRow("empty text") << QString() << empty;
        QTest::newRow("a list") << QStringLiteral("[1]") << empty;
        QTest::newRow("not JSON") << QStringLiteral("{date_from: 1") << empty;
        // Names are compared with their case, so "Payment" and "ASC" fall back to "any" and
        // "none", while the valid "paid" beside them is kept.
        QTest::newRow("a name in another case") << QStringLiteral(R"({"txn_kind":"Payment","sort":"ASC","payment_status":"paid"})")
                                                << QStringLiteral(R"({"date_from":null,"date_to":null,"amount_min":null,"amount_max":null,)"
                                                                  R"("txn_kind":"any","payment_status":"paid","sort":"none"})");
        // Amounts may be given as text: " 15 " is trimmed and read as 15.0, and "abc" becomes
        // null.
        QTest::newRow("amounts as text") << QStringLiteral(R"({"amount_min":" 15 ","amount_max":"abc"})")
                                         << QStringLiteral(R"({"date_from":null,"date_to":null,"amount_min":15.0,"amount_max":null,)"
                                                           R"("txn_kind":"any","payment_status":"any","sort":"none"})");
        // Dates are stricter than amounts: neither digits in a string nor a number with a fraction
        // is accepted.
        QTest::newRow("dates that are not integers") << QStringLiteral(R"({"date_from":"1709251200000","date_to":1709251200000.5})")
                                                     << empty;
        // An integer out of range discards the whole filter, so the valid "asc" is lost too.
        QTest::newRow("a date beyond the date-times") << QStringLiteral(R"({"date_from":8640000000000001,"sort":"asc"})") << empty;
        // Zero is a real date and must not be taken for an unset one.
        QTest::newRow("the epoch") << QStringLiteral(R"({"date_from":0})")
                                   << QStringLiteral(R"({"date_from":0,"date_to":null,"amount_min":null,)"
                                                     R"("amount_max":null,"txn_kind":"any","payment_status":"any","sort":"none"})");
    }
    void restoreOfADamagedPreset()
    {
        QFETCH(QString, text);
        QFETCH(QString, restored);
        QCOMPARE(ContactStatementFilterState::fromJson(text).toJson(), restored);
    }

    // `fromMap` throws for a date out of range, where `fromJson` gives an empty filter. Null, or a
    // value of the wrong type such as true for an amount, is simply read as unset.
    void fromMapRefusesOnlyADateOutOfRange()
    {
        QVERIFY_THROWS_EXCEPTION(FilterFormatError, ContactStatementFilterState::fromMap(Json{{"date_to", 9'000'000'000'000'000}}));
        QCOMPARE(ContactStatementFilterState::fromMap(Json{{"date_to", nullptr}, {"amount_max", true}}), ContactStatementFilterState{});
    }

    // The rows are tried against amounts from 50 to 100 and an end of 23:59:59 on 5 March. An
    // offset of -60 puts a line one minute before that end, so only its amount decides.
    void matchesBoundsInclusively_data()
    {
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<int>("secondsAfterTo");
        QTest::addColumn<bool>("passes");
        QTest::newRow("credit 40 under a minimum of 50") << 0.0 << 40.0 << -60 << false;
        QTest::newRow("debit 50 at the minimum") << 50.0 << 0.0 << -60 << true;
        QTest::newRow("debit 120 over the maximum") << 120.0 << 0.0 << -60 << false;
        // Both ends belong to the range: a line on the very second of the end passes, and one a
        // second later does not.
        QTest::newRow("exactly at the to date") << 60.0 << 0.0 << 0 << true;
        QTest::newRow("a second after it") << 60.0 << 0.0 << 1 << false;
    }
    void matchesBoundsInclusively()
    {
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(int, secondsAfterTo);
        QFETCH(bool, passes);
        const QDateTime to(QDate(2024, 3, 5), QTime(23, 59, 59));
        const ContactStatementFilterState f{.dateRange = {QDateTime(QDate(2024, 3, 1), QTime(0, 0)), to}, .amountRange = {50.0, 100.0}};
        QCOMPARE(f.matches(entry(debit, credit, to.addSecs(secondsAfterTo))), passes);
        // A maximum alone: the credit of a payment line is its amount.
        const ContactStatementFilterState max{.amountRange = {std::nullopt, 40.0}};
        QVERIFY(max.matches(entry(0, 40)));
        // One cent above the maximum is enough to be left out, while exactly 40 passed.
        QVERIFY(!max.matches(entry(0, 40.01)));
    }

    // The rows fix which rule wins when type and effect disagree. SALES_RETURN is a refund despite
    // its invoice effect, a payment effect outweighs JV, and an invoice effect does not. "pv"
    // alone is a payment in either case, yet PURCHASE_PV is an invoice.
    void classifyType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<VoucherTxnKind>("kind");
        QTest::newRow("a sales return") << "SALES_RETURN" << "invoice" << VoucherTxnKind::refund;
        QTest::newRow("pv in lower case") << "pv" << "other" << VoucherTxnKind::payment;
        QTest::newRow("an invoice effect on a JV") << "JV" << "invoice" << VoucherTxnKind::journal;
        QTest::newRow("a debit note") << "DN" << "other" << VoucherTxnKind::invoice;
        QTest::newRow("the effect first") << "JV" << "payment" << VoucherTxnKind::payment;
        QTest::newRow("a refund effect") << "RV" << "refund" << VoucherTxnKind::refund;
        QTest::newRow("POS_RV is an invoice") << "POS_RV" << "invoice" << VoucherTxnKind::invoice;
        QTest::newRow("a purchase invoice by the last rule") << "PURCHASE_PV" << "" << VoucherTxnKind::invoice;
        QTest::newRow("a payment by name") << "SUPPLIER_PAYMENT" << "" << VoucherTxnKind::payment;
        QTest::newRow("a journal by name") << "GENERAL_JOURNAL" << "" << VoucherTxnKind::journal;
    }
    void classifyType()
    {
        QFETCH(QString, type);
        QFETCH(QString, effect);
        QFETCH(VoucherTxnKind, kind);
        QCOMPARE(ContactStatementFilterState::classifyType(type, effect), kind);
        // The kind criterion of matches goes by it.
        const ContactStatementFilterState f{.txnKind = kind};
        // The date is the helper's own default, written out only to reach the two arguments after
        // it. The filter has no other criterion, so the line passes by its kind alone.
        QVERIFY(f.matches(entry(10, 0, QDateTime(QDate(2024, 3, 5), QTime(12, 0)), type, effect)));
    }
};

VELMORA_TEST_APPLESS_MAIN(ContactStatementFilterStateTest)
#include "tst_contact_statement_filter_state.moc"
