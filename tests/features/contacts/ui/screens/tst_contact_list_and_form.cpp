// The contact list and the contact form in a signed-in session: cards with their avatar, badges
// and balance colours, the type chips, a search that finds nothing, the delete flow and a delete
// that fails, the view modes; the form's refusals, what it saves, a save the store refuses, and the
// edit route for a contact that is there and for one that is not.
#include "../contact_ui_fixture.h"
#include "core/router/app_router.h"
#include "core/theme/contact_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "core/router/ui/page_app_bar.h"
#include "features/contacts/providers/contact_providers.h"
#include "features/contacts/ui/screens/add_edit_contact_screen.h"
#include "features/contacts/ui/screens/contact_export_screen.h"
#include "features/contacts/ui/screens/contact_list_screen.h"
#include "features/contacts/ui/widgets/contact_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/drawn_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace velmora;
using test::ContactUiFixture;

namespace {

// Goes to the contact list and waits up to five seconds for its states widget to leave the loading
// face, so callers compare a settled list and not the moment before the contacts arrive. Returns
// null when the route shows no list screen, so callers verify the pointer first. A wait that runs
// out is not reported here; it shows in the caller's own comparisons.
ContactListScreen *openList(ContactUiFixture &f)
{
    f.go(QStringLiteral("/contacts"));
    auto *screen = f.window()->findChild<ContactListScreen *>();
    if (screen)
        QTest::qWaitFor([screen] { return screen->states()->face() != VListStates::Face::loading; }, 5000);
    return screen;
}

// Polls for up to three seconds, since the dialog need not exist yet when the swipe returns. Null
// means none came. The search takes whichever dialog it finds under the window, so one still
// closing from an earlier step would be mistaken for the new one; wait for it to disappear before
// asking again.
VConfirmDialog *confirmDialog(ContactUiFixture &f)
{
    VConfirmDialog *dialog = nullptr;
    QTest::qWaitFor([&] { return (dialog = f.window()->findChild<VConfirmDialog *>()) != nullptr; }, 3000);
    return dialog;
}

// Does not wait for anything beyond the navigation. On an edit route the contact's values may
// still be on their way, so the caller waits for hasLoaded() before it reads or types.
AddEditContactScreen *openForm(ContactUiFixture &f, const QString &location)
{
    f.go(location);
    return f.window()->findChild<AddEditContactScreen *>();
}

// First contact row matching the condition, or an empty map when none does, so a comparison with
// an empty map means "no such row". The condition is pasted into the SQL as it stands and there is
// no ordering, so it should match one row at most wherever the caller reads columns from it.
QVariantMap rowOf(ContactUiFixture &f, const QString &where, SqlArgs args = {})
{
    const auto rows = test::result(f.db()->customSelect(QStringLiteral("SELECT * FROM contacts WHERE ") + where, std::move(args)).get());
    return rows.empty() ? QVariantMap() : rows[0].toVariantMap();
}

} // namespace

