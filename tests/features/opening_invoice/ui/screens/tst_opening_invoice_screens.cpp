// The opening inventory screens in the signed-in shell: the form's choices and save rules, the
// list with its cards, and a document's detail with its approval.
#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "features/opening_invoice/providers/opening_invoice_providers.h"
#include "features/opening_invoice/ui/screens/opening_invoice_detail_screen.h"
#include "features/opening_invoice/ui/screens/opening_invoice_form_screen.h"
#include "features/opening_invoice/ui/screens/opening_invoice_list_screen.h"
#include "shared/widgets/sync_state_mark.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "support/test_main.h"
#include "support/ui/drawn_text.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QLineEdit>
#include <QTest>

using namespace velmora;
// Qualified rather than brought in: these tests are compiled in batches with other files.
using test::SessionFixture;

namespace {

// Fixed ids, so that a test can name the warehouse it expects to find chosen.
const QString kMain = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kBack = QStringLiteral("22222222-2222-4222-8222-222222222222");

// Types into a field as the user does, so the form hears of it.
void type(VTextField *field, const QString &text)
{
    // The key presses go to the inner editor, since that is the widget that takes the typing.
    auto *edit = field->findChild<QLineEdit *>();
    // A failure here leaves this helper only. The test is marked as failed but carries on with the
    // field unchanged.
    QVERIFY(edit);
    // The field may already hold a value, such as the 2.5 a chosen product brings. Without
    // clearing it first, the new digits would be added to the old ones.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// A signed-in shell together with its database, made anew by each test that needs one. The order
// of the two members counts: db is read from the session's scope, so session has to be built
// first, and it is destroyed last.
struct OpeningSession {
    SessionFixture session;
    std::shared_ptr<AppDatabase> db;

    explicit OpeningSession(const QString &language = QStringLiteral("en"))
        : session({.permissions = {ModulePermission::product, ModulePermission::stock}, .language = language, .width = 1100,
                   .height = 800})
        , db(session.scope().read(appDatabaseProvider))
    {
    }
    // The stored name is a JSON text with an Arabic and an English entry, both given the same
    // name, so a test reads the same in either language. The name goes in as it is and must hold
    // no quotation marks.
    void warehouse(const QString &id, const QString &name, const QString &code, bool isDefault)
    {
        test::result(db->into(db->warehouses())
                   .insert(WarehousesCompanion::insert(id, QStringLiteral("{\"ar\":\"") + name + QStringLiteral("\",\"en\":\"") + name +
                                                               QStringLiteral("\"}"),
                                                       code, {.isDefault = isDefault})));
    }
    // The purchase price is what a form line takes as its unit cost once the product is chosen.
    void product(const QString &id, const QString &name, double purchasePrice)
    {
        test::result(db->into(db->products()).insert(ProductsCompanion::insert(id, name, 10, {.purchasePrice = purchasePrice})));
    }
    // The code also serves as the name and the symbol. The tests give the base currency a rate of
    // 1.
    void currency(const QString &id, const QString &code, double rate, bool base)
    {
        test::result(db->into(db->currencies())
                   .insert(CurrenciesCompanion::insert(id, code, code, {.name = code, .exchangeRate = rate, .isBase = base})));
    }
    // Goes to the location, lets the interface settle and returns the screen on view. The result
    // is null when that screen is of another type, so callers check it before use.
    template <typename Screen> Screen *open(const QString &location)
    {
        session.go(location);
        test::settle(4);
        return qobject_cast<Screen *>(session.view()->currentScreen());
    }
    // A draft of four Tea at 2.5 into the main warehouse, both of them on record; its id.
    QString teaDraft()
    {
        // This puts the warehouse and the product on record itself, so it is meant to be called
        // once per session: a second call would insert the same ids again. A test that needs
        // another document creates it through the repository.
        warehouse(kMain, QStringLiteral("Main"), QStringLiteral("MAIN"), true);
        product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 2.5);
        // Four at 2.5 make a total of 10. The document goes through the real repository, so it is
        // queued and unsynced like one saved in the form.
        return test::result(session.scope().read(openingInvoiceRepositoryProvider)
                                ->create(QDateTime::currentDateTime(), std::nullopt,
                                         {{.productId = QStringLiteral("p-tea"), .productName = QStringLiteral("Tea"), .quantity = 4,
                                           .unitCost = 2.5}},
                                         std::nullopt, std::nullopt, kMain));
    }
    // Lays the detail over the screen on view instead of going to it, so that a page which closes
    // itself has something to return to. The result is null when another kind of screen ends up on
    // top.
    OpeningInvoiceDetailScreen *pushDetail(const QString &id)
    {
        auto pushed = session.router().push(QStringLiteral("/opening-inventory/") + id);
        Q_UNUSED(pushed);
        test::settle(4);
        return qobject_cast<OpeningInvoiceDetailScreen *>(session.view()->currentScreen());
    }
    QString value(const QString &sql)
    {
        const auto rows = test::result(db->customSelect(sql, {}).get());
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        return v.isNull() ? QStringLiteral("<null>") : v.isInteger() ? QString::number(v.integer())
                                                  : v.isReal()      ? QString::number(v.real())
                                                                    : v.text();
    }
};

} // namespace

