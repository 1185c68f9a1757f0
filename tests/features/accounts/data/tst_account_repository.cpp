// Default accounts, free child codes, the cash account of a currency, and account edits, deletes
// and watched lists with what each queues for the server.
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

// Gives a constant time, so the createdAt of an account the repository makes can be checked to the
// second. The value lies well after the times Fixture::add hands out from 1'700'000'000 on, and
// sleep finishes at once, so code waiting on this clock is not held up.
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC); }
    QCoro::Task<void> sleep(std::chrono::milliseconds) override { co_return; }
};

// Members are built in the order they are declared, and that order matters: the environment and
// the copied database come first, then the scope with its fixed clock, then the database and
// repository read from that scope. The destructor body runs before the members go, so the scope is
// disposed while db and accounts are still held.
struct Fixture {
    test::TestEnvironment env;
    // Should the copy fail, the file is made at the first statement as usual, only slower.
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope{{clockProvider.overrideWithValue(std::make_shared<FixedClock>())}};
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);
    std::shared_ptr<AccountRepository> accounts = scope.read(accountRepositoryProvider);

    ~Fixture() { scope.disposeAll(); }

    // Writes the row straight into the table, past the repository, so seeding queues nothing for
    // the server and the tests can count queue rows from zero.
    void add(const QString &id, const QString &code, AccountsCompanion rest = {})
    {
        // Rows without a time of their own are a minute apart in the order they are added: the
        // first gets 1'700'000'060, the second 1'700'000'120. Tests about the oldest account rely
        // on this.
        if (!rest.createdAt.present())
            rest.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + qint64(++_added) * 60);
        // The type is a required argument of insert as well as a field of rest, so it is taken
        // from rest when given there and is asset otherwise. The nature is debit whatever the
        // type.
        const QString type = rest.type.valueOr(AccountType::asset);
        test::result(db->into(db->accounts())
                         .insert(AccountsCompanion::insert(id, code, QStringLiteral("Account ") + code, type,
                                                           AccountNature::debit, rest)));
    }
    // Ordered by id, so index 0 is the entry queued first and a follow-up to it stands at index 1.
    std::vector<QueryRow> queue()
    {
        return test::result(db->customSelect(QStringLiteral("SELECT * FROM sync_queue ORDER BY id")).get());
    }
    // Dereferences the result unchecked, so the id must name a stored account. A deleted one will
    // do, since getById finds those too.
    Account row(const QString &id) { return *test::result(accounts->getById(id)); }
    // There is no WHERE: every entry in the queue at that moment takes the status, while entries
    // queued later keep their own. When a test calls this therefore decides what the next
    // repository call sees.
    void setQueueStatus(const QString &status)
    {
        test::finish(db->customStatement(QStringLiteral("UPDATE sync_queue SET status = ?"), {status}));
    }
    // A watched list's ids once it has delivered.
    QStringList watched(std::function<WatchSubscription(AccountsHandler)> subscribe)
    {
        // An optional, so that a list delivered empty is not mistaken for one that has not arrived
        // yet.
        std::optional<QStringList> ids;
        // The subscription is held in s for the length of the wait. It is declared after ids,
        // which its handler writes to by reference, so it is destroyed first.
        WatchSubscription s = subscribe([&ids](std::vector<Account> rows) {
            QStringList out;
            for (const auto &r : rows)
                out << r.id;
            ids = out;
        });
        // Runs the event loop for up to five seconds, returning as soon as a list is there. On a
        // timeout the caller gets a marker text, which fails its comparison with a readable reason
        // even where an empty list was expected.
        if (!QTest::qWaitFor([&ids] { return ids.has_value(); }, 5000))
            return {QStringLiteral("<nothing delivered>")};
        return ids.value_or(QStringList{QStringLiteral("<nothing delivered>")});
    }

private:
    int _added = 0;
};

// A new asset account with an opening balance of 25000 minor units, read back from the row as
// 250.0. No Arabic name is set.
NewAccount accountEditNew(const QString &code, std::optional<QString> parentId = std::nullopt)
{
    NewAccount a;
    a.code = code;
    a.name = QStringLiteral("Cash ") + code;
    a.nature = AccountNature::debit;
    a.type = AccountType::asset;
    a.parentId = std::move(parentId);
    a.openingBalance = Money::fromMinor(25000);
    return a;
}

