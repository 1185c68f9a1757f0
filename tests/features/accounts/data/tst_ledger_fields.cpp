// What a user types for an account, a currency and its rate is what the tenant and every device
// hold, field by field; and the shop's cost centre the server gives is active on every device.
// Each saved on device A, pushed, pulled on a fresh device B and compared there and on the tenant
// with the typed values.
#include "core/db/database_test_support.h"
#include "features/accounts/data/account_repository.h"
#include "features/currency/data/currency_repository.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Each test saves or looks up a record through the fixture's devices and then hands its local id
// and the expected values to the fixture, which does the comparing. Expected values are text under
// the tenant's field names.
class LedgerFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;

private Q_SLOTS:
    // Starts afresh for each row, so the same code, "1109" or "OMR", can be created again.
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    // An account typed on the account form, every flag it has set, and its edit.
    void account_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("made") << false;
        QTest::newRow("its opening balance edited") << true;
    }
    // Creates the account and syncs, then in the second row edits and syncs again. Both rows end
    // in the same comparison, against `typed` as it stands after the last save.
    void account()
    {
        QFETCH(bool, edited);
        SyncFixture &a = _f.a();
        auto accounts = a.scope().read(accountRepositoryProvider);
        // The form takes the device's own id of the currency, while the tenant knows it by the
        // shop's number; `typed` below therefore expects the number.
        const QString kwd = a.localIdOf(QStringLiteral("currencies"), _f.shop().kwd);
        // Create and update take different structs: designated initialisers follow each one's own
        // order, so the two lists cannot be swapped, and the update has no currency. The opening
        // balance is given three places, which 250.125 needs.
        const QString id = result(accounts->create({.code = QStringLiteral("1109"),
                                                    .name = QStringLiteral("Petty cash"),
                                                    .nameAr = QStringLiteral("النثرية"),
                                                    .nature = QStringLiteral("debit"),
                                                    .subType = QStringLiteral("asset_cash"),
                                                    .type = QStringLiteral("asset"),
                                                    .currencyId = kwd,
                                                    .defaultFor = QStringLiteral("petty_cash"),
                                                    .deprecated = true,
                                                    .isParent = true,
                                                    .openingBalance = Money::fromDouble(250.125, 3),
                                                    .reconcile = true}));
        // Sent before any edit, so that the second row changes an account the tenant already
        // holds.
        a.syncOnce();
        // The opening balance must stay last, because the edit below replaces the value of
        // typed.back().
        FieldRoundTrip::Typed typed{{"code", "1109"},        {"name", "Petty cash"},          {"name_ar", "النثرية"},
                                    {"type", "asset"},       {"nature", "debit"},             {"is_parent", "true"},
                                    {"default_for", "petty_cash"}, {"sub_type", "asset_cash"}, {"reconcile", "true"},
                                    {"deprecated", "true"},  {"currency_id", QString::number(_f.shop().kwd)},
                                    {"opening_balance", "250.125"}};
        if (edited) {
            // The update carries the whole form and not just the changed balance; a field left out
            // here would go in with its default and no longer match `typed`.
            finish(accounts->update(id, {.code = QStringLiteral("1109"),
                                         .name = QStringLiteral("Petty cash"),
                                         .nameAr = QStringLiteral("النثرية"),
                                         .type = QStringLiteral("asset"),
                                         .nature = QStringLiteral("debit"),
                                         .isParent = true,
                                         .defaultFor = QStringLiteral("petty_cash"),
                                         .subType = QStringLiteral("asset_cash"),
                                         .reconcile = true,
                                         .deprecated = true,
                                         .openingBalance = Money::fromDouble(300.5, 3)}));
            a.syncOnce();
            typed.back().second = QStringLiteral("300.5");
        }
        // Guards the list itself: a field of the account that `typed` does not name shows up here,
        // so a newly added one cannot go unchecked. The parent is excepted because this account
        // has none.
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("account"), typed, {"parent_id"}), QStringList());
        expectNone(_f.differences(QStringLiteral("account"), id, typed));
    }

    // A currency added with three places and its rate changed.
    void currency()
    {
        SyncFixture &a = _f.a();
        auto currencies = a.scope().notifier(currencyRepositoryProvider);
        const QString id = result(currencies->add(QStringLiteral("OMR"), QStringLiteral("Omani Rial"), QStringLiteral("ريال عماني"),
                                                  QStringLiteral("ر.ع"), 0.798, 3));
        // The writes behind add() are waited for, so that the sync finds the currency stored.
        finish(currencies->persisted());
        a.syncOnce();
        // Follows the first sync because the rate is changed online, on a currency the tenant must
        // already have. The comparison expects 0.8005 and not the 0.798 it was added with.
        finish(currencies->updateRateOnline(id, 0.8005));
        a.syncOnce();
        const FieldRoundTrip::Typed typed{{"currency_code", "OMR"}, {"currency_symbol", "ر.ع"}, {"name", "Omani Rial"},
                                          {"name_ar", "ريال عماني"}, {"exchange_rate", "0.8005"}, {"decimal_places", "3"}};
        // The country is excepted because add() is given none.
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("currency"), typed, {"country"}), QStringList());
        expectNone(_f.differences(QStringLiteral("currency"), id, typed));
    }

    // Device A edits one field of an account or a currency on its form while offline, device B
    // another and sends it first (a currency's rate B sets online, on its own route): A's update,
    // made on the version before B's, is merged with B's, so both edits stand on the tenant and on
    // both devices. Where both edited the same field, A's value, sent last, stands and A's user is
    // told which it replaced.
    void editedOnBothDevices_data()
    {
        QTest::addColumn<QString>("type");
        // The names in onA and onB serve twice: as columns of the device's table when the form is
        // filled, and as the tenant's fields when the result is compared.
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("an account: A the name, B the opening balance") << "account" << "name" << "Petty cash box" << "opening_balance"
                                                                       << "300.5";
        QTest::newRow("an account: A the code, B the Arabic name") << "account" << "code" << "1119" << "name_ar" << "صندوق النثرية";
        // B's "Small cash" arrives first and A's "Petty cash box" last, so A's name is the one
        // expected to stand.
        QTest::newRow("an account: both the name") << "account" << "name" << "Petty cash box" << "name" << "Small cash";
        QTest::newRow("a currency: A the symbol, B the rate") << "currency" << "currency_symbol" << "OMR" << "exchange_rate" << "0.8005";
        QTest::newRow("a currency: A the name, B the places") << "currency" << "name" << "Rial Omani" << "decimal_places" << "2";
        QTest::newRow("a currency: both the symbol") << "currency" << "currency_symbol" << "OMR" << "currency_symbol" << "RO";
    }
    void editedOnBothDevices()
    {
        QFETCH(QString, type);
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        const bool account = type == QLatin1String("account");
        const QString table = account ? QStringLiteral("accounts") : QStringLiteral("currencies");
        SyncFixture &a = _f.a();
        // Holds the values before either edit; the edits are passed to expectBothEdits separately,
        // so the fields neither device touched are checked as well.
        FieldRoundTrip::Typed typed;
        QString id;
        if (account) {
            id = result(a.scope().read(accountRepositoryProvider)
                            ->create({.code = QStringLiteral("1109"),
                                      .name = QStringLiteral("Petty cash"),
                                      .nameAr = QStringLiteral("النثرية"),
                                      .nature = QStringLiteral("debit"),
                                      .subType = QStringLiteral("asset_cash"),
                                      .type = QStringLiteral("asset"),
                                      .currencyId = a.localIdOf(QStringLiteral("currencies"), _f.shop().kwd),
                                      .openingBalance = Money::fromDouble(250.125, 3)}));
            typed = {{"code", "1109"},       {"name", "Petty cash"},         {"name_ar", "النثرية"},
                     {"type", "asset"},      {"nature", "debit"},            {"sub_type", "asset_cash"},
                     {"currency_id", QString::number(_f.shop().kwd)}, {"opening_balance", "250.125"}};
        } else {
            auto currencies = a.scope().notifier(currencyRepositoryProvider);
            id = result(currencies->add(QStringLiteral("OMR"), QStringLiteral("Omani Rial"), QStringLiteral("ريال عماني"),
                                        QStringLiteral("ر.ع"), 0.798, 3));
            finish(currencies->persisted());
            typed = {{"currency_code", "OMR"}, {"currency_symbol", "ر.ع"}, {"name", "Omani Rial"}, {"exchange_rate", "0.798"},
                     {"decimal_places", "3"}};
        }
        // Gives both devices the same starting version. Without it B would have no record to edit.
        a.syncOnce();
        SyncFixture &b = _f.b();
        // The record is looked up on B through its server id, because A's local id means nothing
        // there. An empty answer would mean that it had not reached B.
        const QString onDeviceB = b.localIdOf(table, a.serverIdOf(table, id));
        QVERIFY(!onDeviceB.isEmpty());

        // The form opens with the record as the device holds it and saves every field it shows.
        const auto save = [&](SyncFixture &device, const QString &localId, const QString &column, const QString &value) {
            // Gives the new value for the edited column and the stored one for any other. With onA
            // "name", field("name") is "Petty cash box" and field("code") is still "1109".
            const auto field = [&](const char *name) -> std::optional<QString> {
                if (column == QLatin1String(name))
                    return value;
                // A column name cannot be bound as a parameter, so it is joined into the text; the
                // names are literals from the calls below, and the id is bound.
                const QString held = device.column(QStringLiteral("SELECT ") + QString::fromLatin1(name) + QStringLiteral(" FROM ") + table
                                                       + QStringLiteral(" WHERE id = ?"),
                                                   {localId})
                                         .value(0);
                // A NULL arrives as the text "<null>". Turned back into an absent value, it is
                // saved as NULL again and does not become a name or a parent of that text.
                return held == QLatin1String("<null>") ? std::nullopt : std::optional<QString>(held);
            };
            // A stored flag reads "1" when set; anything else, an absent value included, gives
            // false.
            const auto flag = [&](const char *name) { return field(name) == QStringLiteral("1"); };
            if (account) {
                // Fields dereferenced with * must hold a value, while the others are passed on as
                // optionals and may be NULL. The balance is rebuilt with three places, so an
                // untouched 250.125 goes back unchanged and does not look like an edit.
                finish(device.scope().read(accountRepositoryProvider)
                           ->update(localId, {.code = *field("code"),
                                              .name = *field("name"),
                                              .nameAr = field("name_ar"),
                                              .type = *field("type"),
                                              .nature = *field("nature"),
                                              .parentId = field("parent_id"),
                                              .isParent = flag("is_parent"),
                                              .defaultFor = field("default_for"),
                                              .subType = field("sub_type"),
                                              .reconcile = flag("reconcile"),
                                              .deprecated = flag("deprecated"),
                                              .openingBalance = Money::fromDouble(field("opening_balance")->toDouble(), 3)}));
                return;
            }
            auto currencies = device.scope().notifier(currencyRepositoryProvider);
            // The form's update below has no rate among its arguments, so a rate goes by its own
            // call and the rest of the form is not saved with it.
            if (column == QLatin1String("exchange_rate")) {
                finish(currencies->updateRateOnline(localId, value.toDouble()));
                return;
            }
            finish(currencies->update(localId, *field("name"), field("name_ar"), *field("currency_symbol"), field("decimal_places")->toInt()));
        };
        // The two saves are passed as callbacks, so the fixture decides when each runs: A edits
        // while offline, yet B's edit has to reach the tenant before A's is sent.
        QVERIFY2(_f.editOnBoth([&] { save(a, id, onA, valueA); }, [&] { save(b, onDeviceB, onB, valueB); }), "A's edit was not sent");
        // In the rows where onA and onB name the same field, the value expected is A's.
        _f.expectBothEdits(type, id, typed, onA, valueA, onB, valueB);
        _f.expectTheTenantsVersion(type, id);
    }

    // The shop's cost centre as the server lists it: active on every device.
    void costCentre()
    {
        // Nothing is created here: the centre comes from the tenant, and its server id leads to
        // A's local one, which differences() takes.
        const QString id = _f.a().localIdOf(QStringLiteral("cost_centers"), _f.shop().salesCentre);
        expectNone(_f.differences(QStringLiteral("cost_center"), id,
                                  {{"name", "Sales floor"}, {"name_ar", "صالة المبيعات"}, {"code", "CC-01"}, {"is_active", "true"}}));
    }
};

VELMORA_TEST_GUILESS_MAIN(LedgerFieldsTest)

#include "tst_ledger_fields.moc"