// Each slot ending in _data fills the table that Qt Test runs the slot of the same name over, once
// per row. Every test builds its own ContactUiFixture, so contacts, route and toasts do not carry
// over; the amount decimals are set outside the fixture and are put back by a guard. QTRY_ checks
// stand where a result arrives through the event loop, and plain checks where it must already
// hold.
class ContactListAndFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardsShowTheContactAndItsComputedBalance_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("badges");
        QTest::newRow("English") << "en" << QStringList{"Customer", "Supplier"};
        QTest::newRow("Arabic") << "ar" << QStringList{"عميل", "مورد"};
    }
    void cardsShowTheContactAndItsComputedBalance()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, badges);
        ContactUiFixture f(language);
        f.addChart();
        // The flags are customer, supplier and employee in that order, followed by the stored
        // balance; trailing ones may be left out. The lower-case name is deliberate: its avatar
        // has to read "A".
        f.addContact(QStringLiteral("c-both"), QStringLiteral("ali"), true, true, false, 999);
        // The bare case: no name and no type, which gives a "?" avatar and no badges.
        f.addContact(QStringLiteral("c-none"), QString(), false, false, false, 0);
        f.addContact(QStringLiteral("c-cust"), QStringLiteral("Zed"), true);
        f.write(QStringLiteral("UPDATE contacts SET phone = '+966 55 7100465' WHERE id = 'c-cust'"));
        // The customer's invoice raises its balance; the card shows it, not the stored 0.
        f.addVoucher(QStringLiteral("v1"), QStringLiteral("c-cust"), QStringLiteral("JV"), QStringLiteral("JV-1"), QStringLiteral("ar"), 120,
                     0, QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
        auto *screen = openList(f);
        QVERIFY(screen);
        QCOMPARE(screen->shownContacts().size(), size_t(3));
        ContactCard *both = screen->cardFor(QStringLiteral("c-both"));
        ContactCard *none = screen->cardFor(QStringLiteral("c-none"));
        ContactCard *cust = screen->cardFor(QStringLiteral("c-cust"));
        QVERIFY(both && none && cust);
        QCOMPARE(both->avatarText(), QStringLiteral("A"));
        QCOMPARE(none->avatarText(), QStringLiteral("?"));
        QCOMPARE(both->badgeTexts(), badges);
        QVERIFY(none->badgeTexts().isEmpty());
        // The computed balance reaches the card after the card itself is shown. Reading the text
        // before this wait could catch the stored 0 in place of the 120.00 from the voucher.
        QTRY_VERIFY(cust->hasComputedBalance());
        QCOMPARE(cust->balanceText(), QStringLiteral("120.00"));
        QCOMPARE(cust->balanceColor(), ContactColors::owedToUs);
        // This contact has no vouchers, so its computed balance is zero and takes the muted text
        // colour, neither owed to us nor owed by us.
        QTRY_VERIFY(none->hasComputedBalance());
        const auto theme = ResponsiveContext(none).theme();
        QCOMPARE(none->balanceColor(), kit::withOpacity(theme->colorScheme.onSurface, 0.55));
        // The phone number's groups stand in the order they are dialled, in Arabic as well.
        auto *phone = cust->findChild<VText *>(QStringLiteral("contactCardPhone"));
        QVERIFY(phone);
        // The drawn line is compared because the label's string stays the same whatever order
        // right-to-left layout gives the digit groups.
        QCOMPARE(test::drawnLine(phone), QStringLiteral("+966 55 7100465"));
        f.screenshot(QStringLiteral("contact-list-") + language);
    }

    // The supplier flag turns the meaning of the sign round. 30 is owed to us by a customer but is
    // our debt to a supplier; -30 is the reverse. The owed-to-us colour is thus expected when
    // exactly one of "balance is positive" and "is a supplier" holds.
    void balanceColoursFollowTheSupplierFlag_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<bool>("owedToUs");
        QTest::newRow("customer owes") << 30.0 << false << true;
        QTest::newRow("supplier owed") << 30.0 << true << false;
        QTest::newRow("customer in credit") << -30.0 << false << false;
        QTest::newRow("supplier in debt") << -30.0 << true << true;
    }
    void balanceColoursFollowTheSupplierFlag()
    {
        QFETCH(double, balance);
        QFETCH(bool, supplier);
        QFETCH(bool, owedToUs);
        ContactUiFixture f;
        Contact c;
        c.id = QStringLiteral("x");
        c.name = QStringLiteral("X");
        // Set in all four rows, so the supplier rows describe a contact that is both. The supplier
        // flag decides the colour there, not the absence of the customer flag.
        c.isCustomer = true;
        c.isSupplier = supplier;
        c.balance = balance;
        // No scope behind a parentless card: the stored balance is what it shows.
        ContactCard card(c, {}, {});
        const auto theme = ResponsiveContext(f.window()).theme();
        QCOMPARE(card.balanceColor(), owedToUs ? ContactColors::owedToUs : theme->colorScheme.error);
    }

    // A remainder below the shop's smallest unit reads as 0 and is coloured as nothing owed.
    void aBalanceReadingZeroIsMuted_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("muted");
        QTest::newRow("under a cent") << 0.004 << 2 << "0.00" << true;
        // The sign goes with the amount: -0.004 at two places reads "0.00", not "-0.00".
        QTest::newRow("under a cent owed by us") << -0.004 << 2 << "0.00" << true;
        // The edge of the muted range. At two places 0.004 rounds down to nothing, while 0.005
        // rounds up to 0.01 and so counts as a balance.
        QTest::newRow("half a cent") << 0.005 << 2 << "0.01" << false;
        // The same 0.004 that is muted at two places is four whole units at three, so the limit
        // follows the decimals in force and is not a fixed cent.
        QTest::newRow("four fils") << 0.004 << 3 << "0.004" << false;
        QTest::newRow("under a fils") << 0.0004 << 3 << "0.000" << true;
    }
    void aBalanceReadingZeroIsMuted()
    {
        QFETCH(double, balance);
        QFETCH(int, places);
        QFETCH(QString, shown);
        QFETCH(bool, muted);
        ContactUiFixture f;
        // The decimals outlive this test, and a failing QCOMPARE returns from the function at
        // once. The guard is therefore set up before the change, so the default scale comes back
        // on either way out and later rows and tests format as usual.
        const auto restore = qScopeGuard([] { Formatters::setAmountDecimals(Money::kDefaultScale); });
        Formatters::setAmountDecimals(places);
        Contact c;
        c.id = QStringLiteral("x");
        c.name = QStringLiteral("X");
        c.isCustomer = true;
        c.balance = balance;
        ContactCard card(c, {}, {});
        const auto theme = ResponsiveContext(f.window()).theme();
        QCOMPARE(card.balanceText(), shown);
        const QColor grey = kit::withOpacity(theme->colorScheme.onSurface, 0.55);
        // Compares two truth values, so one line serves both kinds of row: a muted row must have
        // exactly this grey, and the others must have some other colour.
        QCOMPARE(card.balanceColor() == grey, muted);
    }

    void typeChipsToggleAndTheSearchCanFindNothing()
    {
        ContactUiFixture f;
        f.addContact(QStringLiteral("c1"), QStringLiteral("Amal"), true);
        f.addContact(QStringLiteral("s1"), QStringLiteral("Basil"), false, true);
        auto *screen = openList(f);
        QVERIFY(screen);
        const QList<VChip *> chips = screen->typeChips();
        QCOMPARE(chips.size(), 4);
        // The first chip stands for no type filter and is the one selected when the list opens.
        QVERIFY(chips[0]->isSelected());
        chips[1]->click();
        // Amal is only a customer and Basil only a supplier, so filtering by one type leaves one
        // of the two. The list follows the chip through the event loop, hence the wait.
        QTRY_COMPARE(screen->shownContacts().size(), size_t(1));
        QVERIFY(chips[1]->isSelected() && !chips[0]->isSelected());
        // The same chip again returns to every contact.
        chips[1]->click();
        QTRY_COMPARE(screen->shownContacts().size(), size_t(2));
        QVERIFY(chips[0]->isSelected() && !chips[1]->isSelected());

        // The search is set in its provider and not typed into the field. The field can only show
        // "nobody" later on if it takes its text from the provider.
        f.scope().notifier(contactSearchProvider)->set(QStringLiteral("nobody"));
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::empty);
        QCOMPARE(screen->emptyState()->titleText()->text(), QStringLiteral("No contacts found"));
        QCOMPARE(screen->emptyState()->actionButton()->label(), QStringLiteral("Add Contact"));

        // Coming back, the field shows the text the list is still narrowed by.
        f.go(QStringLiteral("/dashboard"));
        // The list is looked up again after the detour, because the earlier pointer belongs to the
        // visit that was left.
        screen = openList(f);
        QVERIFY(screen);
        QCOMPARE(screen->searchBar()->text(), QStringLiteral("nobody"));
        QCOMPARE(screen->states()->face(), VListStates::Face::empty);
        f.scope().notifier(contactSearchProvider)->set(QString());
    }

    void theViewModesLeaveOutKanbanAndTheMenuOpensThePages()
    {
        ContactUiFixture f;
        auto *screen = openList(f);
        QVERIFY(screen);
        QVERIFY(!screen->modeAction()->menuModes().contains(ListViewMode::kanban));
        QCOMPARE(screen->modeAction()->menuModes().size(), 4);
        const QList<QAction *> entries = screen->moreMenu()->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0]->text(), QStringLiteral("Import Contacts"));
        QCOMPARE(entries[1]->text(), QStringLiteral("Export Contacts"));
        // Triggering the action runs the menu entry without opening the menu. The page has to be
        // there as soon as this returns, since the next checks do not wait.
        entries[1]->trigger();
        auto *page = qobject_cast<ContactExportScreen *>(screen->plainPage());
        QVERIFY(page);
        QVERIFY(page->isVisible());
        // Its back button closes it over the list; the list stays the route.
        page->appBar()->backButton()->click();
        QTRY_VERIFY(!screen->plainPage());
        QCOMPARE(f.router().currentPath(), QStringLiteral("/contacts"));
    }

    // Three rounds of swipe, dialog and outcome on one list: cancelled, confirmed, and confirmed
    // while the store cannot carry it out. Each round starts from what the one before left, so
    // their order matters.
    void deletingAsksAndReportsTheOutcome()
    {
        ContactUiFixture f;
        f.addContact(QStringLiteral("c1"), QStringLiteral("Amal"), true);
        f.addContact(QStringLiteral("c2"), QStringLiteral("Basil"), true);
        auto *screen = openList(f);
        QVERIFY(screen);
        ContactCard *card = screen->cardFor(QStringLiteral("c1"));
        QVERIFY(card);

        // Cancelled: the contact stays and nothing is said.
        card->swipeToDelete();
        VConfirmDialog *dialog = confirmDialog(f);
        QVERIFY(dialog);
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Are you sure you want to delete this contact?"));
        dialog->cancelButton()->click();
        // The cancelled round has to be over before the card is swiped again: the card no longer
        // deleting and the dialog gone from the window, or confirmDialog() could hand back the old
        // dialog.
        QTRY_VERIFY(!card->isDeleting());
        QTRY_VERIFY(!f.window()->findChild<VConfirmDialog *>());
        QCOMPARE(f.lastToast(), QString());
        QCOMPARE(screen->shownContacts().size(), size_t(2));

        card->swipeToDelete();
        dialog = confirmDialog(f);
        QVERIFY(dialog);
        dialog->confirmButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Contact deleted"));
        QTRY_COMPARE(screen->shownContacts().size(), size_t(1));
        QTRY_VERIFY(!f.window()->findChild<VConfirmDialog *>());

        // A delete the store cannot do is reported, not passed over.
        f.exec(QStringLiteral("ALTER TABLE sync_queue RENAME TO sync_queue_gone"));
        ContactCard *other = screen->cardFor(QStringLiteral("c2"));
        QVERIFY(other);
        other->swipeToDelete();
        dialog = confirmDialog(f);
        QVERIFY(dialog);
        dialog->confirmButton()->click();
        QTRY_VERIFY(f.lastToast().startsWith(QStringLiteral("Error: ")));
        // The delete needs the sync_queue table, so renaming it is enough to make the store fail.
        // The contact must still be listed after the error toast.
        QCOMPARE(screen->shownContacts().size(), size_t(1));
        f.exec(QStringLiteral("ALTER TABLE sync_queue_gone RENAME TO sync_queue"));
    }

    // The start is the side where reading begins, so the deleting swipe goes left in English and
    // right in Arabic. The direction is multiplied into every x offset of the drag.
    void aSwipeTowardsTheStartDeletes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("direction"); // the drag's x sign
        QTest::newRow("English, right to left") << "en" << -1;
        QTest::newRow("Arabic, left to right") << "ar" << 1;
    }
    // Drives the gesture with real mouse events, where the delete test calls swipeToDelete() and
    // skips them.
    void aSwipeTowardsTheStartDeletes()
    {
        QFETCH(QString, language);
        QFETCH(int, direction);
        ContactUiFixture f(language);
        f.addContact(QStringLiteral("c1"), QStringLiteral("Amal"), true);
        auto *screen = openList(f);
        QVERIFY(screen);
        ContactCard *card = screen->cardFor(QStringLiteral("c1"));
        QVERIFY(card);
        QWidget *face = card->findChild<VCard *>();
        QVERIFY(face);
        const QPoint start(face->width() / 2, face->height() / 2);
        QTest::mousePress(face, Qt::LeftButton, {}, start);
        // Ten moves carry the pointer half the card's width. Multiplying before dividing keeps
        // rounding from adding up: at 310 pixels the first step is 15 and the tenth 155, the same
        // point as the release below, where dividing first would stop at 150.
        for (int step = 1; step <= 10; ++step) {
            // A move made while a button is held names no button of its own and lists the left one
            // among those pressed. That second part is what marks it as a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(direction * step * face->width() / 20, 0)),
                             face->mapToGlobal(QPointF(start + QPoint(direction * step * face->width() / 20, 0))), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(face, &move);
        }
        // The pull is positive in both languages, so it measures the distance towards the start
        // and not the x offset.
        QVERIFY(card->pull() > 0);
        QTest::mouseRelease(face, Qt::LeftButton, {}, start + QPoint(direction * face->width() / 2, 0));
        QVERIFY(confirmDialog(f));
        // The card is back in its place while the question is still unanswered; it does not stay
        // pulled aside behind the dialog.
        QCOMPARE(card->pull(), 0.0);
        f.window()->findChild<VConfirmDialog *>()->cancelButton()->click();
    }

    void theFormRefusesANameOfSpaces()
    {
        ContactUiFixture f;
        auto *form = openForm(f, QStringLiteral("/contacts/add"));
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), QStringLiteral("Add Contact"));
        QCOMPARE(form->balanceField()->text(), QStringLiteral("0"));
        form->nameField()->setText(QStringLiteral("   "));
        form->saveButton()->click();
        // Checked without waiting: the name is refused within the click itself.
        QCOMPARE(form->nameField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
        // Nothing signals that a save did not happen. The short pause gives one that had started
        // by mistake time to reach the table before it is read.
        QTest::qWait(50);
        // The condition 1 matches every row, and the fixture was given no contacts, so an empty
        // map means that nothing was written at all.
        QCOMPARE(rowOf(f, QStringLiteral("1")), QVariantMap());
    }

    void theFormSavesWhatWasTyped_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<double>("saved");
        QTest::addColumn<QString>("error"); // empty: saved
        // A balance that is not an amount at the base currency's places is refused at its field,
        // never saved as 0 under a success toast.
        QTest::newRow("letters") << "abc" << 0.0 << "Must be a valid number";
        QTest::newRow("grouped") << "1,000" << 0.0 << "Must be a valid number";
        // Three decimals where the base currency has two. The amount is refused, not rounded to
        // -150.51 or -150.50.
        QTest::newRow("a place more") << "-150.505" << 0.0 << "At most 2 decimal places";
        QTest::newRow("past the largest amount") << "99999999999999999" << 0.0 << "Must be at most 9,999,999,999,999.99";
        QTest::newRow("signed") << "-150.5" << -150.5 << "";
        // Large but allowed: it lies below the 9,999,999,999,999.99 limit that the row above it
        // but one runs into, and its quarter is held exactly by a double.
        QTest::newRow("10^12") << "1000000000000.25" << 1'000'000'000'000.25 << "";
    }
    void theFormSavesWhatWasTyped()
    {
        QFETCH(QString, balance);
        QFETCH(double, saved);
        QFETCH(QString, error);
        ContactUiFixture f;
        f.go(QStringLiteral("/contacts"));
        // The form is pushed over the list, not gone to, so that closing it after the save has a
        // list to return to. The last check of this test relies on that.
        auto push = f.router().pushNamed(QStringLiteral("contact-add"));
        QTRY_VERIFY(f.window()->findChild<AddEditContactScreen *>());
        auto *form = f.window()->findChild<AddEditContactScreen *>();
        // The rows are looked up by 'Nour' without spaces, so the save is found only if the name
        // was trimmed. The phone of spaces below must likewise end up as NULL, not as blank text.
        form->nameField()->setText(QStringLiteral("  Nour  "));
        form->phoneField()->setText(QStringLiteral("   "));
        form->balanceField()->setText(balance);
        form->supplierBox()->setChecked(true);
        // The other saving tests press saveButton(); this one covers the second button, which must
        // follow the same rules.
        form->barSaveButton()->click();
        // Rows with an error end here. The name is valid in all of them, so the balance alone is
        // what stops the save, and no contact may have been written.
        if (!error.isEmpty()) {
            QTRY_COMPARE(form->balanceField()->errorText(), std::optional<QString>(error));
            QVERIFY(rowOf(f, QStringLiteral("name = 'Nour'")).isEmpty());
            return;
        }
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Contact saved successfully"));
        const QVariantMap row = rowOf(f, QStringLiteral("name = 'Nour'"));
        QCOMPARE(row.value(QStringLiteral("balance")).toDouble(), saved);
        QVERIFY(row.value(QStringLiteral("phone")).isNull());
        QCOMPARE(row.value(QStringLiteral("is_supplier")).toInt(), 1);
        // The customer box was never touched, so this also shows that a new form does not tick it
        // by itself.
        QCOMPARE(row.value(QStringLiteral("is_customer")).toInt(), 0);
        // The form closed; the list shows again.
        QTRY_COMPARE(f.router().currentPath(), QStringLiteral("/contacts"));
    }

    // The same refusal is tried for an insert and for an update, which must both leave the table
    // as it was.
    void aSaveTheStoreRefusesIsSaidAndTheFormStays_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("new contact") << "/contacts/add";
        QTest::newRow("edited contact") << "/contacts/edit/c1";
    }
    void aSaveTheStoreRefusesIsSaidAndTheFormStays()
    {
        QFETCH(QString, location);
        ContactUiFixture f;
        f.addContact(QStringLiteral("c1"), QStringLiteral("Amal"), true, false, false, 250);
        auto *form = openForm(f, location);
        QVERIFY(form);
        // An edit form fills its fields once the contact has been read. A name typed before that
        // could be overwritten by the stored "Amal". A new contact has nothing to load, so waiting
        // there would fail.
        if (location.contains(QStringLiteral("edit")))
            QTRY_VERIFY(form->hasLoaded());
        form->nameField()->setText(QStringLiteral("Nour"));
        f.exec(QStringLiteral("ALTER TABLE sync_queue RENAME TO sync_queue_gone"));
        form->saveButton()->click();
        QTRY_VERIFY(f.lastToast().startsWith(QStringLiteral("Error: ")));
        QCOMPARE(f.router().currentPath(), location);
        QVERIFY(!form->isSaving());
        QVERIFY(!form->saveButton()->isLoading() && !form->barSaveButton()->isLoading());
        // Neither a new row nor a changed one is left behind: the contact is not kept when its
        // sync_queue entry cannot be written.
        QCOMPARE(rowOf(f, QStringLiteral("name = 'Nour'")), QVariantMap());
        QCOMPARE(rowOf(f, QStringLiteral("id = 'c1'")).value(QStringLiteral("name")).toString(), QStringLiteral("Amal"));

        // The same form saves once the store takes it.
        f.exec(QStringLiteral("ALTER TABLE sync_queue_gone RENAME TO sync_queue"));
        // Nothing is typed again, so this save also proves that the form kept its input through
        // the failure.
        form->saveButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Contact saved successfully"));
        QVERIFY(!rowOf(f, QStringLiteral("name = 'Nour'")).isEmpty());
    }

    void theEditRouteLoadsTheContactOrStartsANewOne()
    {
        ContactUiFixture f;
        f.addContact(QStringLiteral("c1"), QStringLiteral("Amal"), true, false, true, 250);
        auto *form = openForm(f, QStringLiteral("/contacts/edit/c1"));
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), QStringLiteral("Edit Contact"));
        QTRY_VERIFY(form->hasLoaded());
        QCOMPARE(form->nameField()->text(), QStringLiteral("Amal"));
        // The edit form shows the stored number with at least one decimal, not at the currency's
        // two places, while a new form starts with a plain "0".
        QCOMPARE(form->balanceField()->text(), QStringLiteral("250.0"));
        QVERIFY(form->customerBox()->isChecked() && form->employeeBox()->isChecked() && !form->supplierBox()->isChecked());
        form->balanceField()->setText(QStringLiteral("75.5"));
        form->saveButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Contact saved successfully"));
        QCOMPARE(rowOf(f, QStringLiteral("id = 'c1'")).value(QStringLiteral("balance")).toDouble(), 75.5);
        f.screenshot(QStringLiteral("contact-form-edit-en"));

        // An id no contact has: the empty form, and a save creates a contact.
        form = openForm(f, QStringLiteral("/contacts/edit/missing"));
        QVERIFY(form);
        // The title follows the route and not the outcome of the lookup, so it says "Edit Contact"
        // even though saving will create one.
        QCOMPARE(form->appBar()->title(), QStringLiteral("Edit Contact"));
        // A contact that is not found gives no signal to wait for, so a fixed pause leaves time
        // for a load before hasLoaded() is checked to be still false.
        QTest::qWait(100);
        QVERIFY(!form->hasLoaded());
        QCOMPARE(form->balanceField()->text(), QStringLiteral("0"));
        form->nameField()->setText(QStringLiteral("Fresh"));
        form->saveButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Contact saved successfully"));
        const QVariantMap created = rowOf(f, QStringLiteral("name = 'Fresh'"));
        QVERIFY(!created.isEmpty());
        // The new contact gets an id of its own; the unknown one from the route is not taken over.
        QVERIFY(created.value(QStringLiteral("id")).toString() != QStringLiteral("missing"));
    }

    void theFormInArabic()
    {
        ContactUiFixture f(QStringLiteral("ar"));
        auto *form = openForm(f, QStringLiteral("/contacts/add"));
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), QStringLiteral("إضافة جهة اتصال"));
        // The name is left empty here, where the English test typed spaces; both count as missing,
        // and the message comes in the session's language.
        form->saveButton()->click();
        QCOMPARE(form->nameField()->errorText(), std::optional<QString>(QStringLiteral("هذا الحقل مطلوب")));
        QCOMPARE(form->layoutDirection(), Qt::RightToLeft);
        f.screenshot(QStringLiteral("contact-form-add-ar"));
    }
};

// The test class is declared in a .cpp, so the moc output has to be included after it; without
// that its meta-object would be undefined and the program would not link.
VELMORA_TEST_MAIN(ContactListAndFormTest)
#include "tst_contact_list_and_form.moc"