// The counterpart for update, with another name and an opening balance of 300.0. Parent, sub type,
// Arabic name and default role are left unset, and an update takes that as clearing them: an
// account that had a parent becomes a root unless the test sets parentId.
AccountChanges accountEditChanges(const QString &code)
{
    AccountChanges c;
    c.code = code;
    c.name = QStringLiteral("Till");
    c.type = AccountType::asset;
    c.nature = AccountNature::debit;
    c.openingBalance = Money::fromMinor(30000);
    return c;
}

// Both ends are included. A width pads the number with zeros: codeRange("A", 1, 99, 2) gives A01
// to A99, while the default of 0 leaves numbers as they are, so codeRange("1101", 1, 9) gives
// 11011 to 11019.
QSet<QString> codeRange(const QString &prefix, int from, int to, int width = 0)
{
    QSet<QString> out;
    for (int n = from; n <= to; ++n)
        out.insert(prefix + QString::number(n).rightJustified(width, u'0'));
    return out;
}

} // namespace

// A slot whose name ends in _data supplies the rows for the slot it is named after, which runs
// once per row. Each run that needs the database builds its own Fixture, and the checks on queue
// size count on starting from an empty queue.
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
        // No account was given this role, so the result is empty rather than some other account.
        QVERIFY(!test::result(fx.accounts->getDefaultAccount(AccountRole::cogs)));

        // Once the first is deleted, the next oldest.
        auto update = fx.db->update(fx.db->accounts());
        // Changed directly in the table: "first" keeps its main cash role and only stops being
        // active, so it is the active flag alone that passes the role on to "second".
        update.where(fx.db->accounts().id.equals(QStringLiteral("first")));
        test::result(update.write(AccountsCompanion{.active = false}));
        QCOMPARE(test::result(fx.accounts->getDefaultAccount(AccountRole::mainCash))->id, QStringLiteral("second"));
        // getById still finds a deleted account.
        QVERIFY(test::result(fx.accounts->getById("retired")));
    }

    // The rows walk through the search in the order it falls back: first the numbers that fit in
    // the parent's trailing zeros, then one digit appended to the parent's code, then two digits,
    // and at last no code at all.
    void freeChildCode_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<OptionalText>("expected");
        QTest::newRow("next after taken") << "1100" << QStringList{"1101", "1102"} << OptionalText("1103");
        // 1101 to 1199 are the 99 codes that fit in the two trailing zeros of 1100. The next
        // number, 1200, would no longer lie under the parent, so a digit is appended instead: 1100
        // and 1 give 11001.
        QTest::newRow("range full: one digit") << "1100" << codeRange("", 1101, 1199).values() << OptionalText("11001");
        QTest::newRow("no trailing zero: one digit") << "1101" << QStringList{} << OptionalText("11011");
        // With 11011 to 11019 gone, the two digits start at 01, which makes 110101.
        QTest::newRow("digits taken: two digits") << "1101" << codeRange("1101", 1, 9).values() << OptionalText("110101");
        // A code with a letter has no numeric range to step through, even if it ends in a digit,
        // so the search begins with the appended digit.
        QTest::newRow("not a number") << "A1" << QStringList{} << OptionalText("A11");
        // The result is the number after 0, not the text "0" with a digit appended, which would be
        // 01.
        QTest::newRow("zero") << "0" << QStringList{} << OptionalText("1");
        QTest::newRow("parent 1000") << "1000" << QStringList{"1001"} << OptionalText("1002");
        // A1 to A9 and A01 to A99 are all the candidates for this parent, 108 in all. Once they
        // are taken the search ends with an empty result; it does not go on to three digits.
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
        // The deleted account still holds 1101, so that code is not handed out a second time.
        QCOMPARE(test::result(fx.accounts->nextFreeChildCode("1100")), OptionalText("1102"));
    }

    void currencyCashAccount_data()
    {
        QTest::addColumn<QString>("mainCashCode"); // empty: no main cash account
        QTest::addColumn<QString>("parentCode");   // empty: none; "missing": names no stored account
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<OptionalText>("expectedCode");
        QTest::addColumn<bool>("underParent");

        // The search starts from the parent 1100 and not from main cash's own 1111: 1101 is taken,
        // so the new account gets 1102 and becomes a sibling of main cash.
        QTest::newRow("next child of main cash's parent") << "1111" << "1100" << QStringList{"1101"}
                                                          << OptionalText("1102") << true;
        QTest::newRow("main cash without parent: from its own code") << "1111" << "" << QStringList{}
                                                                     << OptionalText("11111") << false;
        // A parent id that leads to no row counts as having no parent. The code comes from 1111,
        // and the new account is a root instead of taking over the dangling id.
        QTest::newRow("parent row missing: from main cash's code") << "1111" << "missing" << QStringList{}
                                                                   << OptionalText("11111") << false;
        QTest::newRow("no main cash: from 1000") << "" << "" << QStringList{} << OptionalText("1001") << false;
        // All three steps of the search from 1000 are used up: 1001 to 1999, 10001 to 10009, and
        // 100001 to 100099.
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
        // The server id is stored as text here, while the payload further down must carry it as
        // the number 12.
        test::result(fx.db->into(fx.db->currencies())
                         .insert(CurrenciesCompanion::insert("cur-usd", "USD", "$", {.serverId = OptionalText("12")})));
        if (!parentCode.isEmpty() && parentCode != u"missing")
            fx.add("parent", parentCode);
        if (!mainCashCode.isEmpty()) {
            // "gone" is an id that no row has, which is how the "missing" case gets its dangling
            // parent.
            const OptionalText parentId = parentCode.isEmpty() ? OptionalText() : OptionalText(parentCode == u"missing" ? "gone" : "parent");
            fx.add("main-cash", mainCashCode, {.parentId = parentId, .defaultFor = OptionalText(AccountRole::mainCash)});
        }
        std::vector<AccountsCompanion> rows;
        // These rows only occupy codes. They have no default role, so none of them can be taken
        // for main cash, and no currency, so none can pass for the cash account being asked for.
        for (const QString &code : taken)
            rows.push_back(AccountsCompanion::insert(newUuidV4(), code, code, AccountType::asset, AccountNature::debit));
        test::finish(fx.db->into(fx.db->accounts()).insertAll(rows));

        // The currency code is passed in lower case, yet both names checked below carry USD in
        // capitals.
        const std::optional<Account> made = test::result(fx.accounts->ensureCurrencyCashAccount("usd", "cur-usd"));
        QCOMPARE(made ? OptionalText(made->code) : OptionalText(), expectedCode);
        if (!made) {
            // Without a free code the call gives an empty result instead of failing, and nothing
            // goes to the server.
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
        // The fixed clock's time, which shows that the repository takes createdAt from the clock
        // provider and not from the system.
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
                         {"name", "USD Cash"},
                         {"type", "asset"},
                         {"nature", "debit"},
                         {"is_parent", false},
                         {"reconcile", false},
                         {"deprecated", false},
                         {"opening_balance", 0.0}};
        // A create for a root account leaves parent_id out altogether; an update that clears the
        // parent sends it as null.
        if (underParent)
            expected["parent_id"] = "parent";
        // Written out here, while the stored row is checked against the constant, so a change to
        // the constant's text shows up as a change in what the server is sent.
        expected["sub_type"] = "asset_cash";
        expected["currency_id"] = 12; // the currency's server id, as a number
        QCOMPARE(test::membersOf(queued[0].read<QString>(u"payload")), test::membersOf(expected));

        // A second call finds the account the first made.
        const std::optional<Account> again = test::result(fx.accounts->ensureCurrencyCashAccount("usd", "cur-usd"));
        QCOMPARE(again->id, made->id);
        QCOMPARE(fx.queue().size(), size_t(1));
    }

    void getByCodeTakesTheOldestActiveExactCode()
    {
        Fixture fx;
        fx.add("gone", "1200", {.active = false});
        fx.add("first", "1200");
        fx.add("second", "1200");
        fx.add("longer", "12000");
        // "gone" is older but deleted, and "second" is active but newer.
        QCOMPARE(test::result(fx.accounts->getByCode("1200"))->id, QStringLiteral("first"));
        // 120 is the beginning of all four codes and equal to none, so a prefix match would show
        // here.
        QVERIFY(!test::result(fx.accounts->getByCode("120")));
    }

    void openingBalanceStartsTheBalanceAndAnEditLeavesIt()
    {
        Fixture fx;
        NewAccount a = accountEditNew("1101");
        a.nameAr = QString(); // stored empty, sent as the name
        const QString id = test::result(fx.accounts->create(a));
        QCOMPARE(fx.row(id).openingBalance, 250.0);
        QCOMPARE(fx.row(id).currentBalance, 250.0);
        // An empty Arabic name is stored as a present, empty text, which is not the same as having
        // none.
        QCOMPARE(fx.row(id).nameAr, OptionalText(QString()));
        QCOMPARE(jsonString((*parseJson(fx.queue().front().read<QString>(u"payload")))["name_ar"]), QStringLiteral("Cash 1101"));

        test::finish(fx.accounts->update(id, accountEditChanges("1101")));
        QCOMPARE(fx.row(id).openingBalance, 300.0);
        // The current balance stays where create put it; it is not moved by the 50.0 the opening
        // balance went up.
        QCOMPARE(fx.row(id).currentBalance, 250.0);
    }

    // An edit of an account the server does not have yet travels inside its queued create while
    // that waits (pending or failed); once a push has claimed the create, it follows as a PUT to
    // the placeholder the push resolves.
    void editOfUnsentAccount_data()
    {
        QTest::addColumn<QString>("createStatus");
        QTest::addColumn<bool>("folded");
        QTest::newRow("pending create") << "pending" << true;
        QTest::newRow("failed create") << "failed" << true;
        QTest::newRow("create being sent") << "in_progress" << false;
    }
    void editOfUnsentAccount()
    {
        QFETCH(QString, createStatus);
        QFETCH(bool, folded);
        Fixture fx;
        fx.add("parent", "1100");
        const QString id = test::result(fx.accounts->create(accountEditNew("1101", QStringLiteral("parent"))));
        // Set between create and update, because the status of the queued create at the time of
        // the edit decides which way the edit travels.
        fx.setQueueStatus(createStatus);
        AccountChanges c = accountEditChanges("1109");
        c.defaultFor = AccountRole::pettyCash;
        test::finish(fx.accounts->update(id, c));

        const Account stored = fx.row(id);
        QCOMPARE(stored.code, QStringLiteral("1109"));
        QCOMPARE(stored.parentId, OptionalText()); // no parent given: a root now
        QCOMPARE(stored.defaultFor, OptionalText(AccountRole::pettyCash));
        QVERIFY(!stored.synced);
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(folded ? 1 : 2));
        if (folded) {
            const Json payload = *parseJson(queued[0].read<QString>(u"payload"));
            QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
            // A create that had failed is set back to pending when the edit is folded in;
            // otherwise the row would keep the failed status it was given above.
            QCOMPARE(queued[0].read<QString>(u"status"), QStringLiteral("pending"));
            QCOMPARE(jsonString(payload["code"]), QStringLiteral("1109"));
            QCOMPARE(jsonString(payload["name_en"]), QStringLiteral("Till"));
            QCOMPARE(jsonString(payload["default_for"]), AccountRole::pettyCash);
            QCOMPARE(payload["opening_balance"].get<double>(), 300.0);
            QVERIFY(!payload.contains("parent_id"));
            return;
        }
        // The server id is not known yet, so the path holds the local id between %LOCAL_ and % in
        // its place.
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/accounts/%LOCAL_") + id + QLatin1Char('%'));
        QCOMPARE(queued[1].read<QString>(u"method"), QStringLiteral("PUT"));
        QCOMPARE(queued[1].read<QString>(u"operation"), QStringLiteral("update"));
        const Json payload = *parseJson(queued[1].read<QString>(u"payload"));
        // The PUT names the parent as null, since leaving it out would not tell the server that
        // the account has moved to the root.
        QVERIFY(payload["parent_id"].is_null());
        QCOMPARE(jsonString(payload["name_ar"]), QStringLiteral("Till"));
        QCOMPARE(jsonString(payload["name_en"]), QStringLiteral("Till"));
        QVERIFY(!payload.contains("currency_id"));
    }

    void editOfSyncedAccountQueuesAPut()
    {
        Fixture fx;
        fx.add("acc", "1101", {.serverId = OptionalText("7/1"), .nameAr = OptionalText("صندوق"), .parentId = OptionalText("p"),
                               .subType = OptionalText("asset_cash"), .currencyId = OptionalText("cur"), .synced = true});
        test::finish(fx.accounts->update("acc", accountEditChanges("1102")));
        QVERIFY(!fx.row("acc").synced);
        // The changes carry no Arabic name, so the stored one is cleared; the currency, which an
        // edit does not cover, stays as it was.
        QCOMPARE(fx.row("acc").nameAr, OptionalText());
        QCOMPARE(fx.row("acc").currencyId, OptionalText("cur"));
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        // The server id is one path segment, whatever it holds.
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/accounts/7%2F1"));
        QCOMPARE(queued[0].read<QString>(u"method"), QStringLiteral("PUT"));
        // An account without an Arabic name goes by its name in both, as its create sends it. The
        // update names the version it was made on and what it changed, with the value it replaced
        // where it sends the stored value itself (not the Arabic name standing in for a blank one).
        const Json expected = {{"server_id", "7/1"},  {"code", "1102"},      {"name", "Till"},      {"name_en", "Till"}, {"name_ar", "Till"},
                               {"type", "asset"},     {"nature", "debit"},   {"parent_id", nullptr}, {"is_parent", false},
                               {"default_for", nullptr}, {"sub_type", nullptr}, {"reconcile", false}, {"deprecated", false},
                               {"opening_balance", 300.0}, {"version", 1},
                               {"_edited", {{"code", "1101"}, {"name", "Account 1101"}, {"name_en", "Account 1101"}, {"name_ar", nullptr},
                                            {"opening_balance", 0.0}, {"parent_id", "p"}, {"sub_type", "asset_cash"}}}};
        // Type and nature are sent but not listed under _edited, because the edit gave the values
        // already stored. The replaced opening balance is 0.0, which is what a seeded row has when
        // none is given.
        QCOMPARE(test::membersOf(queued[0].read<QString>(u"payload")), test::membersOf(expected));
    }

    // A parent that is the account or one below it would cut the branch off from the roots: the
    // update is refused and nothing is written or queued. A parent elsewhere is taken.
    void parentThatMakesALoopIsRefused_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("refused");
        QTest::newRow("itself") << "top" << true;
        QTest::newRow("its child") << "child" << true;
        // The grandchild is inactive, but its row still links to "child", so the check has to
        // follow deleted accounts as well.
        QTest::newRow("a deleted grandchild") << "grandchild" << true;
        QTest::newRow("another branch") << "other" << false;
    }
    void parentThatMakesALoopIsRefused()
    {
        QFETCH(QString, parent);
        QFETCH(bool, refused);
        Fixture fx;
        fx.add("top", "1000", {.serverId = OptionalText("5"), .synced = true});
        fx.add("child", "1100", {.parentId = OptionalText("top")});
        fx.add("grandchild", "1110", {.parentId = OptionalText("child"), .active = false});
        fx.add("other", "2000");
        // Both "child" and the deleted "grandchild" are counted, so the descendants reach further
        // than the direct, active children that countChildren reports.
        QCOMPARE(test::result(fx.accounts->descendantIds("top")).size(), size_t(2));
        AccountChanges c = accountEditChanges("1000");
        c.parentId = parent;
        const auto outcome = test::outcome(fx.accounts->update("top", c));
        if (!refused) {
            QVERIFY2(!outcome.failed(), qPrintable(outcome.message));
            QCOMPARE(fx.row("top").parentId, OptionalText(parent));
            return;
        }
        QVERIFY(outcome.failed());
        QCOMPARE(outcome.message, QStringLiteral("AccountCycleException"));
        QCOMPARE(fx.row("top").parentId, OptionalText());
        // The flag would have been cleared by an update that went through, so together with the
        // old parent and the empty queue it shows that the refusal left no partial write.
        QVERIFY(fx.row("top").synced);
        QVERIFY(fx.queue().empty());
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("activeChild");
        QTest::addColumn<QString>("error");
        QTest::newRow("system account") << true << false << "AccountIsSystemException";
        QTest::newRow("active child") << false << true << "AccountHasChildrenException";
    }
    void deleteRefusals()
    {
        QFETCH(bool, system);
        QFETCH(bool, activeChild);
        QFETCH(QString, error);
        Fixture fx;
        fx.add("acc", "1100", {.serverId = OptionalText("9"), .isSystem = system, .synced = true});
        // The child is there in both cases and only its active flag differs. That keeps the two
        // refusals apart: the system account has no active child, and the account with an active
        // child is not a system one.
        fx.add("child", "1101", {.parentId = OptionalText("acc"), .active = activeChild});
        QCOMPARE(test::result(fx.accounts->countChildren("acc")), activeChild ? 1 : 0);
        const auto outcome = test::outcome(fx.accounts->remove("acc"));
        QVERIFY(outcome.failed());
        QCOMPARE(outcome.message, error);
        QVERIFY(fx.row("acc").active && fx.row("acc").synced);
        QVERIFY(fx.queue().empty());
    }

    void deleteOfSyncedAccountWithOnlyDeletedChildren()
    {
        Fixture fx;
        fx.add("acc", "1100", {.serverId = OptionalText("9"), .synced = true});
        fx.add("child", "1101", {.parentId = OptionalText("acc"), .active = false});
        test::finish(fx.accounts->remove("acc"));
        // Deleting keeps the row and turns active off. Synced goes off too, as the server has yet
        // to hear of it through the queued DELETE.
        QVERIFY(!fx.row("acc").active && !fx.row("acc").synced);
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/accounts/9"));
        QCOMPARE(queued[0].read<QString>(u"method"), QStringLiteral("DELETE"));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("delete"));
        QCOMPARE(queued[0].read<QString>(u"payload"), toJsonText(Json{{"server_id", "9"}}));
    }

    // An account the server never had leaves nothing queued that would bring it there; a create
    // already on its way is followed by a delete of whatever the server makes of it.
    void deleteOfUnsentAccount_data()
    {
        QTest::addColumn<QString>("createStatus");
        QTest::addColumn<bool>("deleteFollows");
        QTest::newRow("pending create") << "pending" << false;
        QTest::newRow("failed create") << "failed" << false;
        QTest::newRow("create being sent") << "in_progress" << true;
    }
    void deleteOfUnsentAccount()
    {
        QFETCH(QString, createStatus);
        QFETCH(bool, deleteFollows);
        Fixture fx;
        const QString id = test::result(fx.accounts->create(accountEditNew("1101")));
        // The create is still pending at this point, so the edit is folded into it and the queue
        // holds a single entry.
        test::finish(fx.accounts->update(id, accountEditChanges("1102")));
        // This has to come after the edit: with the create already in progress, the edit would
        // have queued a PUT of its own and the counts below would not hold.
        fx.setQueueStatus(createStatus);
        test::finish(fx.accounts->remove(id));
        QVERIFY(!fx.row(id).active);
        const auto queued = fx.queue();
        if (!deleteFollows) {
            // Removing the account takes its waiting create out of the queue, whether it was
            // pending or had failed.
            QVERIFY(queued.empty());
            return;
        }
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        // The delete uses the same placeholder as an edit would, as the server id comes only with
        // the answer to the create ahead of it.
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/accounts/%LOCAL_") + id + QLatin1Char('%'));
        QCOMPARE(queued[1].read<QString>(u"method"), QStringLiteral("DELETE"));
    }

    void watchedListsFilterAndOrder()
    {
        Fixture fx;
        // Added out of code order on purpose of the checks below: a list sorted by age would start
        // with "rev" instead of "cash".
        fx.add("rev", "4000", {.type = AccountType::revenue});
        fx.add("exp", "5000", {.type = AccountType::expense});
        fx.add("cash", "1100");
        fx.add("till", "1101", {.nameAr = OptionalText("صندوق O'Hara 50%"), .parentId = OptionalText("cash")});
        fx.add("bank", "1102", {.parentId = OptionalText("cash")});
        fx.add("gone", "1103", {.parentId = OptionalText("cash"), .active = false});
        const auto &a = fx.accounts;
        // Sorted by code, 1100 to 5000, with the deleted "gone" left out. The lambda fits each
        // watch method to the one-argument form that watched expects.
        QCOMPARE(fx.watched([&](auto on) { return a->watchAll(std::nullopt, on); }),
                 (QStringList{"cash", "till", "bank", "rev", "exp"}));
        // Bound, never spliced into the text: a quote finds the name that holds it.
        QCOMPARE(fx.watched([&](auto on) { return a->watchAll(QStringLiteral("O'Hara"), on); }), (QStringList{"till"}));
        // Matches part of the name regardless of case: "Account 1100", "Account 1101" and "Account
        // 1102" all contain it. "Account 1103" would too, but it is deleted.
        QCOMPARE(fx.watched([&](auto on) { return a->watchAll(QStringLiteral("account 110"), on); }),
                 (QStringList{"cash", "till", "bank"}));
        // A "%" the user types is a wildcard.
        QCOMPARE(fx.watched([&](auto on) { return a->watchAll(QStringLiteral("40%0"), on); }), (QStringList{"rev"}));
        // Not in code order, unlike watchAll: "exp" with 5000 comes before "rev" with 4000.
        QCOMPARE(fx.watched([&](auto on) { return a->watchRoots(on); }), (QStringList{"cash", "exp", "rev"}));
        QCOMPARE(fx.watched([&](auto on) { return a->watchRootsByType(AccountType::asset, on); }), (QStringList{"cash"}));
        QCOMPARE(fx.watched([&](auto on) { return a->watchChildren(QStringLiteral("cash"), on); }), (QStringList{"till", "bank"}));
        // The type and the search text apply together, so the other asset accounts drop out.
        QCOMPARE(fx.watched([&](auto on) { return a->watchByType(AccountType::asset, QStringLiteral("1102"), on); }),
                 (QStringList{"bank"}));

        // A list follows the table.
        std::vector<QStringList> deliveries;
        // Declared after deliveries and the fixture, so the subscription ends before the vector it
        // writes to and before the scope is disposed.
        WatchSubscription s = a->watchChildren(QStringLiteral("cash"), [&deliveries](std::vector<Account> rows) {
            QStringList ids;
            for (const auto &r : rows)
                ids << r.id;
            deliveries.push_back(ids);
        });
        // Waits for the first list before deleting. Otherwise that first list might already lack
        // "bank", and nothing would show that a change brings a new delivery.
        QTRY_COMPARE(deliveries.size(), size_t(1));
        test::finish(a->remove(QStringLiteral("bank")));
        // Looks at the latest list and not at how many came, since one delete may lead to more
        // than one delivery.
        QTRY_COMPARE(deliveries.back(), (QStringList{"till"}));
    }

    void currencyWithoutServerIdSendsItsLocalId()
    {
        Fixture fx;
        // The currency has no server id, so the payload falls back to its local id as text, where
        // currencyCashAccount expects the number 12.
        test::result(fx.db->into(fx.db->currencies()).insert(CurrenciesCompanion::insert("cur-eur", "EUR", "€")));
        const auto made = test::result(fx.accounts->ensureCurrencyCashAccount("eur", "cur-eur"));
        QVERIFY(made);
        const Json payload = *parseJson(fx.queue().front().read<QString>(u"payload"));
        QCOMPARE(jsonString(payload["currency_id"]), QStringLiteral("cur-eur"));
    }
};

VELMORA_TEST_GUILESS_MAIN(AccountRepositoryTest)
#include "tst_account_repository.moc"
