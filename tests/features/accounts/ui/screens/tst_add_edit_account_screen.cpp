// The account form in the signed-in shell: its first values, what a type and a parent choice
// change, the code proposed under a parent, the duplicate-code check, what a save stores and
// queues, the locked system account, and the parents that would make a loop.
#include "../account_screen_fixture.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "features/accounts/ui/screens/add_edit_account_screen.h"
#include "features/currency/data/currency_repository.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_error_panel.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

using namespace velmora;
using test::AccountSession;

namespace {

// Cash (1100, parent) with 1101 taken; a full parent 1200 (1201…1299 and the longer codes taken);
// a liability parent; an asset leaf; a deleted account holding 1500.
void addChart(const AccountSession &s)
{
    // The ids are fixed words because the tests name accounts by id, as parents, in edit routes
    // and in SQL. Cash and Banks are the asset parents, which is why they alone are expected as
    // candidates for a new account.
    s.account({.id = "cash", .code = "1100", .name = "Cash", .isParent = true});
    s.account({.id = "till", .code = "1101", .name = "Till", .parentId = QStringLiteral("cash")});
    s.account({.id = "bank", .code = "1200", .name = "Banks", .isParent = true});
    s.account({.id = "loans", .code = "2100", .name = "Loans", .type = "liability", .nature = "credit", .isParent = true});
    s.account({.id = "stock", .code = "1300", .name = "Stock"});
    s.account({.id = "old", .code = "1500", .name = "Old", .active = false});
    QStringList values;
    SqlArgs args;
    // Adds one row to the VALUES list and its two arguments in the order of the placeholders, id
    // and then code. The rows are stored with active 0: a code proposal passes over the codes of
    // deleted accounts too, whereas the duplicate check at a save lets such a code be used again,
    // as 1500 shows.
    auto take = [&](const QString &code) {
        values << QStringLiteral("(?, ?, 'Taken', 'asset', 'debit', 0)");
        args.emplace_back(QString(QStringLiteral("t-") + code));
        args.emplace_back(code);
    };
    // Three widths of code have to be filled before 1200 counts as full: 1201 to 1299 here, then
    // 12001 to 12009, then 120001 to 120099. One gap in them could be proposed, and the "no free
    // slot" message would not come.
    for (int n = 1201; n <= 1299; ++n)
        take(QString::number(n));
    for (int d = 1; d <= 9; ++d)
        take(QStringLiteral("1200") + QString::number(d));
    for (int n = 1; n <= 99; ++n)
        take(QStringLiteral("1200") + QString::number(n).rightJustified(2, u'0'));
    // All 207 rows go in with one statement and 414 bound values, so the table changes once and
    // not once per row.
    s.change(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, active) VALUES ") + values.join(u','), args);
}

// Finds an item by its value and not by its label, so the tests do not depend on the language. An
// empty QVariant finds the "none" item. The result is -1 for a value that is not offered, so
// callers pass values they know to be in the list.
int indexOf(VDropdownField *field, const QVariant &value)
{
    const auto items = field->items();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].value == value)
            return i;
    }
    return -1;
}

// Chooses through the dropdown, as a user would, so it reaches the parents on offer and no others.
// The list must be loaded first. The code proposed for the new parent arrives later, hence the
// QTRY checks after this call.
void chooseParent(AddEditAccountScreen *form, const std::optional<QString> &id)
{
    VDropdownField *field = form->parentField()->field();
    field->choose(indexOf(field, id ? QVariant(*id) : QVariant()));
}

} // namespace