// There is no shared setup: each test or data row builds its own session, adds the records it
// needs and drops everything on return. Much of what the screens show arrives later, so the checks
// that wait for it use the QTRY macros.
class OpeningInvoiceScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formOffersChoicesOnlyWhereThereAreSome_data()
    {
        // Both columns are counts of records, 1 or 2. The rows raise one of them at a time, so a
        // field that followed the wrong count would be caught.
        QTest::addColumn<int>("warehouses");
        QTest::addColumn<int>("currencies");
        QTest::newRow("one of each") << 1 << 1;
        QTest::newRow("two warehouses, one currency") << 2 << 1;
        QTest::newRow("one warehouse, two currencies") << 1 << 2;
    }
    void formOffersChoicesOnlyWhereThereAreSome()
    {
        QFETCH(int, warehouses);
        QFETCH(int, currencies);
        OpeningSession s;
        s.warehouse(kMain, QStringLiteral("Main"), QStringLiteral("MAIN"), true);
        if (warehouses > 1)
            s.warehouse(kBack, QStringLiteral("Back"), QStringLiteral("BACK"), false);
        s.currency(QStringLiteral("c-iqd"), QStringLiteral("IQD"), 1, true);
        if (currencies > 1)
            s.currency(QStringLiteral("c-usd"), QStringLiteral("USD"), 1310, false);
        s.product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 2.5);
        auto *form = s.open<OpeningInvoiceFormScreen>(QStringLiteral("/opening-inventory/new"));
        QVERIFY(form);
        test::settle(4);
        // A null pointer means the form has not built the field: with a single warehouse or
        // currency there is nothing to choose.
        QCOMPARE(form->warehouseField() != nullptr, warehouses > 1);
        QCOMPARE(form->currencyField() != nullptr, currencies > 1);
        // A new form starts with one line, and that line's own warehouse choice follows the same
        // rule as the form's.
        QCOMPARE(form->lines().size(), 1);
        QCOMPARE(form->lines()[0]->warehouseField() != nullptr, warehouses > 1);
        // Main is the warehouse marked as default, so it is already chosen although there are two.
        if (warehouses > 1)
            QCOMPARE(form->defaultWarehouseId(), std::optional<QString>(kMain));
        if (currencies > 1) {
            // The base currency is one of the choices and not left out of them.
            QCOMPARE(form->currencyField()->labels().size(), 2);
            s.session.screenshot(QStringLiteral("opening-form-currencies-en"));
        }
    }

    void formSavesOnlyCountingLines()
    {
        OpeningSession s(QStringLiteral("ar"));
        s.warehouse(kMain, QStringLiteral("Main"), QStringLiteral("MAIN"), true);
        s.product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 2.5);
        auto *list = s.open<OpeningInvoiceListScreen>(QStringLiteral("/opening-inventory"));
        QVERIFY(list);
        // The list reads its documents after it opens, so its empty state is waited for.
        QTRY_VERIFY(list->showsEmpty());
        s.session.screenshot(QStringLiteral("opening-list-empty-ar"));

        auto *form = s.open<OpeningInvoiceFormScreen>(QStringLiteral("/opening-inventory/new"));
        QVERIFY(form);
        QCOMPARE(form->layoutDirection(), Qt::RightToLeft);
        // Nothing to save without a product and a quantity above 0.
        QVERIFY(!form->canSave());
        // The line has to have its products before one of them can be chosen.
        QTRY_VERIFY(!form->lines()[0]->showsProductsLoading());
        form->lines()[0]->chooseProduct(QStringLiteral("p-tea"));
        test::settle();
        // The product alone is not enough, as the quantity is still empty.
        QVERIFY(!form->canSave());
        // The cost comes from the product's purchase price without being typed.
        QCOMPARE(form->lines()[0]->unitCostField()->text().toDouble(), 2.5);
        // A quantity of 0 is a number, yet it does not make the line count.
        type(form->lines()[0]->quantityField(), QStringLiteral("0"));
        test::settle();
        QVERIFY(!form->canSave());
        // An empty second line is left out of the document.
        form->addLine();
        // The first line counts now, and the empty second one does not block the save.
        type(form->lines()[0]->quantityField(), QStringLiteral("4"));
        test::settle();
        QTRY_VERIFY(form->canSave());
        s.session.screenshot(QStringLiteral("opening-form-ar"));
        test::finish(form->save());
        test::settle(4);
        QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM opening_inventories")), QStringLiteral("1"));
        // The form had two lines and one was stored, so the empty one was dropped on the way.
        QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM opening_inventory_items")), QStringLiteral("1"));
        QCOMPARE(s.value(QStringLiteral("SELECT status FROM opening_inventories")), QStringLiteral("draft"));
        // 4 × 2.5.
        QCOMPARE(s.value(QStringLiteral("SELECT total_value FROM opening_inventories")), QStringLiteral("10"));

        const QString id = s.value(QStringLiteral("SELECT id FROM opening_inventories"));
        // Opened again and assigned anew, because the earlier pointer belongs to a screen that has
        // since been left.
        list = s.open<OpeningInvoiceListScreen>(QStringLiteral("/opening-inventory"));
        QVERIFY(list);
        QTRY_COMPARE(list->cards().size(), 1);
        s.session.screenshot(QStringLiteral("opening-list-ar"));

        auto *detail = s.open<OpeningInvoiceDetailScreen>(QStringLiteral("/opening-inventory/") + id);
        QVERIFY(detail);
        QTRY_VERIFY(detail->shown().has_value());
        // The document is a draft, so its page offers the approval.
        QVERIFY(detail->approveButton());
        s.session.screenshot(QStringLiteral("opening-detail-ar"));
    }

    // A cost that does not read whole ("4.321.235" once saved as 0 under a success toast, then
    // lowered the product's average cost at the approval) and a fraction of a unit, which the
    // server would have counted as another quantity, are refused at their fields; nothing is saved.
    void formRefusesNumbersItCannotKeep_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("cost");
        // An empty error column means the field must show no error, so each row also checks that
        // the blame does not fall on the other field.
        QTest::addColumn<QString>("quantityError");
        QTest::addColumn<QString>("costError");
        // Must be refused as a whole: neither the part before the second point nor 0 may be taken
        // in its place.
        QTest::newRow("a cost with two points") << "4" << "4.321.235" << "" << "Must be a valid number (>= 0)";
        // This one is a proper number and fails on its size alone, so the message names the limit.
        QTest::newRow("a cost beyond its bound") << "4" << "9999999999999.99" << "" << "Must be at most 4,999,999.99";
        // 2.5 reads as a number and is above 0. It is refused only because units are counted
        // whole.
        QTest::newRow("a fraction of a unit") << "2.5" << "4.32" << "Must be a whole number" << "";
        QTest::newRow("a separator alone") << "." << "4.32" << "Must be a valid number (>= 0)" << "";
    }
    void formRefusesNumbersItCannotKeep()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, cost);
        QFETCH(QString, quantityError);
        QFETCH(QString, costError);
        OpeningSession s;
        s.warehouse(kMain, QStringLiteral("Main"), QStringLiteral("MAIN"), true);
        s.product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 2.5);
        auto *form = s.open<OpeningInvoiceFormScreen>(QStringLiteral("/opening-inventory/new"));
        QVERIFY(form);
        QTRY_VERIFY(!form->lines()[0]->showsProductsLoading());
        form->lines()[0]->chooseProduct(QStringLiteral("p-tea"));
        test::settle();
        // The quantity first: a line that counts can be saved, so the cost alone decides.
        type(form->lines()[0]->quantityField(), QStringLiteral("4"));
        // Typed over the 2.5 that the product brought.
        type(form->lines()[0]->unitCostField(), cost);
        type(form->lines()[0]->quantityField(), quantity);
        test::settle();
        // Said as it is typed.
        QCOMPARE(form->lines()[0]->quantityField()->errorText().value_or(QString()), quantityError);
        QCOMPARE(form->lines()[0]->unitCostField()->errorText().value_or(QString()), costError);
        // The save is tried only where the form offers it, as a line that counts may still hold a
        // cost that cannot be kept. Whether the button or the save itself stops it, the table must
        // stay empty.
        if (form->canSave())
            test::finish(form->save());
        test::settle(4);
        QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM opening_inventories")), QStringLiteral("0"));
        // The errors have to be there after the attempt too, so the user still sees what stopped
        // the save.
        QCOMPARE(form->lines()[0]->quantityField()->errorText().value_or(QString()), quantityError);
        QCOMPARE(form->lines()[0]->unitCostField()->errorText().value_or(QString()), costError);
    }

    // A line's delete takes it and its value out of the form; the last line stays, whatever asks.
    void formRemovesLinesButKeepsTheLast()
    {
        OpeningSession s;
        // No warehouse is on record here, and the lines and their total work without one.
        s.product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 2.5);
        auto *form = s.open<OpeningInvoiceFormScreen>(QStringLiteral("/opening-inventory/new"));
        QVERIFY(form);
        QTRY_VERIFY(!form->lines()[0]->showsProductsLoading());
        // A single line offers no delete.
        QVERIFY(!form->lines()[0]->showsDelete());
        form->lines()[0]->chooseProduct(QStringLiteral("p-tea"));
        type(form->lines()[0]->quantityField(), QStringLiteral("4"));
        // The new card is returned directly, so it can be filled without looking it up among the
        // lines.
        OpeningLineCard *second = form->addLine();
        second->chooseProduct(QStringLiteral("p-tea"));
        type(second->quantityField(), QStringLiteral("2"));
        test::settle();
        // 4 × 2.5 and 2 × 2.5 make 10 and 5, so the total also shows that both lines are counted.
        QCOMPARE(form->totalText(), QStringLiteral("15"));
        QVERIFY(form->lines()[0]->showsDelete() && second->showsDelete());

        // The second card must not be used after this click, since the form takes it away.
        QTest::mouseClick(second->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(form->lines().size(), 1);
        // 15 less the 5 of the removed line.
        QCOMPARE(form->totalText(), QStringLiteral("10"));
        QVERIFY(!form->lines()[0]->showsDelete());
        // The delete is hidden now, so the request is sent by hand. It shows that the form itself
        // keeps the last line and does not rely on the hidden button.
        Q_EMIT form->lines()[0]->removeRequested();
        test::settle();
        QCOMPARE(form->lines().size(), 1);
        QCOMPARE(form->totalText(), QStringLiteral("10"));
    }

    // A draft's approval asks first; its cancel does not, and leaves the document for the list.
    void draftStepsFromTheDetail_data()
    {
        // The confirm column has a meaning only when the approval is chosen: the cancel asks
        // nothing, so its row's value is not used. An empty toast means that none may appear.
        QTest::addColumn<bool>("approve");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("approved") << true << true << "approved" << "تم اعتماد الفاتورة";
        QTest::newRow("approval dismissed") << true << false << "draft" << QString();
        QTest::newRow("cancelled") << false << false << "cancelled" << "تم إلغاء الفاتورة";
    }
    void draftStepsFromTheDetail()
    {
        QFETCH(bool, approve);
        QFETCH(bool, confirm);
        QFETCH(QString, status);
        QFETCH(QString, toast);
        OpeningSession s;
        const QString id = s.teaDraft();
        // The list is opened first so that it lies under the detail and is there to return to
        // after the cancel.
        QVERIFY(s.open<OpeningInvoiceListScreen>(QStringLiteral("/opening-inventory")));
        auto *detail = s.pushDetail(id);
        QVERIFY(detail);
        QTRY_VERIFY(detail->shown().has_value());
        QTest::mouseClick(approve ? detail->approveButton() : detail->cancelButton(), Qt::LeftButton);
        test::settle(2);
        auto *question = s.session.window()->findChild<VConfirmDialog *>();
        // The question must appear for the approval and must be absent for the cancel.
        QCOMPARE(question != nullptr, approve);
        if (question)
            (confirm ? question->confirmButton() : question->cancelButton())->click();
        // Collects the messages of all toasts in the window. Comparing the whole list makes a
        // second or an unexpected toast fail as well.
        const auto told = [&] {
            QStringList out;
            for (VToast *t : s.session.window()->findChildren<VToast *>())
                out << t->message();
            return out;
        };
        if (!toast.isEmpty())
            QTRY_COMPARE(told(), QStringList{toast});
        QTRY_COMPARE(s.value(QStringLiteral("SELECT status FROM opening_inventories")), status);
        // For the dismissed approval, a draft and no toast were already true before the click, so
        // the waits above pass at once. This pause gives a wrong approval time to show before the
        // final checks.
        test::settle(4);
        QCOMPARE(told(), toast.isEmpty() ? QStringList() : QStringList{toast});
        // The detail stays open after an approval and after a dismissed one. The cancel closes it.
        QCOMPARE(qobject_cast<OpeningInvoiceDetailScreen *>(s.session.view()->currentScreen()) != nullptr, approve);
    }

    // The push marks the document synced while its page is open: the page follows at once rather
    // than when it is opened again.
    void detailFollowsTheDocumentsSync()
    {
        OpeningSession s;
        const QString id = s.teaDraft();
        auto *detail = s.pushDetail(id);
        QVERIFY(detail);
        QTRY_VERIFY(detail->shown().has_value());
        // The header names the state in Arabic although the session is in English. The texts found
        // are joined into the failure message.
        QVERIFY2(detail->headerTexts().contains(QStringLiteral("لم تتم المزامنة")), qPrintable(detail->headerTexts().join(u'|')));
        // As the push writes it once the server holds the document.
        test::result(s.db->customUpdate(QStringLiteral("UPDATE opening_inventories SET server_id = '70', synced = 1 WHERE id = ?"), {id},
                                        TableSet{QStringLiteral("opening_inventories")}));
        // The test does nothing to the page itself: the update names opening_inventories as
        // changed, and the page has to follow from that. shown() is tested first because it may
        // hold nothing while the document is read again.
        QTRY_VERIFY(detail->shown() && detail->shown()->invoice.synced);
        QVERIFY2(detail->headerTexts().contains(QStringLiteral("متزامن")), qPrintable(detail->headerTexts().join(u'|')));
    }

    // The same on the list: a card takes its document's new mark, and loses its resync button,
    // while the list stays open, without going back to its loading ring.
    void listFollowsTheDocumentsSync()
    {
        OpeningSession s;
        const QString id = s.teaDraft();
        auto *list = s.open<OpeningInvoiceListScreen>(QStringLiteral("/opening-inventory"));
        QVERIFY(list);
        QTRY_COMPARE(list->cards().size(), 1);
        // The draft has not been sent, so its card starts out unsynced and offers the resend.
        QVERIFY(!list->cards().front()->syncMark()->synced());
        QVERIFY(list->cards().front()->resyncButton());
        test::result(s.db->customUpdate(QStringLiteral("UPDATE opening_inventories SET server_id = '70', synced = 1 WHERE id = ?"), {id},
                                        TableSet{QStringLiteral("opening_inventories")}));
        // The count is tested before front() is used, since the cards may be built anew and an
        // empty list has no first one.
        QTRY_VERIFY(list->cards().size() == 1 && list->cards().front()->syncMark()->synced());
        // The card is fetched again for the same reason. A pointer kept from before the update
        // might no longer be valid.
        QVERIFY(!list->cards().front()->resyncButton());
        QVERIFY(!list->showsLoading());
    }

    // A status chip narrows the list to its documents; "all" shows them all again.
    void aStatusChipNarrowsTheList_data()
    {
        // The number is the chip's place in the row: 0 for all, then draft, approved and
        // cancelled. Changing the order of the chips on the screen would break these rows.
        QTest::addColumn<int>("chip");
        QTest::addColumn<QStringList>("statuses");
        // Written in alphabetical order, because the statuses read from the cards are sorted
        // before they are compared.
        QTest::newRow("all") << 0 << QStringList{"cancelled", "draft"};
        QTest::newRow("drafts") << 1 << QStringList{"draft"};
        // Neither document is approved, so this chip has to lead to the empty state.
        QTest::newRow("approved") << 2 << QStringList();
        QTest::newRow("cancelled") << 3 << QStringList{"cancelled"};
    }
    void aStatusChipNarrowsTheList()
    {
        QFETCH(int, chip);
        QFETCH(QStringList, statuses);
        OpeningSession s;
        const QString first = s.teaDraft();
        auto repository = s.session.scope().read(openingInvoiceRepositoryProvider);
        // A second document, made directly because teaDraft() would insert its warehouse and
        // product again. It stays a draft while the first is cancelled below.
        test::result(repository->create(QDateTime::currentDateTime(), std::nullopt,
                                        {{.productId = QStringLiteral("p-tea"), .productName = QStringLiteral("Tea"), .quantity = 1,
                                          .unitCost = 2.5}},
                                        std::nullopt, std::nullopt, kMain));
        test::finish(repository->cancel(first));
        auto *list = s.open<OpeningInvoiceListScreen>(QStringLiteral("/opening-inventory"));
        QVERIFY(list);
        // With no chip clicked yet, the list shows both documents.
        QTRY_COMPARE(list->cards().size(), 2);
        // Away from "all" and back, so the "all" row also shows the list following the chips.
        list->chips()[chip == 0 ? 3 : 0]->click();
        list->chips()[chip]->click();
        // Reads the cards anew at each try, since a chip changes which of them exist. Sorting
        // keeps the list's own order out of this test.
        const auto shown = [list] {
            QStringList out;
            for (OpeningInvoiceCard *card : list->cards())
                out << card->invoice().status;
            out.sort();
            return out;
        };
        QTRY_COMPARE(shown(), statuses);
        // The empty state belongs to what the filter leaves, not to the whole table: it shows
        // under the approved chip although two documents exist.
        QTRY_COMPARE(list->showsEmpty(), statuses.isEmpty());
        QVERIFY(list->chips()[chip]->isSelected());
    }

    // The screens read right to left in either language, and a number, which still reads left to
    // right, starts from the right where the texts beside it do.
    void numbersStandAtTheStartOfTheirLines()
    {
        OpeningSession s;
        const QString id = s.teaDraft();
        auto *list = s.open<OpeningInvoiceListScreen>(QStringLiteral("/opening-inventory"));
        QVERIFY(list);
        VMonoText *number = nullptr;
        // The assignment sits inside the condition so that the search is repeated until the card
        // exists, and the pointer found is kept for the check below.
        QTRY_VERIFY((number = list->findChild<VMonoText *>(QStringLiteral("openingCardNumber"))) != nullptr);
        // Where the text is drawn depends on the finished layout, so that is given time first.
        test::settle(2);
        QVERIFY(test::drawnFromLineStart(number, Qt::RightToLeft));

        auto *detail = s.pushDetail(id);
        QVERIFY(detail);
        QTRY_VERIFY(detail->shown().has_value());
        // The page already shows its document, so the number is looked up once and not waited for.
        number = detail->findChild<VMonoText *>(QStringLiteral("openingDetailNumber"));
        QVERIFY(number);
        test::settle(2);
        QVERIFY(test::drawnFromLineStart(number, Qt::RightToLeft));
    }

    void screensInEnglish()
    {
        OpeningSession s;
        s.warehouse(kMain, QStringLiteral("Main"), QStringLiteral("MAIN"), true);
        // A second warehouse is what makes the form show its warehouse field, which is checked
        // below and caught in the screenshot.
        s.warehouse(kBack, QStringLiteral("Back"), QStringLiteral("BACK"), false);
        s.product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 2.5);
        auto *form = s.open<OpeningInvoiceFormScreen>(QStringLiteral("/opening-inventory/new"));
        QVERIFY(form);
        // Its texts are Arabic in either language, and so is its direction.
        QCOMPARE(form->layoutDirection(), Qt::RightToLeft);
        QVERIFY(form->warehouseField());
        s.session.screenshot(QStringLiteral("opening-form-en"));
        auto *list = s.open<OpeningInvoiceListScreen>(QStringLiteral("/opening-inventory"));
        QVERIFY(list);
        // Waited for so that the screenshot shows the empty state and not the loading one.
        QTRY_VERIFY(list->showsEmpty());
        s.session.screenshot(QStringLiteral("opening-list-empty-en"));
    }
};

// As the class is declared in this source file, the code moc generates for it has to be included
// below, once the class is complete.
VELMORA_TEST_MAIN(OpeningInvoiceScreensTest)
#include "tst_opening_invoice_screens.moc"
