// What a user types into the journal entry form and the quick voucher forms is what the tenant
// and every device hold, field by field and line by line: a journal entry with a cost centre and
// a note on each line, and quick vouchers in the base currency and in dollars; each saved on
// device A, pushed, pulled on a fresh device B and compared there and on the tenant with what was
// typed.
#include "core/db/database_test_support.h"
#include "features/vouchers/data/voucher_repository.h"
#include "features/vouchers/providers/journal_entry_providers.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

QString idText(qint64 id)
{
    return QString::number(id);
}

} // namespace

class VoucherFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;

    QString local(const char *table, qint64 serverId) { return _f.a().localIdOf(QString::fromLatin1(table), serverId); }

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    // A journal entry of two lines, each with its note, the first on a cost centre.
    void journalEntry_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void journalEntry()
    {
        QFETCH(bool, online);
        const FieldShop &s = _f.shop();
        SyncFixture &a = _f.a();
        a.setOnline(online);
        JournalEntryDraft draft;
        draft.scale = 3;
        draft.type = QStringLiteral("JV");
        draft.date = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        draft.description = QStringLiteral("إيجار شهر مارس");
        draft.contactId = local("contacts", s.supplier);
        draft.lines = {JournalEntryLine{.accountId = local("accounts", s.rent),
                                        .debit = Money::fromDouble(412.125, 3),
                                        .credit = Money::zero(3),
                                        .description = QStringLiteral("إيجار المحل"),
                                        .costCenterId = local("cost_centers", s.salesCentre)},
                       JournalEntryLine{.accountId = local("accounts", s.cash),
                                        .debit = Money::zero(3),
                                        .credit = Money::fromDouble(412.125, 3),
                                        .description = QStringLiteral("Paid from the till")}};
        const QString id = result(saveJournalEntry(a.scope().read(voucherRepositoryProvider), draft));
        a.setOnline(true);
        a.syncOnce();
        const FieldRoundTrip::Typed header{{"type", "JV"}, {"description", "إيجار شهر مارس"}, {"voucher_date", "2024-03-05"},
                                           {"contact_id", idText(s.supplier)}};
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("voucher"), header), QStringList());
        expectNone(_f.differences(QStringLiteral("voucher"), id, header));
        expectNone(_f.lineDifferences(QStringLiteral("voucher"), QStringLiteral("voucher_line"), id, "items", "voucher_id",
                                      {{{"account_id", idText(s.rent)}, {"debit", "412.125"}, {"credit", "0"},
                                        {"description", "إيجار المحل"}, {"cost_center_id", idText(s.salesCentre)}},
                                       {{"account_id", idText(s.cash)}, {"debit", "0"}, {"credit", "412.125"},
                                        {"description", "Paid from the till"}}}));
    }

    // A quick expense and a quick receipt, in the base currency and in dollars, approved at once:
    // each booked in the base currency at its rate, each line saying what it was in dollars.
    void quickVoucher_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("dollars");
        QTest::newRow("an expense in dinars") << "PV" << false;
        QTest::newRow("an expense in dollars") << "PV" << true;
        QTest::newRow("a receipt in dollars") << "RV" << true;
    }
    void quickVoucher()
    {
        QFETCH(QString, type);
        QFETCH(bool, dollars);
        const FieldShop &s = _f.shop();
        SyncFixture &a = _f.a();
        const bool expense = type == QLatin1String("PV");
        const qint64 counter = expense ? s.rent : s.sales;
        QuickVoucher v;
        v.type = type;
        v.cashAccount = {local("accounts", s.cash), QStringLiteral("Main cash")};
        v.counterAccount = {local("accounts", counter), QString()};
        v.amount = Money::fromDouble(100.25, dollars ? 2 : 3);
        v.description = QStringLiteral("كهرباء شهر مارس");
        if (dollars) {
            v.currencyId = local("currencies", s.usd);
            v.exchangeRate = 0.307;
        }
        v.voucherDate = QDateTime(QDate(2024, 3, 6), QTime(9, 30));
        v.approveNow = true;
        const QString id = result(createQuickVoucher(a.scope().read(voucherRepositoryProvider), v));
        a.syncOnce();

        const QString base = dollars ? QStringLiteral("30.777") : QStringLiteral("100.25"); // 100.25 × 0.307 = 30.77675
        FieldRoundTrip::Typed first{{"account_id", idText(expense ? counter : s.cash)}, {"debit", base}, {"credit", "0"},
                                    {"description", "كهرباء شهر مارس"}};
        FieldRoundTrip::Typed second{{"account_id", idText(expense ? s.cash : counter)}, {"debit", "0"}, {"credit", base},
                                     {"description", "كهرباء شهر مارس"}};
        if (dollars) {
            for (FieldRoundTrip::Typed *line : {&first, &second}) {
                line->push_back({"currency_id", idText(s.usd)});
                line->push_back({"exchange_rate", "0.307"});
                line->push_back({"amount_currency", "100.25"});
            }
        }
        // A quick expense goes under the server's own type of it ("EV"), which the device keeps as
        // its own type.
        expectNone(_f.differences(QStringLiteral("voucher"), id,
                                  {{"description", "كهرباء شهر مارس"}, {"voucher_date", "2024-03-06"}, {"status", "approved"}},
                                  {"type"}));
        expectNone(_f.lineDifferences(QStringLiteral("voucher"), QStringLiteral("voucher_line"), id, "items", "voucher_id",
                                      {first, second}));
        // The ledger moved by the base amount on every side.
        QCOMPARE(_f.a().column(QStringLiteral("SELECT current_balance FROM accounts WHERE id = ?"), {local("accounts", s.cash)}),
                 QStringList{expense ? QLatin1Char('-') + base : base});
    }
};

VELMORA_TEST_GUILESS_MAIN(VoucherFieldsTest)

#include "tst_voucher_fields.moc"
