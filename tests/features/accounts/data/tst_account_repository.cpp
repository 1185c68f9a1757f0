// Default accounts, free child codes and the cash account of a currency.
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "features/accounts/data/account_repository.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

using OptionalText = std::optional<QString>;

namespace {

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC); }
    QCoro::Task<void> sleep(std::chrono::milliseconds) override { co_return; }
};

struct Fixture {
    test::TestEnvironment env;
    // Should the copy fail, the file is made at the first statement as usual, only slower.
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope{{clockProvider.overrideWithValue(std::make_shared<FixedClock>())}};
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);
    std::shared_ptr<AccountRepository> accounts = scope.read(accountRepositoryProvider);

    ~Fixture() { scope.disposeAll(); }

    void add(const QString &id, const QString &code, AccountsCompanion rest = {})
    {
        if (!rest.createdAt.present())
            rest.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + qint64(++_added) * 60);
        test::result(db->into(db->accounts())
                         .insert(AccountsCompanion::insert(id, code, QStringLiteral("Account ") + code, AccountType::asset,
                                                           AccountNature::debit, rest)));
    }
    std::vector<QueryRow> queue()
    {
        return test::result(db->customSelect(QStringLiteral("SELECT * FROM sync_queue ORDER BY id")).get());
    }

private:
    int _added = 0;
};

QSet<QString> codeRange(const QString &prefix, int from, int to, int width = 0)
{
    QSet<QString> out;
    for (int n = from; n <= to; ++n)
        out.insert(prefix + QString::number(n).rightJustified(width, u'0'));
    return out;
}

} // namespace

class AccountRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oldestActiveDefaultAccountWins()
    {
        Fixture fx;
        const OptionalText mainCash = AccountRole::mainCash;
        fx.add("retired", "1110", {.defaultFor = mainCash, .active = false}); // oldest of all, but deleted
        fx.add("first", "1111", {.defaultFor = mainCash});
        fx.add("second", "1112", {.defaultFor = mainCash});
        fx.add("bank", "1120", {.defaultFor = OptionalText(AccountRole::bank)});

        QCOMPARE(test::result(fx.accounts->getDefaultAccount(AccountRole::mainCash))->id, QStringLiteral("first"));
        QCOMPARE(test::result(fx.accounts->getDefaultAccount(AccountRole::bank))->id, QStringLiteral("bank"));
        QVERIFY(!test::result(fx.accounts->getDefaultAccount(AccountRole::cogs)));

        // Once the first is deleted, the next oldest.
        auto update = fx.db->update(fx.db->accounts());
        update.where(fx.db->accounts().id.equals(QStringLiteral("first")));
        test::result(update.write(AccountsCompanion{.active = false}));
        QCOMPARE(test::result(fx.accounts->getDefaultAccount(AccountRole::mainCash))->id, QStringLiteral("second"));
        // getById still finds a deleted account.
        QVERIFY(test::result(fx.accounts->getById("retired")));
    }

    void freeChildCode_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<OptionalText>("expected");
        QTest::newRow("next after taken") << "1100" << QStringList{"1101", "1102"} << OptionalText("1103");
        QTest::newRow("range full: one digit") << "1100" << codeRange("", 1101, 1199).values() << OptionalText("11001");
        QTest::newRow("no trailing zero: one digit") << "1101" << QStringList{} << OptionalText("11011");
        QTest::newRow("digits taken: two digits") << "1101" << codeRange("1101", 1, 9).values() << OptionalText("110101");
        QTest::newRow("not a number") << "A1" << QStringList{} << OptionalText("A11");
        QTest::newRow("zero") << "0" << QStringList{} << OptionalText("1");
        QTest::newRow("parent 1000") << "1000" << QStringList{"1001"} << OptionalText("1002");
        QTest::newRow("every candidate taken")
            << "A" << (codeRange("A", 1, 9) + codeRange("A", 1, 99, 2)).values() << OptionalText();
    }
    void freeChildCode()
    {
        QFETCH(QString, parent);
        QFETCH(QStringList, taken);
        QFETCH(OptionalText, expected);
        QCOMPARE(AccountRepository::freeChildCode(parent, QSet<QString>(taken.begin(), taken.end())), expected);
    }

    void nextFreeChildCodeCountsDeletedAccounts()
    {
        Fixture fx;
        fx.add("a", "1101", {.active = false});
        QCOMPARE(test::result(fx.accounts->nextFreeChildCode("1100")), OptionalText("1102"));
    }

    void currencyCashAccount_data()
    {
        QTest::addColumn<QString>("mainCashCode"); // empty: no main cash account
        QTest::addColumn<QString>("parentCode");   // empty: none; "missing": names no stored account
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<OptionalText>("expectedCode");
        QTest::addColumn<bool>("underParent");

        QTest::newRow("next child of main cash's parent") << "1111" << "1100" << QStringList{"1101"}
                                                          << OptionalText("1102") << true;
        QTest::newRow("main cash without parent: from its own code") << "1111" << "" << QStringList{}
                                                                     << OptionalText("11111") << false;
        QTest::newRow("parent row missing: from main cash's code") << "1111" << "missing" << QStringList{}
                                                                   << OptionalText("11111") << false;
        QTest::newRow("no main cash: from 1000") << "" << "" << QStringList{} << OptionalText("1001") << false;
        QTest::newRow("no free code: none")
            << "" << "" << (codeRange("", 1001, 1999) + codeRange("1000", 1, 9) + codeRange("1000", 1, 99, 2)).values()
            << OptionalText() << false;
    }
    void currencyCashAccount()
    {
        QFETCH(QString, mainCashCode);
        QFETCH(QString, parentCode);
        QFETCH(QStringList, taken);
        QFETCH(OptionalText, expectedCode);
        QFETCH(bool, underParent);

        Fixture fx;
        test::result(fx.db->into(fx.db->currencies())
                         .insert(CurrenciesCompanion::insert("cur-usd", "USD", "$", {.serverId = OptionalText("12")})));
        if (!parentCode.isEmpty() && parentCode != u"missing")
            fx.add("parent", parentCode);
        if (!mainCashCode.isEmpty()) {
            const OptionalText parentId = parentCode.isEmpty() ? OptionalText() : OptionalText(parentCode == u"missing" ? "gone" : "parent");
            fx.add("main-cash", mainCashCode, {.parentId = parentId, .defaultFor = OptionalText(AccountRole::mainCash)});
        }
        std::vector<AccountsCompanion> rows;
        for (const QString &code : taken)
            rows.push_back(AccountsCompanion::insert(newUuidV4(), code, code, AccountType::asset, AccountNature::debit));
        test::finish(fx.db->into(fx.db->accounts()).insertAll(rows));

        const std::optional<Account> made = test::result(fx.accounts->ensureCurrencyCashAccount("usd", "cur-usd"));
        QCOMPARE(made ? OptionalText(made->code) : OptionalText(), expectedCode);
        if (!made) {
            QVERIFY(fx.queue().empty());
            return;
        }
        QCOMPARE(made->name, QStringLiteral("USD Cash"));
        QCOMPARE(made->nameAr, OptionalText("صندوق USD"));
        QCOMPARE(made->nature, AccountNature::debit);
        QCOMPARE(made->type, AccountType::asset);
        QCOMPARE(made->subType, OptionalText(kCashAccountSubType));
        QCOMPARE(made->currencyId, OptionalText("cur-usd"));
        QCOMPARE(made->parentId, underParent ? OptionalText("parent") : OptionalText());
        QVERIFY(made->active && !made->synced && !made->serverId);
        QCOMPARE(made->createdAt.toSecsSinceEpoch(), qint64(1'800'000'000));

        // Stored and queued for the server together.
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/accounts"));
        QCOMPARE(queued[0].read<QString>(u"method"), QStringLiteral("POST"));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        QCOMPARE(queued[0].read<QString>(u"entity_type"), QStringLiteral("account"));
        QCOMPARE(queued[0].read<QString>(u"entity_id"), made->id);
        Json expected = {{"local_id", made->id.toStdString()},
                         {"code", expectedCode->toStdString()},
                         {"name_ar", "صندوق USD"},
                         {"name_en", "USD Cash"},
                         {"type", "asset"},
                         {"nature", "debit"},
                         {"is_parent", false},
                         {"reconcile", false},
                         {"deprecated", false},
                         {"opening_balance", 0.0}};
        if (underParent)
            expected["parent_id"] = "parent";
        expected["sub_type"] = "asset_cash";
        expected["currency_id"] = 12; // the currency's server id, as a number
        QCOMPARE(queued[0].read<QString>(u"payload"), toJsonText(expected));

        // A second call finds the account the first made.
        const std::optional<Account> again = test::result(fx.accounts->ensureCurrencyCashAccount("usd", "cur-usd"));
        QCOMPARE(again->id, made->id);
        QCOMPARE(fx.queue().size(), size_t(1));
    }

    void currencyWithoutServerIdSendsItsLocalId()
    {
        Fixture fx;
        test::result(fx.db->into(fx.db->currencies()).insert(CurrenciesCompanion::insert("cur-eur", "EUR", "€")));
        const auto made = test::result(fx.accounts->ensureCurrencyCashAccount("eur", "cur-eur"));
        QVERIFY(made);
        const Json payload = *parseJson(fx.queue().front().read<QString>(u"payload"));
        QCOMPARE(jsonString(payload["currency_id"]), QStringLiteral("cur-eur"));
    }
};

VELMORA_TEST_GUILESS_MAIN(AccountRepositoryTest)
#include "tst_account_repository.moc"
