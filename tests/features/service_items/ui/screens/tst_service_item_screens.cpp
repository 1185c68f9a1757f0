// The service item screens in the signed-in shell: the list rows in both languages, the form's
// checks and what it stores and queues, an edit that loads once and sends a description only when
// one was typed, an id that names no service item, and the delete that asks first.
#include "features/service_items/ui/screens/add_edit_service_item_screen.h"
#include "features/service_items/ui/screens/service_item_list_screen.h"
#include "features/service_items/ui/widgets/service_item_tile.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_list_tile.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// A synced repair with a code and an Arabic name (server id 9, in a category), a fee without
// either, and a physical product.
void addItems(CatalogueScreenFixture &f)
{
    // The changed table is named beside the statement, and an already open list is expected to
    // pick up these rows. The creation times 200, 300 and 400 set the order: the fee is newer than
    // the repair, and the physical product, newest of all, would come first if it were wrongly
    // listed.
    f.change(QStringLiteral("products"),
             QStringLiteral("INSERT INTO products (id, server_id, name, name_ar, code, selling_price, tax, discount, "
                            "product_type, category_id, synced, created_at) VALUES "
                            "('s-fix', '9', 'Repair', 'تصليح', 'R-1', 25, 7.5, 0, 'service', 'c-1', 1, 200), "
                            "('s-fee', NULL, 'Fee', NULL, NULL, 1234.5, 0, 0, 'service', NULL, 0, 300), "
                            "('p-tea', NULL, 'Tea', NULL, 'T-1', 3, 0, 0, 'physical', NULL, 0, 400)"));
}

// Gives null if the widget at that place is not a service item tile. Callers wait for the number
// of shown items first, so that the index exists.
ServiceItemTile *tileAt(ServiceItemListScreen *screen, int index)
{
    return qobject_cast<ServiceItemTile *>(screen->list()->itemWidget(index));
}

// Fills a new item with input that needs tidying: the name has spaces around it, the Arabic name
// is nothing but blanks and the discount is empty. Price and tax are left to the caller, who may
// pass bad ones.
void fill(AddEditServiceItemScreen *form, const QString &price, const QString &tax)
{
    form->nameField()->setText(QStringLiteral(" Cleaning "));
    form->nameField()->setText(QStringLiteral(" Cleaning "));
    form->codeField()->setText(QStringLiteral("CL-1"));
    form->arabicNameField()->setText(QStringLiteral("   "));
    form->priceField()->setText(price);
    form->taxField()->setText(tax);
    form->discountField()->setText(QString());
}

} // namespace

class ServiceItemScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listRows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("English") << "en" << QStringList{"Fee", "Repair"};
        // The fee has no Arabic name, so in Arabic it is still listed under its plain name.
        QTest::newRow("Arabic") << "ar" << QStringList{"Fee", "تصليح"};
    }
    void listRows()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, names);
        CatalogueScreenFixture f(language);
        // The base currency gives the prices their symbol, which the tile puts in front of the
        // amount.
        f.change(QStringLiteral("currencies"), QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base) "
                                                              "VALUES ('cur-sar', 'SAR', 'SR', 1)"));
        auto *screen = f.open<ServiceItemListScreen>(QStringLiteral("/service-items"));
        QVERIFY(screen);
        // The list is open and known to be empty before the items are added, so the rows seen next
        // must have reached it through the change and not through its first load.
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::empty);
        addItems(f);
        // Newest first; the physical product never shows.
        QTRY_COMPARE(int(screen->shownItems().size()), 2);
        ServiceItemTile *fee = tileAt(screen, 0);
        ServiceItemTile *fix = tileAt(screen, 1);
        QCOMPARE((QStringList{fee->data().displayName, fix->data().displayName}), names);
        // The fee has no code and so no line for one, while the repair has both.
        QVERIFY(!fee->showsCodeLine());
        QVERIFY(fix->showsCodeLine());
        // The symbol may arrive after the rows, so the text is waited for. 1234.5 is shown with a
        // thousands separator and two decimals.
        QTRY_COMPARE(fee->priceText(), QStringLiteral("SR1,234.50"));
        QVERIFY(fix->showsSynced() && !fee->showsSynced());
        f.screenshot(QStringLiteral("service-items-") + language);

        // No name here contains "r-1", but the repair's code is "R-1": the search covers the code
        // and ignores capitals.
        screen->searchBar()->controller()->setText(QStringLiteral("r-1"));
        QTRY_COMPARE(int(screen->shownItems().size()), 1);
        QCOMPARE(screen->shownItems().front().id, QStringLiteral("s-fix"));

        // After the search the repair is the one row left, so index 0 now means that item and no
        // longer the fee.
        tileAt(screen, 0)->row()->tap();
        test::settle(3);
        auto *form = f.current<AddEditServiceItemScreen>();
        QVERIFY(form);
        QTRY_VERIFY(form->isLoaded());
        f.screenshot(QStringLiteral("service-item-form-") + language);
    }

    void addChecksThePriceAndReadsTaxAsZero()
    {
        CatalogueScreenFixture f;
        auto *form = f.open<AddEditServiceItemScreen>(QStringLiteral("/service-items/add"));
        QVERIFY(form);
        // A new item has nothing to delete, so the form offers no such button.
        QVERIFY(!form->deleteButton());
        // Price and tax are both wrong, and a single save must mark both fields, not stop at the
        // first.
        fill(form, QStringLiteral("abc"), QStringLiteral("abc"));
        test::finish(form->save());
        // Letters in the price get the same message as an empty field.
        QCOMPARE(form->priceField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
        // Letters for the tax are refused at the field too, not read as 0; an empty tax is 0.
        QCOMPARE(form->taxField()->errorText(), std::optional<QString>(QStringLiteral("Must be a valid number (>= 0)")));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM products")), QStringLiteral("0"));

        // The same form is used again after the refusal. Spaces around the price are accepted, and
        // clearing the tax removes the letters that were refused.
        form->priceField()->setText(QStringLiteral(" 40 "));
        form->taxField()->setText(QString());
        // A second press while the first save runs stores nothing more.
        auto first = form->save();
        // Started before the first save has been waited for. Both are then run to their end before
        // the rows are counted, so that a second insert, however late, would be seen.
        auto second = form->save();
        test::finish(std::move(first));
        test::finish(std::move(second));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM products")), QStringLiteral("1"));
        // The row is joined into one text, with "-" for a null, so a single comparison covers it.
        // The name is stored without its spaces, the blank Arabic name as null, and the empty tax
        // and discount as 0.0.
        QCOMPARE(f.value(QStringLiteral("SELECT name || '|' || ifnull(name_ar, '-') || '|' || selling_price || '|' || tax || '|' "
                                        "|| discount || '|' || discount_type || '|' || product_type FROM products")),
                 QStringLiteral("Cleaning|-|40.0|0.0|0.0|percent|service"));
        const auto queued = f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued.back().endpoint, QStringLiteral("/product/store"));
        // A new item without a description sends null for it. An edit behaves differently and
        // leaves the key out.
        QVERIFY(queued.back().payload["description"].is_null());
        QVERIFY(queued.back().payload["name_ar"].is_null());
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Service item saved"));
        // A successful save leads back to the list by itself.
        QTRY_VERIFY(f.current<ServiceItemListScreen>());
    }

    // The device keeps no description: an edit without one must not clear the server's.
    void editSendsADescriptionOnlyWhenTyped_data()
    {
        QTest::addColumn<QString>("description");
        QTest::newRow("none typed") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("typed") << " Fixes taps ";
    }
    void editSendsADescriptionOnlyWhenTyped()
    {
        QFETCH(QString, description);
        CatalogueScreenFixture f;
        addItems(f);
        auto *form = f.open<AddEditServiceItemScreen>(QStringLiteral("/service-items/edit/s-fix"));
        QVERIFY(form);
        // The form must have loaded before anything is typed or saved: a save on a form that has
        // not loaded queues nothing.
        QTRY_VERIFY(form->isLoaded());
        QCOMPARE(form->appBar()->title(), QStringLiteral("Edit Service Item"));
        // Stored numbers are put into the fields with at least one decimal, so 25 reads "25.0" and
        // 0 reads "0.0".
        QCOMPARE(form->priceField()->text(), QStringLiteral("25.0"));
        QCOMPARE(form->taxField()->text(), QStringLiteral("7.5"));
        QCOMPARE(form->discountField()->text(), QStringLiteral("0.0"));
        QCOMPARE(form->arabicNameField()->text(), QStringLiteral("تصليح"));
        // Nothing was stored that could fill this field, so it starts empty even for an item the
        // server already has.
        QCOMPARE(form->descriptionField()->text(), QString());
        QCOMPARE(form->saveButton()->label(), QStringLiteral("Save"));
        form->descriptionField()->setText(description);
        test::finish(form->save());
        const auto queued = f.queue();
        QCOMPARE(queued.back().endpoint, QStringLiteral("/product/update"));
        // The route names the item by its local id, s-fix, but the update carries the server's id,
        // 9, as text.
        QCOMPARE(QString::fromStdString(queued.back().payload["id"].get<std::string>()), QStringLiteral("9"));
        // Blanks are treated like an empty field, and a typed description is sent without the
        // spaces around it.
        if (description.trimmed().isEmpty())
            QVERIFY(!queued.back().payload.contains("description"));
        else
            QCOMPARE(QString::fromStdString(queued.back().payload["description"].get<std::string>()), QStringLiteral("Fixes taps"));
        // The item was stored in category c-1, and saving the form clears it, although the form
        // was never told to change a category.
        QCOMPARE(f.value(QStringLiteral("SELECT ifnull(category_id, '-') FROM products WHERE id = 's-fix'")), QStringLiteral("-"));
    }

    void anIdOfNoServiceItemKeepsLoading_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("unknown") << "nope";
        // This row exists, but it is a physical product, so the form treats its id like an unknown
        // one.
        QTest::newRow("a physical product") << "p-tea";
    }
    void anIdOfNoServiceItemKeepsLoading()
    {
        QFETCH(QString, id);
        CatalogueScreenFixture f;
        addItems(f);
        auto *form = f.open<AddEditServiceItemScreen>(QStringLiteral("/service-items/edit/") + id);
        QVERIFY(form);
        // Gives the load time to finish if it were going to, so that "not loaded" below is a
        // lasting state and not merely an early look.
        test::settle(3);
        QVERIFY(!form->isLoaded());
        // Asks whether the field would show if the form did, so the answer does not depend on the
        // window being on screen.
        QVERIFY(!form->nameField()->isVisibleTo(form));
        // Saving must do nothing here. Otherwise an empty form could be written over a product
        // that is no service item.
        test::finish(form->save());
        QVERIFY(f.queue().empty());
    }

    void deleteAsksFirst()
    {
        CatalogueScreenFixture f;
        addItems(f);
        auto *form = f.open<AddEditServiceItemScreen>(QStringLiteral("/service-items/edit/s-fix"));
        QTRY_VERIFY(form->isLoaded());
        form->deleteButton()->click();
        VConfirmDialog *dialog = f.waitFor<VConfirmDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Are you sure you want to delete this service item?"));
        // Answering no leaves the row active and the form open, so the same button can be pressed
        // again below.
        QVERIFY(f.answer(false));
        QCOMPARE(f.value(QStringLiteral("SELECT active FROM products WHERE id = 's-fix'")), QStringLiteral("1"));
        form->deleteButton()->click();
        QVERIFY(f.answer(true));
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Service item deleted"));
        // The row stays in the table and is switched off, so the test reads its flag instead of
        // counting rows.
        QCOMPARE(f.value(QStringLiteral("SELECT active FROM products WHERE id = 's-fix'")), QStringLiteral("0"));
        const auto queued = f.queue();
        QCOMPARE(queued.back().endpoint, QStringLiteral("/product/delete"));
        QCOMPARE(queued.back().priority, 2);
        // Once the item is deleted, the form gives way to the list.
        QTRY_VERIFY(f.current<ServiceItemListScreen>());
    }
};

VELMORA_TEST_MAIN(ServiceItemScreensTest)
#include "tst_service_item_screens.moc"
