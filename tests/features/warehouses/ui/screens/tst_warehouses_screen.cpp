// The warehouses screen in the signed-in shell: the cards with their menus, the confirmed actions
// and what the store says back, the add and edit sheet, and the stock-by-warehouse card.
#include "core/router/ui/page_app_bar.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/screens/warehouses_screen.h"
#include "features/warehouses/ui/widgets/action_menu.h"
#include "features/warehouses/ui/widgets/product_warehouse_breakdown_card.h"
#include "features/warehouses/ui/widgets/warehouse_card.h"
#include "features/warehouses/ui/widgets/warehouse_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "features/warehouses/ui/stock_ui_fixture.h"

#include <QTest>

using namespace velmora;
using test::StockSession;

namespace {

// Reduces a menu to its entry keys in display order, so one list comparison catches a missing,
// extra or misplaced entry. Texts and the danger flag are left out and have to be checked
// separately.
QStringList values(const QList<ActionMenuEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.value;
    return out;
}

// The store names a warehouse in a queued path only by a device-made id.
const QString kMain = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kBack = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kOld = QStringLiteral("33333333-3333-4333-8333-333333333333");

// Main (the default), Back and an inactive Old; Back holds stock.
void threeWarehouses(StockSession &s)
{
    // By code alone BACK would sort before MAIN, so finding Main in the first card shows that the
    // default flag outranks the code.
    s.warehouse(kMain, QStringLiteral("الرئيسي"), QStringLiteral("Main"), QStringLiteral("MAIN"),
                {.address = QStringLiteral("Souq street 4"), .isDefault = true});
    s.warehouse(kBack, QStringLiteral("الخلفي"), QStringLiteral("Back"), QStringLiteral("BACK"));
    // Old gets no stock row below. The tests rely on that twice: its card shows an empty total,
    // and deleting it succeeds where deleting Back is refused.
    s.warehouse(kOld, QStringLiteral("القديم"), QStringLiteral("Old"), QStringLiteral("OLD"), {.isActive = false});
    // The product's own quantity of 12 differs from the 7.5 + 4 = 11.5 held in the stock rows, so
    // a card total taken from the wrong place would show up.
    s.product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 12);
    s.stock(kBack, QStringLiteral("p-tea"), 7.5);
    s.stock(kMain, QStringLiteral("p-tea"), 4);
}

// Finds a card by warehouse id, because positions shift when the default changes. It gives nullptr
// when no card matches, and callers use the result at once, so they first wait until the expected
// number of cards is there.
WarehouseCard *cardOf(WarehousesScreen *screen, const QString &id)
{
    for (WarehouseCard *card : screen->cards())
        if (card->warehouse().id == id)
            return card;
    return nullptr;
}

} // namespace