// The tests drive the form through its fields, await save() and then check three places: the
// toast, the accounts table and the sync queue. A refusal must leave the last two as they were.
class AddEditAccountScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountSession> _s;

    // The candidate parents load after the screen opens, and a choice made earlier would not find
    // its item. The result of the wait is dropped, so a non-null form says that the screen opened,
    // not that the list arrived.
    AddEditAccountScreen *openAdd()
    {
        auto *form = _s->open<AddEditAccountScreen>(QStringLiteral("/accounts/add"));
        if (form)
            (void)QTest::qWaitFor([form] { return !form->parentField()->isLoading(); });
        return form;
    }
    // Waits for the stored account as well as for the parents, because the fields hold their first
    // values until it is loaded. Not for a missing account: there the wait would run its full
    // time.
    AddEditAccountScreen *openEdit(const QString &id)
    {
        auto *form = _s->open<AddEditAccountScreen>(QStringLiteral("/accounts/edit/") + id);
        if (form)
            (void)QTest::qWaitFor([form] { return form->loaded().has_value() && !form->parentField()->isLoading(); });
        return form;
    }

private Q_SLOTS:
    // Runs after each data row too, so each row starts with a fresh session and database contents.
    void cleanup() { _s.reset(); }

    void addingStartsAsAnAsset_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("root");
        QTest::newRow("English") << "en" << "Add Account" << "None (Root Account)";
        QTest::newRow("Arabic") << "ar" << "إضافة حساب" << "بدون (حساب جذري)";
    }
    void addingStartsAsAnAsset()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, root);
        _s = std::make_unique<AccountSession>(language, false, 1000, 1100);
        addChart(*_s);
        auto *form = openAdd();
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), title);
        QCOMPARE(form->type(), QStringLiteral("asset"));
        QCOMPARE(form->nature(), QStringLiteral("debit"));
        QCOMPARE(form->parentId(), std::optional<QString>());
        QVERIFY(!form->rootOnlySection()->isHidden());
        // Index 0 is the "none" item in both of these dropdowns, so a new account starts with
        // neither value set.
        QCOMPARE(form->defaultForField()->currentIndex(), 0);
        QCOMPARE(form->subTypeField()->currentIndex(), 0);
        QCOMPARE(form->openingBalanceField()->text(), QStringLiteral("0"));
        QVERIFY(form->lockBanner()->isHidden());
        // Only asset parents, by code.
        QCOMPARE(form->parentField()->field()->labels().front(), root);
        // Till and Stock are assets but no parents, and Loans is a parent of another type, so two
        // of the chart's accounts remain, 1100 before 1200.
        QCOMPARE(form->parentField()->candidateIds(), (QStringList{"cash", "bank"}));
        test::settle(2);
        _s->f->screenshot(QStringLiteral("account-form-new-") + language);
    }

    void aTypeChoiceSetsTheNatureAndClearsTheParent()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        addChart(*_s);
        auto *form = openAdd();
        QVERIFY(form);
        chooseParent(form, QStringLiteral("cash"));
        // 1101 is held by Till, so the next free code is 1102. Waiting for it here also keeps a
        // late proposal from mixing with the steps that follow.
        QTRY_COMPARE(form->codeField()->text(), QStringLiteral("1102"));
        chooseParent(form, std::nullopt);
        // Default-for and sub-type belong to root accounts, so the parent is taken away before
        // they are chosen. The next parent choice then has something to clear.
        form->defaultForField()->choose(indexOf(form->defaultForField(), QStringLiteral("bank")));
        form->subTypeField()->choose(indexOf(form->subTypeField(), QStringLiteral("asset_bank")));
        chooseParent(form, QStringLiteral("cash"));
        QCOMPARE(form->defaultFor(), std::optional<QString>()); // a parent choice clears both
        QCOMPARE(form->subType(), std::optional<QString>());
        // The last parent choice has cleared both values, so they are set once more at the root to
        // show which of them a change of type clears.
        chooseParent(form, std::nullopt);
        form->defaultForField()->choose(indexOf(form->defaultForField(), QStringLiteral("bank")));
        form->subTypeField()->choose(indexOf(form->subTypeField(), QStringLiteral("asset_bank")));

        // The sub-types on offer depend on the type, so the chosen asset_bank cannot stay, while
        // the default-for key does not depend on it and does. Nature moves from debit to credit
        // along with the type.
        form->typeField()->choose(indexOf(form->typeField(), QStringLiteral("liability")));
        QCOMPARE(form->nature(), QStringLiteral("credit"));
        QCOMPARE(form->subType(), std::optional<QString>());
        QCOMPARE(form->defaultFor(), std::optional<QString>(QStringLiteral("bank"))); // kept
        QTRY_COMPARE(form->parentField()->candidateIds(), (QStringList{"loans"}));
        // Item 0 is "none", so the first real sub-type of the new type stands at index 1.
        QCOMPARE(form->subTypeField()->items().at(1).value, QVariant(QStringLiteral("liability_payable")));
        // The nature can still be set by hand, and is what is saved.
        form->natureField()->choose(indexOf(form->natureField(), QStringLiteral("debit")));
        form->codeField()->setText(QStringLiteral("2200"));
        form->nameField()->setText(QStringLiteral("Odd"));
        QCoro::waitFor(form->save());
        // A liability with a debit nature is stored as chosen: the save takes the nature from its
        // field and does not derive it from the type again.
        QTRY_COMPARE(_s->value(QStringLiteral("SELECT nature FROM accounts WHERE code = '2200'")), QStringLiteral("debit"));
        QCOMPARE(_s->value(QStringLiteral("SELECT type FROM accounts WHERE code = '2200'")), QStringLiteral("liability"));
    }

    void theCodeIsProposedUnderAParent()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        addChart(*_s);
        auto *form = openAdd();
        QVERIFY(form);
        chooseParent(form, QStringLiteral("cash"));
        QTRY_COMPARE(form->codeField()->text(), QStringLiteral("1102"));
        QVERIFY(form->rootOnlySection()->isHidden());
        // Another parent replaces the proposal.
        _s->account({.id = "petty", .code = "1400", .name = "Petty", .isParent = true});
        // The account was added while the form was open. The list follows the table, but not at
        // once, so its new item must be waited for before it can be chosen.
        QTRY_COMPARE(form->parentField()->candidateIds(), (QStringList{"cash", "bank", "petty"}));
        chooseParent(form, QStringLiteral("petty"));
        // The 1102 in the field was itself a proposal, so it may be replaced. Nothing under 1400
        // is taken, which makes 1401 the first code.
        QTRY_COMPARE(form->codeField()->text(), QStringLiteral("1401"));
        // A full range: the message, and the code as it was.
        chooseParent(form, QStringLiteral("bank"));
        QTRY_COMPARE(_s->toast(), QStringLiteral("Could not auto-generate a code under 1200 — no free slot, enter one manually"));
        // The failed proposal leaves the earlier code in the field, but the parent choice itself
        // stands, as the next check shows.
        QCOMPARE(form->codeField()->text(), QStringLiteral("1401"));
        QCOMPARE(form->parentId(), std::optional<QString>(QStringLiteral("bank")));
        // The same parent again does nothing; a typed code is never replaced.
        form->codeField()->setText(QStringLiteral("1177"));
        chooseParent(form, QStringLiteral("cash"));
        // That nothing changes cannot be polled for, since the check would pass at once. The
        // settling gives an unwanted proposal time to arrive first.
        test::settle(3);
        QCOMPARE(form->codeField()->text(), QStringLiteral("1177"));
        // The root choice keeps the code and shows the default-for and sub-type choices again.
        chooseParent(form, std::nullopt);
        QCOMPARE(form->codeField()->text(), QStringLiteral("1177"));
        QVERIFY(!form->rootOnlySection()->isHidden());

        // Saved: the account and its queued create, under the parent.
        chooseParent(form, QStringLiteral("cash"));
        // An emptied field may take a proposal again. Cash is already the parent at this point, so
        // the way through the root is needed to make choosing it a change.
        form->codeField()->setText(QString());
        chooseParent(form, std::nullopt);
        chooseParent(form, QStringLiteral("cash"));
        QTRY_COMPARE(form->codeField()->text(), QStringLiteral("1102"));
        // Names are trimmed before they are stored, so this becomes "Drawer", and the Arabic name
        // made up of blanks is stored as null and not as an empty text.
        form->nameField()->setText(QStringLiteral("  Drawer  "));
        form->arabicNameField()->setText(QStringLiteral("   "));
        form->openingBalanceField()->setText(QStringLiteral("0"));
        QCoro::waitFor(form->save());
        QTRY_COMPARE(_s->toast(), QStringLiteral("Account created successfully"));
        QTRY_VERIFY(!_s->current<AddEditAccountScreen>());
        const QString id = _s->value(QStringLiteral("SELECT id FROM accounts WHERE code = '1102'"));
        QCOMPARE(_s->value(QStringLiteral("SELECT name FROM accounts WHERE id = ?"), {id}), QStringLiteral("Drawer"));
        QCOMPARE(_s->value(QStringLiteral("SELECT name_ar FROM accounts WHERE id = ?"), {id}), QStringLiteral("<null>"));
        QCOMPARE(_s->value(QStringLiteral("SELECT parent_id FROM accounts WHERE id = ?"), {id}), QStringLiteral("cash"));
        QCOMPARE(_s->value(QStringLiteral("SELECT opening_balance FROM accounts WHERE id = ?"), {id}), QStringLiteral("0"));
        // The queued create is found by the account's local id, which is its entity_id in the
        // queue.
        const Json payload = *parseJson(_s->value(QStringLiteral("SELECT payload FROM sync_queue WHERE entity_id = ?"), {id}));
        QCOMPARE(jsonString(payload["code"]), QStringLiteral("1102"));
        // The row and the payload differ on purpose in this check: the row keeps a null Arabic
        // name, while the payload sends the main name, "Drawer", in its place.
        QCOMPARE(jsonString(payload["name_ar"]), QStringLiteral("Drawer"));
        QCOMPARE(jsonString(payload["parent_id"]), QStringLiteral("cash"));
        // Values that are not set are left out of the payload altogether, not sent as null.
        QVERIFY(!payload.contains("default_for") && !payload.contains("sub_type"));
    }

    // The check looks at active accounts other than the one being edited. 1300 belongs to Stock
    // and is refused, 1500 to a deleted account and is free, and 1101 is Till's own code, which
    // must not collide with itself.
    void aCodeHeldByAnActiveAccountIsRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("refused");
        QTest::newRow("held by an active account") << "1300" << true;
        QTest::newRow("held only by a deleted one") << "1500" << false;
        QTest::newRow("its own code, unchanged") << "1101" << false;
    }
    void aCodeHeldByAnActiveAccountIsRefused()
    {
        QFETCH(QString, code);
        QFETCH(bool, refused);
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        addChart(*_s);
        auto *form = openEdit(QStringLiteral("till"));
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), QStringLiteral("Edit Account"));
        QCOMPARE(form->parentId(), std::optional<QString>(QStringLiteral("cash")));
        form->codeField()->setText(code);
        QCoro::waitFor(form->save());
        if (refused) {
            QTRY_COMPARE(_s->toast(), QStringLiteral("An account with this code already exists"));
            // A refused save has to end the saving state, or the user could not correct the code
            // and save again.
            QVERIFY(!form->isSaving());
            QCOMPARE(_s->value(QStringLiteral("SELECT code FROM accounts WHERE id = 'till'")), QStringLiteral("1101"));
            // The refusal comes before the first write: the row keeps its code and no update is
            // queued for the server.
            QCOMPARE(_s->value(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), QStringLiteral("0"));
            return;
        }
        QTRY_COMPARE(_s->toast(), QStringLiteral("Account updated successfully"));
        QCOMPARE(_s->value(QStringLiteral("SELECT code FROM accounts WHERE id = 'till'")), code);
        QCOMPARE(_s->value(QStringLiteral("SELECT parent_id FROM accounts WHERE id = 'till'")), QStringLiteral("cash"));
    }

    // The opening balance is an amount of the base currency: taken to its places once, half away
    // from zero. A two-place shop once stored -250.555 as typed.
    // The opening balance keeps the base currency's places as typed; a place more, a grouping comma,
    // letters or an amount past the largest the ledger holds are refused at the field, never
    // rounded or saved as 0.
    void theOpeningBalanceTakesTheBaseCurrencysPlaces_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused with the error
        QTest::addColumn<QString>("error");
        QTest::newRow("two places") << 2 << "-250.55" << "-250.55" << "";
        QTest::newRow("two places, a third typed") << 2 << "-250.555" << "" << "At most 2 decimal places";
        QTest::newRow("three places") << 3 << "-250.555" << "-250.555" << "";
        QTest::newRow("three places, a fourth typed") << 3 << "0.1235" << "" << "At most 3 decimal places";
        // The whole part may reach 10^12 when the currency has two places, but no longer with
        // three, as the next row shows: the limit moves with the number of places.
        QTest::newRow("10^12 at two places") << 2 << "1000000000000.25" << "1000000000000.25" << "";
        // The size is what counts, not the sign: -1000000000000 is 0.001 beyond the largest
        // three-place amount, 999,999,999,999.999.
        QTest::newRow("past the largest amount") << 3 << "-1000000000000" << "" << "Must be at most 999,999,999,999.999";
        QTest::newRow("a grouping comma") << 2 << "1,000" << "" << "Must be a valid number";
        QTest::newRow("letters") << 2 << "abc" << "" << "Must be a valid number";
    }
    void theOpeningBalanceTakesTheBaseCurrencysPlaces()
    {
        QFETCH(int, places);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        // The currency code is the same in all rows, so the places must come from the
        // decimal_places column and not from what is known of the code.
        test::result(_s->db()->customUpdate(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, "
                                                     "decimal_places) VALUES ('base', 'KWD', 'KD', 1, 1, ?)"),
                                      {qint64(places)}, TableSet{QStringLiteral("currencies")}));
        // The row was written straight to the table, so the repository is made to load it before
        // the form opens. Otherwise the form could check the amount against other places than the
        // row's.
        QCoro::waitFor(_s->scope().notifier(currencyRepositoryProvider)->_loadFromDb());
        auto *form = openAdd();
        QVERIFY(form);
        form->codeField()->setText(QStringLiteral("1190"));
        form->nameField()->setText(QStringLiteral("Float"));
        form->openingBalanceField()->setText(typed);
        QCoro::waitFor(form->save());
        if (!error.isEmpty()) {
            QCOMPARE(form->openingBalanceField()->errorText(), std::optional<QString>(error));
            QCOMPARE(_s->value(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = '1190'")), QStringLiteral("0"));
            return;
        }
        QTRY_COMPARE(_s->toast(), QStringLiteral("Account created successfully"));
        // A new account's current balance starts at its opening balance, so both columns must hold
        // the amount. printf writes the stored number with the currency's places, so that with 3
        // places -250.555 can be compared as text.
        for (const char *column : {"opening_balance", "current_balance"})
            QCOMPARE(_s->value(QStringLiteral("SELECT printf('%.") + QString::number(places) + QStringLiteral("f', ") + QLatin1String(column)
                               + QStringLiteral(") FROM accounts WHERE code = '1190'")),
                     stored);
    }

    void theRequiredFieldsAreChecked()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        auto *form = openAdd();
        QVERIFY(form);
        // Blanks count as no code. Both messages are expected after one save, so the check does
        // not stop at the first empty field.
        form->codeField()->setText(QStringLiteral("  "));
        QCoro::waitFor(form->save());
        QCOMPARE(form->codeField()->errorText(), std::optional<QString>(QStringLiteral("Account code is required")));
        QCOMPARE(form->nameField()->errorText(), std::optional<QString>(QStringLiteral("Account name is required")));
        QCOMPARE(_s->value(QStringLiteral("SELECT COUNT(*) FROM accounts")), QStringLiteral("0"));
    }

    // An edit keeps a default-for key and a sub type the hidden choices do not show, reads a stored
    // opening balance back, and clears what the user set to none.
    void anEditKeepsAndClears()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        addChart(*_s);
        // Written straight to the table, because the form hides default-for and sub-type for an
        // account with a parent and could not set them on Till.
        _s->change(QStringLiteral("UPDATE accounts SET default_for = 'card', sub_type = 'asset_cash', opening_balance = 250, "
                                  "name_ar = 'درج' WHERE id = 'till'"));
        auto *form = openEdit(QStringLiteral("till"));
        QVERIFY(form);
        // A stored amount is shown as a number with a decimal part, 250.0, unlike the plain "0" of
        // a new form.
        QCOMPARE(form->openingBalanceField()->text(), QStringLiteral("250.0"));
        QCOMPARE(form->arabicNameField()->text(), QStringLiteral("درج"));
        QVERIFY(form->rootOnlySection()->isHidden());
        // The edited account is never its own parent.
        QVERIFY(!form->parentField()->candidateIds().contains(QStringLiteral("till")));
        // Saved with no field touched: whatever the hidden section holds must go back to the row
        // unchanged. Loading an account with a parent does not clear these values, although
        // choosing a parent does.
        QCoro::waitFor(form->save());
        QTRY_COMPARE(_s->toast(), QStringLiteral("Account updated successfully"));
        QCOMPARE(_s->value(QStringLiteral("SELECT default_for FROM accounts WHERE id = 'till'")), QStringLiteral("card"));
        QCOMPARE(_s->value(QStringLiteral("SELECT sub_type FROM accounts WHERE id = 'till'")), QStringLiteral("asset_cash"));

        // Opened again so that the form reads the row as the first save left it.
        auto *again = openEdit(QStringLiteral("till"));
        QVERIFY(again);
        chooseParent(again, std::nullopt);
        // Moving to the root shows the section again with the stored key still chosen. That is why
        // clearing it takes a choice of its own, item 0, on the next line.
        QCOMPARE(again->defaultForField()->value(), std::optional<QVariant>(QVariant(QStringLiteral("card"))));
        again->defaultForField()->choose(0);
        again->arabicNameField()->setText(QStringLiteral(" "));
        again->openingBalanceField()->setText(QStringLiteral("0"));
        QCoro::waitFor(again->save());
        // The null parent is waited for first, as a sign that the second save has reached the
        // table. The columns after it belong to the same row and can then be compared directly.
        QTRY_COMPARE(_s->value(QStringLiteral("SELECT parent_id FROM accounts WHERE id = 'till'")), QStringLiteral("<null>"));
        QCOMPARE(_s->value(QStringLiteral("SELECT default_for FROM accounts WHERE id = 'till'")), QStringLiteral("<null>"));
        QCOMPARE(_s->value(QStringLiteral("SELECT name_ar FROM accounts WHERE id = 'till'")), QStringLiteral("<null>"));
        QCOMPARE(_s->value(QStringLiteral("SELECT opening_balance FROM accounts WHERE id = 'till'")), QStringLiteral("0"));
    }

    // Both languages are run because the banner's text is translated, and each takes its own
    // screenshot.
    void aSystemAccountIsShownLocked_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("banner");
        QTest::newRow("English") << "en" << "System accounts cannot be edited.";
        QTest::newRow("Arabic") << "ar" << "لا يمكن تعديل حسابات النظام.";
    }
    void aSystemAccountIsShownLocked()
    {
        QFETCH(QString, language);
        QFETCH(QString, banner);
        _s = std::make_unique<AccountSession>(language, false, 1000, 1100);
        _s->account({.id = "sales", .code = "4000", .name = "Sales", .type = "revenue", .nature = "credit",
                     .nameAr = QStringLiteral("المبيعات"), .isSystem = true});
        auto *form = openEdit(QStringLiteral("sales"));
        QVERIFY(form);
        QVERIFY(form->isLocked());
        QVERIFY(!form->lockBanner()->isHidden());
        QCOMPARE(form->lockBanner()->message(), banner);
        QVERIFY(!form->codeField()->isEnabled());
        QVERIFY(!form->typeField()->isEnabled());
        QVERIFY(!form->parentField()->field()->isEnabled());
        QVERIFY(!form->reconcileSwitch()->isEnabled());
        QVERIFY(!form->saveButton()->isEnabled());
        QVERIFY(!form->barSaveButton()->isEnabled());
        // A disabled field still takes text from code, and save() is called past the disabled
        // buttons. This tests the refusal inside save() itself, without which the name would be
        // stored.
        form->nameField()->setText(QStringLiteral("Changed"));
        QCoro::waitFor(form->save());
        test::settle(2);
        QCOMPARE(_s->value(QStringLiteral("SELECT name FROM accounts WHERE id = 'sales'")), QStringLiteral("Sales"));
        // The form stays open, where a successful save would have closed it.
        QVERIFY(_s->current<AddEditAccountScreen>());
        _s->f->screenshot(QStringLiteral("account-form-system-") + language);
    }

    // An account is never offered as the parent of itself or of any account above it; a parent
    // that would make a loop all the same (the tree changed meanwhile) is refused at the save,
    // which changes nothing, where a loop would take the branch out of the tree.
    void aLoopIsRefused()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        // Top holds Mid, and Mid holds Low, so Low is two levels down: a check of direct children
        // alone would miss it. Side stands apart and is the one valid parent for Top.
        _s->account({.id = "top", .code = "1000", .name = "Top", .isParent = true});
        _s->account({.id = "mid", .code = "1100", .name = "Mid", .parentId = QStringLiteral("top"), .isParent = true});
        _s->account({.id = "low", .code = "1110", .name = "Low", .parentId = QStringLiteral("mid"), .isParent = true});
        _s->account({.id = "side", .code = "2000", .name = "Side", .isParent = true});
        auto *form = openEdit(QStringLiteral("top"));
        QVERIFY(form);
        QCOMPARE(form->parentField()->candidateIds(), (QStringList{"side"}));
        // Low is not in the list, so the dropdown cannot choose it. Calling the handler directly
        // stands for a tree that changed after the list was built, and leaves the check at the
        // save as the last guard.
        QCoro::waitFor(form->_onParentChanged(QStringLiteral("low")));
        QCoro::waitFor(form->save());
        QTRY_COMPARE(_s->toast(), QStringLiteral("An account cannot be placed under itself or one of its sub-accounts."));
        QVERIFY(_s->current<AddEditAccountScreen>());
        QVERIFY(!form->isSaving());
        // Top keeps its null parent. With Low as parent the chain would run Top, Low, Mid, Top and
        // have no root.
        QCOMPARE(_s->value(QStringLiteral("SELECT parent_id FROM accounts WHERE id = 'top'")), QStringLiteral("<null>"));
        QCOMPARE(_s->value(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), QStringLiteral("0"));
    }

    // Kept as it is: an edit route whose account is missing shows the first values and saves a
    // new account.
    void aMissingAccountIsSavedAsANewOne()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        // Opened without openEdit, which would wait for an account that does not exist until its
        // time runs out.
        auto *form = _s->open<AddEditAccountScreen>(QStringLiteral("/accounts/edit/nobody"));
        QVERIFY(form);
        test::settle(3);
        // The title follows the route and not the outcome of the load, so it says "Edit" although
        // the save below creates an account.
        QCOMPARE(form->appBar()->title(), QStringLiteral("Edit Account"));
        QCOMPARE(form->codeField()->text(), QString());
        form->codeField()->setText(QStringLiteral("9000"));
        form->nameField()->setText(QStringLiteral("Fresh"));
        QCoro::waitFor(form->save());
        QTRY_COMPARE(_s->toast(), QStringLiteral("Account created successfully"));
        QCOMPARE(_s->value(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = '9000'")), QStringLiteral("1"));
        // The new account gets an id of its own; the one in the route is not used for it.
        QCOMPARE(_s->value(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE id = 'nobody'")), QStringLiteral("0"));
    }
};

// As the Q_OBJECT class is declared in this .cpp, its moc output is included after it, on the last
// line.
VELMORA_TEST_MAIN(AddEditAccountScreenTest)
#include "tst_add_edit_account_screen.moc"