// The slots that need the shell build their own StockSession and insert their own rows. They
// compare exact card counts, so they depend on a session that starts without warehouses.
class WarehousesScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuFollowsTheWarehouseState_data()
    {
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("toggle");
        // The four rows cover each combination of the two flags. Being the default removes
        // "delete" whether active or not, and "default" is offered only to a warehouse that is
        // active and not yet the default.
        QTest::newRow("default") << true << true << QStringList{"edit", "toggle"} << "Deactivate warehouse";
        QTest::newRow("default, inactive") << true << false << QStringList{"edit", "toggle"} << "Activate warehouse";
        QTest::newRow("inactive") << false << false << QStringList{"edit", "toggle", "delete"} << "Activate warehouse";
        QTest::newRow("other") << false << true << QStringList{"edit", "default", "toggle", "delete"} << "Deactivate warehouse";
    }
    void menuFollowsTheWarehouseState()
    {
        QFETCH(bool, isDefault);
        QFETCH(bool, isActive);
        QFETCH(QStringList, entries);
        QFETCH(QString, toggle);
        Warehouse w;
        w.id = QStringLiteral("w");
        w.isDefault = isDefault;
        w.isActive = isActive;
        const AppLocalizationsEn english;
        const QList<ActionMenuEntry> menu = warehouseMenuEntries(w, english);
        QCOMPARE(values(menu), entries);
        // The comparison above ends the slot on a mismatch, so here the expected list and the menu
        // have the same order and an index found in one is valid in the other.
        QCOMPARE(menu[entries.indexOf(QStringLiteral("toggle"))].text, toggle);
        // Only the delete entry is drawn in the danger colour.
        for (const auto &e : menu)
            QCOMPARE(e.danger, e.value == QLatin1String("delete"));
    }

    void cardsShowStateAndTotals_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void cardsShowStateAndTotals()
    {
        QFETCH(QString, language);
        const bool arabic = language == QLatin1String("ar");
        StockSession s(language);
        auto *screen = s.open<WarehousesScreen>(QStringLiteral("/warehouses"));
        QVERIFY(screen);
        // The screen is opened on an empty store and the rows are added afterwards, so the cards
        // that follow prove that an open screen picks up new rows by itself.
        QTRY_VERIFY(screen->emptyState()->isVisibleTo(screen));
        s.screenshot(QStringLiteral("warehouses-empty-") + language);
        threeWarehouses(s);
        QTRY_COMPARE(screen->cards().size(), 3);
        // Totals are polled separately from the card count, since the stock rows are inserted
        // after the warehouses. A fraction is shown with two decimals, 7.5 as "7.50", and a whole
        // number without any, 4 as "4".
        QTRY_COMPARE(screen->cards()[1]->totalText(), QStringLiteral("7.50"));
        QTRY_COMPARE(screen->cards()[0]->totalText(), QStringLiteral("4"));
        QCOMPARE(screen->appBar()->title(), arabic ? QStringLiteral("المستودعات") : QStringLiteral("Warehouses"));
        // The default first, then by code.
        QCOMPARE(screen->cards()[0]->nameText(), arabic ? QStringLiteral("الرئيسي") : QStringLiteral("Main"));
        // The tile tone follows the state: accentSoft for the default, infoSoft for an active
        // warehouse and paper for an inactive one. Deactivating the default turns its tile to
        // paper too, as deactivateAndActivate checks.
        QCOMPARE(screen->cards()[0]->tileTone(), VIconTileTone::accentSoft);
        QCOMPARE(screen->cards()[0]->badgeTexts(), QStringList{arabic ? "المستودع الافتراضي" : "Default warehouse"});
        QCOMPARE(screen->cards()[1]->tileTone(), VIconTileTone::infoSoft);
        // A warehouse without stock rows shows no total.
        QCOMPARE(screen->cards()[2]->totalText(), QString());
        QCOMPARE(screen->cards()[2]->tileTone(), VIconTileTone::paper);
        QCOMPARE(screen->cards()[2]->badgeTexts(), QStringList{arabic ? "غير نشط" : "Inactive"});
        QCOMPARE(screen->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        s.screenshot(QStringLiteral("warehouses-") + language);

        // The menu opens in the window beside its button.
        QTest::mouseClick(screen->cards()[1]->moreButton(), Qt::LeftButton);
        ActionMenu *menu = nullptr;
        // The lambda assigns the pointer while polling, so once the wait succeeds the menu can be
        // used directly. Back is active and not the default, which is why all four entries are
        // expected.
        QVERIFY(QTest::qWaitFor([&] { return (menu = ActionMenu::current(s.window())) != nullptr; }));
        QCOMPARE(values(menu->entries()), (QStringList{"edit", "default", "toggle", "delete"}));
        // Waits for the opening animation to reach its end, otherwise the picture could catch a
        // half-open menu.
        QVERIFY(QTest::qWaitFor([&] { return menu->progress() == 1.0; }));
        s.screenshot(QStringLiteral("warehouses-menu-") + language);
        menu->dismiss();

        screen->showAddEditSheet();
        WarehouseFormSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = s.window()->findChild<WarehouseFormSheet *>()) != nullptr; }));
        test::settle();
        s.screenshot(QStringLiteral("warehouses-add-sheet-") + language);
    }

    // Each action asks first; a dismissed question changes nothing.
    void setDefaultAsksThenStores()
    {
        StockSession s;
        threeWarehouses(s);
        auto *screen = s.open<WarehousesScreen>(QStringLiteral("/warehouses"));
        QTRY_COMPARE(screen->cards().size(), 3);
        // Trigger takes the same key that a menu entry carries, so the action runs without opening
        // the menu first.
        cardOf(screen, kBack)->trigger(QStringLiteral("default"));
        QVERIFY(s.answer(false));
        // Gives a write that was wrongly started time to land before the column is read. Without
        // this pause the check for "0" could pass too early.
        test::settle();
        QCOMPARE(s.value(QStringLiteral("SELECT is_default FROM warehouses WHERE id = ?"), {kBack}), QStringLiteral("0"));

        cardOf(screen, kBack)->trigger(QStringLiteral("default"));
        VConfirmDialog *dialog = s.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->headingText()->text(), QStringLiteral("Set as default"));
        QVERIFY(s.answer(true));
        // waitForToast gives the kind of the toast with this message, or nullopt if none appears
        // in time, so one comparison covers both the wording and the kind.
        QCOMPARE(s.waitForToast(QStringLiteral("Settings saved")), std::optional(VToastKind::ok));
        QCOMPARE(s.value(QStringLiteral("SELECT is_default FROM warehouses WHERE id = ?"), {kBack}), QStringLiteral("1"));
        // Back moves to the front because the default sorts first. The check polls, as the screen
        // redraws some time after the store has changed.
        QTRY_COMPARE(screen->cards().first()->warehouse().id, kBack);
    }

    void deactivateAndActivate()
    {
        StockSession s;
        threeWarehouses(s);
        auto *screen = s.open<WarehousesScreen>(QStringLiteral("/warehouses"));
        QTRY_COMPARE(screen->cards().size(), 3);
        cardOf(screen, kMain)->trigger(QStringLiteral("toggle"));
        QCOMPARE(s.dialog()->confirmButton()->label(), QStringLiteral("Deactivate warehouse"));
        QVERIFY(s.answer(true));
        // The read after this one joins both flags as text with the SQL operator ||. An inactive
        // default gives 0 and 1, so "01", and one comparison proves that the first flag changed
        // and the second did not.
        QCOMPARE(s.waitForToast(QStringLiteral("Warehouse saved")), std::optional(VToastKind::ok));
        // Still the default, now inactive.
        QCOMPARE(s.value(QStringLiteral("SELECT is_active || is_default FROM warehouses WHERE id = ?"), {kMain}), QStringLiteral("01"));
        QTRY_COMPARE(cardOf(screen, kMain)->tileTone(), VIconTileTone::paper);

        cardOf(screen, kOld)->trigger(QStringLiteral("toggle"));
        QCOMPARE(s.dialog()->headingText()->text(), QStringLiteral("Activate warehouse"));
        QVERIFY(s.answer(true));
        // No toast is awaited here, so the column itself is polled until the write has arrived.
        QTRY_COMPARE(s.value(QStringLiteral("SELECT is_active FROM warehouses WHERE id = ?"), {kOld}), QStringLiteral("1"));
    }

    void deleteWithStockIsRefusedInArabic()
    {
        StockSession s(QStringLiteral("ar"));
        threeWarehouses(s);
        auto *screen = s.open<WarehousesScreen>(QStringLiteral("/warehouses"));
        QTRY_COMPARE(screen->cards().size(), 3);
        // Counted after the rows are in place and before the action, so a difference later could
        // only come from the refused delete having queued something.
        const QString queued = s.value(QStringLiteral("SELECT COUNT(*) FROM sync_queue"));
        cardOf(screen, kBack)->trigger(QStringLiteral("delete"));
        QCOMPARE(s.dialog()->confirmButton()->label(), QStringLiteral("حذف"));
        QVERIFY(s.answer(true));
        QCOMPARE(s.waitForToast(QStringLiteral("لا يمكن حذف مستودع فيه كميات — حوّلها لمستودع آخر أولاً")),
                 std::optional(VToastKind::danger));
        s.screenshot(QStringLiteral("warehouses-delete-refused-ar"));
        QCOMPARE(s.value(QStringLiteral("SELECT deleted_at FROM warehouses WHERE id = ?"), {kBack}), QStringLiteral("<null>"));
        QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), queued);
        QCOMPARE(screen->cards().size(), 3);

        // One that holds nothing goes.
        cardOf(screen, kOld)->trigger(QStringLiteral("delete"));
        QVERIFY(s.answer(true));
        QCOMPARE(s.waitForToast(QStringLiteral("تم حذف المستودع")), std::optional(VToastKind::ok));
        QTRY_COMPARE(screen->cards().size(), 2);
    }

    void duplicateCodeKeepsTheSheetOpen()
    {
        StockSession s;
        threeWarehouses(s);
        auto *screen = s.open<WarehousesScreen>(QStringLiteral("/warehouses"));
        QTRY_COMPARE(screen->cards().size(), 3);
        WarehouseFormSheet *sheet = screen->showAddEditSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Add warehouse"));

        // Both required fields say so, and nothing is stored.
        test::finish(sheet->save());
        QCOMPARE(sheet->nameField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
        QCOMPARE(sheet->codeField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));

        // The spaces around the name are deliberate: the stored name is compared without them
        // further down. The code BACK is already taken by one of the three warehouses.
        sheet->nameField()->setText(QStringLiteral("  مخزن  "));
        sheet->codeField()->setText(QStringLiteral("BACK"));
        test::finish(sheet->save());
        // The expected message is Arabic although this session runs in English, so this text does
        // not follow the session language.
        QCOMPARE(s.waitForToast(QStringLiteral("رمز المستودع مستخدم مسبقاً")), std::optional(VToastKind::danger));
        // The guarded pointer turns null if the sheet is destroyed while events run, so the check
        // below tests it before touching the sheet's layer.
        QPointer<WarehouseFormSheet> open(sheet);
        test::settle();
        QVERIFY(open && !VModalLayer::of(sheet)->isFinished());
        QCOMPARE(sheet->codeField()->text(), QStringLiteral("BACK"));
        QVERIFY(sheet->saveButton()->canPress());

        // Only the code is replaced. The name typed for the refused attempt is still in its field
        // and is what this save stores.
        sheet->codeField()->setText(QStringLiteral("NEW"));
        sheet->addressField()->setText(QStringLiteral("   "));
        test::finish(sheet->save());
        QCOMPARE(s.waitForToast(QStringLiteral("Warehouse saved")), std::optional(VToastKind::ok));
        QVERIFY(VModalLayer::of(sheet)->isFinished());
        // Trimmed; no English name given, so the Arabic one stands for both; an empty address is none.
        QCOMPARE(s.value(QStringLiteral("SELECT name FROM warehouses WHERE code = 'NEW'")),
                 QStringLiteral("{\"ar\":\"مخزن\",\"en\":\"مخزن\"}"));
        QCOMPARE(s.value(QStringLiteral("SELECT address FROM warehouses WHERE code = 'NEW'")), QStringLiteral("<null>"));
        QTRY_COMPARE(screen->cards().size(), 4);
    }

    void editingKeepsAnEnglishNameEqualToTheArabic()
    {
        StockSession s;
        // Both languages hold the same name. The form then shows the English field blank, and
        // saving without touching it must write back exactly the stored text.
        s.warehouse(QStringLiteral("w-1"), QStringLiteral("Depot"), QStringLiteral("Depot"), QStringLiteral("D1"),
                    {.address = QStringLiteral("Old road"), .isDefault = true});
        auto *screen = s.open<WarehousesScreen>(QStringLiteral("/warehouses"));
        QTRY_COMPARE(screen->cards().size(), 1);
        const QString stored = s.value(QStringLiteral("SELECT name FROM warehouses WHERE id = 'w-1'"));
        // Tapping the card edits it.
        QTest::mouseClick(screen->cards()[0]->card(), Qt::LeftButton, {}, QPoint(40, 20));
        WarehouseFormSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = s.window()->findChild<WarehouseFormSheet *>()) != nullptr; }));
        QVERIFY(sheet->isEditing());
        QCOMPARE(sheet->title(), QStringLiteral("Edit warehouse"));
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Depot"));
        QCOMPARE(sheet->nameEnField()->text(), QString());
        QCOMPARE(sheet->addressField()->text(), QStringLiteral("Old road"));
        test::settle();
        s.screenshot(QStringLiteral("warehouses-edit-sheet-en"));
        // Clearing the address stores an empty one.
        sheet->addressField()->setText(QString());
        test::finish(sheet->save());
        QCOMPARE(s.waitForToast(QStringLiteral("Warehouse saved")), std::optional(VToastKind::ok));
        QCOMPARE(s.value(QStringLiteral("SELECT name FROM warehouses WHERE id = 'w-1'")), stored);
        // An empty result means stored empty text, since NULL would read as "<null>". Editing thus
        // differs from adding, where a blank address is stored as NULL.
        QCOMPARE(s.value(QStringLiteral("SELECT address FROM warehouses WHERE id = 'w-1'")), QString());
    }

    void transfersButtonOpensTheTransfers()
    {
        StockSession s;
        auto *screen = s.open<WarehousesScreen>(QStringLiteral("/warehouses"));
        QTest::mouseClick(screen->transfersButton(), Qt::LeftButton);
        test::settle(3);
        QCOMPARE(s.session.router().currentPath(), QStringLiteral("/warehouses/transfers"));
    }

    void breakdownSumsPerWarehouse()
    {
        StockSession s(QStringLiteral("en"), 700, 600);
        s.warehouse(kMain, QStringLiteral("الرئيسي"), QStringLiteral("Main"), QStringLiteral("A"), {.isDefault = true});
        s.product(QStringLiteral("p"), QStringLiteral("Tea"), 0);
        s.stock(kMain, QStringLiteral("p"), 3);
        // The window is the card's parent and so owns it. No layout manages it there, hence the
        // position and size set by hand.
        auto *card = new ProductWarehouseBreakdownCard(QStringLiteral("p"), s.window());
        card->move(20, 80);
        card->resize(400, 200);
        test::settle();
        // One active warehouse: nothing to compare, no room taken.
        QVERIFY(!card->hasContent());
        QVERIFY(!card->isVisible());

        s.warehouse(kBack, QStringLiteral("الخلفي"), QStringLiteral("Back"), QStringLiteral("B"));
        s.warehouse(kOld, QStringLiteral("القديم"), QStringLiteral("Old"), QStringLiteral("C"), {.isActive = false});
        // Rows for variants count towards the same warehouse: Main holds 3 + 1 = 4 and Back holds
        // -4 + 1.5 = -2.5, shown as "-2.50".
        s.stock(kMain, QStringLiteral("p"), 1, QStringLiteral("v-1"));
        s.stock(kBack, QStringLiteral("p"), -4);
        s.stock(kBack, QStringLiteral("p"), 1.5, QStringLiteral("v-2"));
        // A quantity of zero still gets a line, and so does an inactive warehouse once the card
        // has something to compare.
        s.stock(kOld, QStringLiteral("p"), 0);
        QTRY_COMPARE(card->nameTexts(), (QStringList{"Main", "Back", "Old"}));
        QCOMPARE(card->quantityTexts(), (QStringList{"4", "-2.50", "0"}));
        // The colours come from the theme in force at the card, so the check holds whatever their
        // actual values are. Back's negative sum takes the danger colour and Main's positive one
        // the plain text colour.
        const KitColors &kit = ResponsiveContext(card).theme()->kit;
        QCOMPARE(card->quantityColor(1), kit.danger);
        QCOMPARE(card->quantityColor(0), kit.text);
        QCOMPARE(card->lines()[2].isActive, false);
        QVERIFY(card->isVisible());
        s.screenshot(QStringLiteral("warehouses-breakdown-card-en"));
    }
};

// The class with Q_OBJECT lives in this source file, so the generated moc code has to be included
// below it, or the test would not link.
VELMORA_TEST_MAIN(WarehousesScreenTest)
#include "tst_warehouses_screen.moc"
