// The purchase line sheet and its card over a signed-in session with a small catalogue: what an
// untouched Confirm gives, the quantity it refuses, the units a product is bought in with their
// factors, the tax the catalogue rate prefills and follows, the variant chooser, units read for a
// product no longer chosen, and an edited line's unit.
#include "core/utils/formatters.h"
#include "features/products/data/product_repository.h"
#include "features/purchase/providers/po_line_units.h"
#include "features/purchase/ui/widgets/po_item_card.h"
#include "features/purchase/ui/widgets/po_item_sheet.h"
#include "features/purchase/ui/widgets/purchase_variant_picker.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "features/units/data/unit_conversion_repository.h"
#include "features/units/data/unit_repository.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "../purchase_order_session.h"
#include "support/test_main.h"

using namespace velmora;
using namespace velmora::test;

// The tests drive PoItemSheet through its own methods and fields: open() shows it, select() takes
// it past the product choice to the line being composed, and confirmed() turns that line into the
// PurchaseOrderItemInput the sheet returns. Conversions are written to unit_conversions before a
// product is selected, because its units are read at that point. poLineTaxAmount,
// loadPoUnitOptions and PoItemCard are also tested directly, without a sheet. A test that needs
// data builds its own session, so a changed product or conversion does not reach the next one.
class PoItemSheetTest : public QObject {
    Q_OBJECT

    struct Opened {
        QCoro::Task<std::optional<PurchaseOrderItemInput>> task;
        PoItemSheet *sheet = nullptr;
    };

    // Without an existing line the sheet starts at the product search, with one it starts at that
    // line for editing. The catalogue is not waited for here; tests that read the list wait for
    // hasProducts() themselves.
    static Opened open(PurchaseOrderSession &s, std::optional<PurchaseOrderItemInput> existing = std::nullopt)
    {
        s.go(QStringLiteral("/dashboard"));
        Opened o{PoItemSheetExports::show(s.currentScreen(), s.scope().read(productRepositoryProvider), std::move(existing))};
        settle(2);
        o.sheet = s.openModals<PoItemSheet>().value(0);
        return o;
    }
    static Product product(PurchaseOrderSession &s, const QString &id)
    {
        auto reading = s.scope().read(productRepositoryProvider)->getById(id);
        return result(std::move(reading)).value();
    }
    // Selects a product that has no variants and waits until the sheet composes it.
    static void select(PurchaseOrderSession &s, PoItemSheet *sheet, const QString &id)
    {
        // Skips the search list. For a product with variants the wait below would run out, since
        // composing starts after a variant is chosen; the tests of those call _selectProduct()
        // themselves.
        sheet->_selectProduct(product(s, id));
        // A retry that runs out returns from this helper alone: the failure is recorded, but the
        // calling test goes on.
        QTRY_VERIFY(sheet->isComposing() && sheet->product()->id == id);
        // Composing can begin while the units are still being read, so a test that picks a unit
        // needs this second wait.
        QTRY_VERIFY(!sheet->isLoadingUnits());
        settle();
    }
    static std::optional<PurchaseOrderItemInput> confirmed(Opened &o)
    {
        o.sheet->_confirm();
        settle(2);
        // A refused line leaves the task pending, so the wait is bounded and gives up with no
        // value rather than taking a result that is not there.
        if (!QTest::qWaitFor([&] { return o.task.isReady(); }))
            return std::nullopt;
        return result(std::move(o.task));
    }

private Q_SLOTS:
    void searchListsTheCatalogue()
    {
        PurchaseOrderSession s({});
        Opened o = open(s);
        QVERIFY(o.sheet);
        QTRY_VERIFY(o.sheet->hasProducts());
        QCOMPARE(o.sheet->productList()->rowCount(), 3);
        QCOMPARE(o.sheet->productList()->rowAt(0).title, QStringLiteral("Cotton Shirt"));
        QCOMPARE(o.sheet->productList()->rowAt(1).trailing, QStringLiteral("Stock: 12.0"));
        o.sheet->_setSearch(QStringLiteral("nothing like it"));
        QTRY_VERIFY(o.sheet->emptyText()->isVisible());
        s.screenshotShown(o.sheet, QStringLiteral("po_item_sheet_search_en"));
    }

    // The rows are formatted from the answer on screen when they are drawn or tapped: a narrowed
    // search, or a product changed while the sheet is open, shows and picks the product it lists.
    void rowsFollowTheListedAnswer_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("changed"); // empty: no change
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("picked");
        const QString price = QStringLiteral("Purchase Price: ");
        // The search is in lower case and only part of the name, so the match has to ignore case
        // and accept a fragment.
        QTest::newRow("narrowed by name") << "en" << "green" << QString() << "Green Tea" << price + Formatters::amount(50)
                                          << "p-plain";
        QTest::newRow("narrowed by code") << "en" << "WB-1" << QString() << "Water Bottle" << price + Formatters::amount(1.5)
                                          << "p-units";
        // The change must keep the product within the search, or the row would leave the list:
        // "green" still matches after a new price.
        QTest::newRow("price changed while listed")
            << "en" << "green" << "UPDATE products SET purchase_price = 55 WHERE id = 'p-plain'" << "Green Tea"
            << price + Formatters::amount(55) << "p-plain";
        // "tea" matches Green Tea as well as Black Tea, so the row stays listed through the rename
        // and its text is what changes.
        QTest::newRow("renamed while listed")
            << "en" << "tea" << "UPDATE products SET name = 'Black Tea' WHERE id = 'p-plain'" << "Black Tea"
            << price + Formatters::amount(50) << "p-plain";
        QTest::newRow("arabic") << "ar" << "bottle" << QString() << "Water Bottle"
                                << QStringLiteral("سعر الشراء: ") + Formatters::amount(1.5) << "p-units";
    }
    void rowsFollowTheListedAnswer()
    {
        QFETCH(QString, language);
        QFETCH(QString, search);
        QFETCH(QString, changed);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, picked);
        PurchaseOrderSession s({.language = language});
        Opened o = open(s);
        QTRY_VERIFY(o.sheet->hasProducts());
        ReturnPickList *list = o.sheet->productList();
        QTRY_COMPARE(list->rowCount(), 3);
        s.screenshotShown(o.sheet, QStringLiteral("po_item_sheet_list_") + language);
        o.sheet->_setSearch(search);
        // Waits until the answer on screen belongs to this search; picking from the earlier answer
        // would take a row of the full list, where index 0 is Cotton Shirt.
        QTRY_COMPARE(o.sheet->listedSearch(), search);
        QTRY_COMPARE(list->rowCount(), 1);
        // The table's name goes along with the statement, as the rows already listed are expected
        // to follow this write.
        if (!changed.isEmpty())
            s.write(QStringLiteral("products"), changed);
        QTRY_COMPARE(list->rowAt(0).title, title);
        QTRY_COMPARE(list->rowAt(0).subtitle, subtitle);
        QVERIFY(list->isVisible());
        // Grabbing paints the widget, so the rows are also drawn from the current answer and not
        // just read through rowAt().
        QVERIFY(!list->grab().isNull());
        list->pick(0);
        QTRY_VERIFY(o.sheet->isComposing());
        QCOMPARE(o.sheet->product()->id, picked);
        QVERIFY(o.sheet->productTitle()->text().contains(title));
    }

    void untouchedConfirmTakesTheCatalogue_data()
    {
        QTest::addColumn<QString>("price"); // empty: untouched
        QTest::addColumn<double>("unitPrice");
        QTest::addColumn<double>("tax");
        QTest::newRow("untouched: quantity 1, the product's price, 15 % of it") << QString() << 50.0 << 7.5;
        // "-" is a marker for emptying the field, kept apart from the empty string that means
        // leave it alone. With the price gone the tax is worked out anew: 15 % of 0 is 0.
        QTest::newRow("price emptied: 0, and no tax") << QStringLiteral("-") << 0.0 << 0.0;
    }
    void untouchedConfirmTakesTheCatalogue()
    {
        QFETCH(QString, price);
        QFETCH(double, unitPrice);
        QFETCH(double, tax);
        PurchaseOrderSession s({});
        Opened o = open(s);
        select(s, o.sheet, QStringLiteral("p-plain"));
        if (price == QStringLiteral("-")) {
            // Key events select the whole text and delete it, so the sheet sees an edit made by
            // the user and works out the tax again.
            QTest::keyClick(o.sheet->priceField()->editor(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(o.sheet->priceField()->editor(), Qt::Key_Backspace);
            QCOMPARE(o.sheet->priceField()->text(), QString());
        }
        const std::optional<PurchaseOrderItemInput> line = confirmed(o);
        QVERIFY(line);
        QCOMPARE(line->productId, QStringLiteral("p-plain"));
        QCOMPARE(line->quantity, 1.0);
        QCOMPARE(line->unitPrice, unitPrice);
        QCOMPARE(line->tax, tax);
        QCOMPARE(line->discount, 0.0);
        // p-plain gives the line no unit and no variant, and these stay empty optionals, not blank
        // strings or a factor of 1.
        QVERIFY(!line->unitId && !line->unitName && !line->conversionFactor && !line->variantId);
    }

    void quantityBelowOneIsRefused_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("taken");
        QTest::newRow("0.5") << "0.5" << false;
        // The limit is 1, not a whole number: a fraction above it passes.
        QTest::newRow("1.5") << "1.5" << true;
        QTest::newRow("not a number counts as 0") << "abc" << false;
    }
    void quantityBelowOneIsRefused()
    {
        QFETCH(QString, quantity);
        QFETCH(bool, taken);
        PurchaseOrderSession s({});
        Opened o = open(s);
        select(s, o.sheet, QStringLiteral("p-plain"));
        PurchaseOrderSession::type(o.sheet->quantityField(), quantity);
        // Calls _confirm() directly, because confirmed() would sit out its whole wait on each
        // refused quantity.
        o.sheet->_confirm();
        settle(2);
        if (!taken) {
            QVERIFY(!o.task.isReady());
            // A refusal means both that no result is given and that the sheet is still open for a
            // correction.
            QVERIFY(!VModalLayer::of(o.sheet)->isFinished());
            return;
        }
        QTRY_VERIFY(o.task.isReady());
        QCOMPARE(result(std::move(o.task))->quantity, quantity.toDouble());
    }

    void catalogueRatePrefillsTheTaxAmount()
    {
        PurchaseOrderSession s({});
        Opened o = open(s);
        select(s, o.sheet, QStringLiteral("p-plain"));
        // 1 × 50 at 15 % is 7.50; doubling the quantity gives 15.00, so the tax follows edits to
        // the other fields until it is typed over.
        QCOMPARE(o.sheet->taxField()->text(), QStringLiteral("7.50"));
        PurchaseOrderSession::type(o.sheet->quantityField(), QStringLiteral("2"));
        QCOMPARE(o.sheet->taxField()->text(), QStringLiteral("15.00"));
        // A tax the user types stays theirs.
        PurchaseOrderSession::type(o.sheet->taxField(), QStringLiteral("4"));
        PurchaseOrderSession::type(o.sheet->priceField(), QStringLiteral("60"));
        // Following the rate would give 2 × 60 × 15 % = 18.00 here.
        QCOMPARE(o.sheet->taxField()->text(), QStringLiteral("4"));
        const std::optional<PurchaseOrderItemInput> line = confirmed(o);
        QVERIFY(line);
        QCOMPARE(line->tax, 4.0);
    }

    void taxAmountOfARate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("amount");
        QTest::newRow("15 % of 2 × 50") << 15.0 << 2.0 << 50.0 << 2 << 15.0;
        // 3 × 3.335 = 10.005, and 15 % of that is 1.50075, which two places keep as 1.50.
        QTest::newRow("rounded once to cents") << 15.0 << 3.0 << 3.335 << 2 << 1.5;
        // 15 % of 10.005 is 1.50075: a three-place currency keeps 1.501.
        QTest::newRow("rounded once to three places") << 15.0 << 3.0 << 3.335 << 3 << 1.501;
        QTest::newRow("no rate") << 0.0 << 2.0 << 50.0 << 2 << 0.0;
        // 1e300 × 1e300 overflows a double to infinity; the function answers 0 instead of passing
        // that on as a tax.
        QTest::newRow("beyond any amount: left at 0") << 15.0 << 1e300 << 1e300 << 2 << 0.0;
    }
    void taxAmountOfARate()
    {
        QFETCH(double, rate);
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(int, places);
        QFETCH(double, amount);
        // QCOMPARE on doubles allows a tiny relative difference, so 1.501 need not match to the
        // last bit.
        QCOMPARE(poLineTaxAmount(rate, quantity, price, places), amount);
    }

    void unitFactorsFollowTheConversionsDirection_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("label");
        // The product's unit is u-piece in all four rows. A conversion stored from the box into it
        // is turned round, 1 / 12 = 0.0833, which the label rounds to two places; one stored from
        // the piece is used as it stands.
        QTest::newRow("from a larger unit: 1/12") << "u-box" << "u-piece" << 12.0 << 1.0 / 12 << "x0.08";
        QTest::newRow("from the product's unit: 12") << "u-piece" << "u-box" << 12.0 << 12.0 << "x12";
        // A stored 0 cannot be turned round, as 1 / 0 has no finite value, so the factor falls
        // back to 1; a negative one does the same.
        QTest::newRow("factor 0 into the product's unit: 1") << "u-box" << "u-piece" << 0.0 << 1.0 << "x1";
        QTest::newRow("negative factor into it: 1") << "u-box" << "u-piece" << -3.0 << 1.0 << "x1";
    }
    void unitFactorsFollowTheConversionsDirection()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, stored);
        QFETCH(double, factor);
        QFETCH(QString, label);
        PurchaseOrderSession s({});
        s.exec(QStringLiteral("INSERT INTO unit_conversions (from_unit_id, to_unit_id, conversion_factor) VALUES (?, ?, ?)"),
               {from, to, stored});
        // A conversion to a unit that is gone gives no option.
        s.exec(QStringLiteral("INSERT INTO unit_conversions (from_unit_id, to_unit_id, conversion_factor) VALUES ('u-piece', 'u-gone', 6)"));
        auto loading = loadPoUnitOptions(s.scope().read(unitRepositoryProvider), s.scope().read(unitConversionRepositoryProvider),
                                         QStringLiteral("u-piece"));
        const std::vector<PoUnitOption> options = result(std::move(loading));
        // The base unit plus the box. A third option would mean that u-gone got in.
        QCOMPARE(int(options.size()), 2);
        // The product's own unit comes first, with factor 1, and needs no conversion row of its
        // own.
        QCOMPARE(options[0], (PoUnitOption{QStringLiteral("u-piece"), QStringLiteral("Piece"), 1.0, true}));
        QCOMPARE(options[1].unitId, QStringLiteral("u-box"));
        QCOMPARE(options[1].factor, factor);
        QVERIFY(!options[1].isBase);
        QCOMPARE(poUnitFactorText(options[1].factor), label);
    }

    void chosenUnitGivesItsFactor_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<std::optional<QString>>("unitId");
        QTest::addColumn<std::optional<double>>("conversion");
        QTest::addColumn<QString>("unitName");
        // A line in the base unit carries the unit's name but neither its id nor a factor, so
        // whoever reads a line has to take the missing id as the base unit.
        QTest::newRow("base unit: its name only") << "u-piece" << std::optional<QString>() << std::optional<double>() << "Piece";
        QTest::newRow("a box of 12") << "u-box" << std::optional<QString>(QStringLiteral("u-box")) << std::optional<double>(12) << "Box";
    }
    void chosenUnitGivesItsFactor()
    {
        QFETCH(QString, unit);
        QFETCH(std::optional<QString>, unitId);
        QFETCH(std::optional<double>, conversion);
        QFETCH(QString, unitName);
        PurchaseOrderSession s({});
        s.exec(QStringLiteral("INSERT INTO unit_conversions (from_unit_id, to_unit_id, conversion_factor) VALUES ('u-piece', 'u-box', 12)"));
        Opened o = open(s);
        select(s, o.sheet, QStringLiteral("p-units"));
        QCOMPARE(int(o.sheet->unitOptions().size()), 2);
        QCOMPARE(o.sheet->selectedUnit()->unitId, QStringLiteral("u-piece"));
        QVERIFY(o.sheet->unitField()->isVisible());
        s.screenshotShown(o.sheet, QStringLiteral("po_item_sheet_units_en"));
        o.sheet->_chooseUnit(unit);
        const std::optional<PurchaseOrderItemInput> line = confirmed(o);
        QVERIFY(line);
        QCOMPARE(line->unitId, unitId);
        QCOMPARE(line->conversionFactor, conversion);
        QCOMPARE(line->unitName, std::optional<QString>(unitName));
        // The confirmed line goes straight into a card, with empty callbacks, since no button on
        // it is pressed here.
        PoItemCard card(*line, {}, {});
        QCOMPARE(card.unitText(), QString(QStringLiteral("Unit: ") + unitName));
    }

    void unitsOfAnEarlierProductAreDropped()
    {
        PurchaseOrderSession s({});
        s.exec(QStringLiteral("INSERT INTO unit_conversions (from_unit_id, to_unit_id, conversion_factor) VALUES ('u-piece', 'u-box', 12)"));
        Opened o = open(s);
        // The second choice lands while the first one's units are still being read.
        o.sheet->_selectProduct(product(s, QStringLiteral("p-units")));
        o.sheet->_selectProduct(product(s, QStringLiteral("p-plain")));
        QTRY_VERIFY(o.sheet->isComposing() && o.sheet->product()->id == QStringLiteral("p-plain"));
        // What is tested is that nothing happens, so there is no condition to wait for. These
        // pauses give a late answer for p-units time to arrive; were it not dropped, the piece and
        // the box would turn up as options of p-plain.
        settle(5);
        QTest::qWait(50);
        settle(2);
        QVERIFY(o.sheet->unitOptions().empty());
        QVERIFY(!o.sheet->selectedUnit());
        QVERIFY(!o.sheet->isLoadingUnits());
    }

    void productWithVariantsAsksForOne()
    {
        PurchaseOrderSession s({});
        Opened o = open(s);
        o.sheet->_selectProduct(product(s, QStringLiteral("p-var")));
        QTRY_COMPARE(s.openModals<PurchaseVariantPicker>().size(), 1);
        PurchaseVariantPicker *picker = s.openModals<PurchaseVariantPicker>().value(0);
        QCOMPARE(picker->list()->rowCount(), 2);
        // 7.9 in stock shows as 7 whole units.
        QCOMPARE(picker->list()->rowAt(0).subtitle, QStringLiteral("Purchase Price: 22.00  |  Stock: 7"));
        s.screenshotShown(picker, QStringLiteral("po_variant_picker_en"));
        picker->choose(0);
        QTRY_VERIFY(o.sheet->isComposing());
        QCOMPARE(o.sheet->productTitle()->text(), QStringLiteral("Cotton Shirt - Red"));
        // Price and tax both come from the variant: 22.00, and 10 % of it, 2.20.
        QCOMPARE(o.sheet->priceField()->text(), QStringLiteral("22.00"));
        QCOMPARE(o.sheet->taxField()->text(), QStringLiteral("2.20")); // the variant's 10 %
        const std::optional<PurchaseOrderItemInput> line = confirmed(o);
        QVERIFY(line);
        QCOMPARE(line->variantId, std::optional<QString>(QStringLiteral("v-red")));
        QCOMPARE(line->variantName, std::optional<QString>(QStringLiteral("Red")));
    }

    // The list, the variant chooser's header and the line being composed name the product in the
    // program's language: the Arabic name in Arabic where the product has one.
    void theProductIsNamedInTheProgramsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("arabicName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English") << "en" << "قميص قطني" << "Cotton Shirt";
        QTest::newRow("Arabic") << "ar" << "قميص قطني" << "قميص قطني";
        QTest::newRow("Arabic, no Arabic name") << "ar" << "" << "Cotton Shirt";
    }
    void theProductIsNamedInTheProgramsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, arabicName);
        QFETCH(QString, shown);
        PurchaseOrderSession s({.language = language});
        // NULLIF stores NULL for the empty data value, which gives the product with no Arabic
        // name. It runs before the sheet opens, so the first answer already has the name under
        // test.
        s.exec(QStringLiteral("UPDATE products SET name_ar = NULLIF(?, '') WHERE id = 'p-var'"), {arabicName});
        Opened o = open(s);
        QVERIFY(o.sheet);
        QTRY_VERIFY(o.sheet->hasProducts());
        // The code is the same in either language, so one search finds the product whatever its
        // name is.
        o.sheet->_setSearch(QStringLiteral("CS-1"));
        ReturnPickList *list = o.sheet->productList();
        QTRY_COMPARE(list->rowCount(), 1);
        QCOMPARE(list->rowAt(0).title, shown);
        list->pick(0);
        QTRY_COMPARE(s.openModals<PurchaseVariantPicker>().size(), 1);
        PurchaseVariantPicker *picker = s.openModals<PurchaseVariantPicker>().value(0);
        auto *header = picker->findChild<VText *>(QStringLiteral("variantPickerProduct"));
        QVERIFY(header);
        QCOMPARE(header->text(), shown);
        picker->choose(0);
        QTRY_VERIFY(o.sheet->isComposing());
        // The product's part of the title depends on the language; the variant's name stays Red in
        // all three cases.
        QCOMPARE(o.sheet->productTitle()->text(), shown + QStringLiteral(" - Red"));
    }

    void dismissedVariantChooserSelectsNothing()
    {
        PurchaseOrderSession s({});
        Opened o = open(s);
        o.sheet->_selectProduct(product(s, QStringLiteral("p-var")));
        QTRY_COMPARE(s.openModals<PurchaseVariantPicker>().size(), 1);
        VModalLayer::of(s.openModals<PurchaseVariantPicker>().value(0))->dismiss();
        settle(3);
        // The product does not count as chosen until a variant is, so giving up on the chooser
        // must not leave a half-filled line being composed.
        QVERIFY(!o.sheet->isComposing());
    }

    void editedLineKeepsItsUnit_data()
    {
        QTest::addColumn<std::optional<QString>>("lineUnit");
        QTest::addColumn<QString>("selected");
        QTest::newRow("a box") << std::optional<QString>(QStringLiteral("u-box")) << "u-box";
        // u-dozen has no conversion in this session, so it is not among the options and the
        // selection falls back to the piece.
        QTest::newRow("a unit no longer offered: the base unit") << std::optional<QString>(QStringLiteral("u-dozen")) << "u-piece";
        QTest::newRow("the base unit") << std::optional<QString>() << "u-piece";
    }
    void editedLineKeepsItsUnit()
    {
        QFETCH(std::optional<QString>, lineUnit);
        QFETCH(QString, selected);
        PurchaseOrderSession s({});
        s.exec(QStringLiteral("INSERT INTO unit_conversions (from_unit_id, to_unit_id, conversion_factor) VALUES ('u-piece', 'u-box', 12)"));
        // Name and factor say a box of 12 in each data row; the expected selection follows unitId
        // alone, even where that is empty.
        PurchaseOrderItemInput line{.productId = QStringLiteral("p-units"), .quantity = 2, .unitPrice = 18, .tax = 1, .discount = 0.5,
                                    .unitId = lineUnit, .unitName = QStringLiteral("Box"), .conversionFactor = 12};
        Opened o = open(s, line);
        QCOMPARE(o.sheet->title()->text(), QStringLiteral("Edit"));
        QTRY_VERIFY(o.sheet->isComposing() && o.sheet->selectedUnit());
        QTRY_COMPARE(o.sheet->selectedUnit()->unitId, selected);
        QCOMPARE(o.sheet->quantityField()->text(), QStringLiteral("2.0"));
        QCOMPARE(o.sheet->priceField()->text(), QStringLiteral("18.00"));
        QCOMPARE(o.sheet->discountField()->text(), QStringLiteral("0.50"));
        // The stored tax amount stays as it was: it follows no rate.
        PurchaseOrderSession::type(o.sheet->quantityField(), QStringLiteral("3"));
        QCOMPARE(o.sheet->taxField()->text(), QStringLiteral("1.00"));
    }

    void cardShowsTheLine()
    {
        PurchaseOrderSession s({.language = QStringLiteral("ar")});
        s.go(QStringLiteral("/dashboard"));
        PurchaseOrderItemInput known{.productId = QStringLiteral("p-plain"), .variantName = QStringLiteral("Large"), .quantity = 2,
                                     .unitPrice = 50, .tax = 15, .discount = 5};
        // This id belongs to no product in the catalogue, so the card falls back to showing the id
        // as its title.
        PurchaseOrderItemInput gone{.productId = QStringLiteral("p-deleted"), .quantity = 2.5, .unitPrice = 4};
        int edits = 0, deletes = 0;
        // The builder's return type is wider than PoItemCard, hence the cast. The second card has
        // the screen as its parent, which deletes it along with itself.
        auto *a = static_cast<PoItemCard *>(PoItemSheetExports::buildItemCard(known, [&] { ++edits; }, [&] { ++deletes; }, s.currentScreen()));
        auto *b = new PoItemCard(gone, {}, {}, s.currentScreen());
        a->show();
        b->show();
        // The name is not there as soon as the card is built, so it is waited for. The other card
        // is checked after some more settling, so that a late change of its title would show.
        QTRY_COMPARE(a->titleText(), QStringLiteral("Green Tea"));
        settle(3);
        QCOMPARE(b->titleText(), QStringLiteral("p-deleted"));
        QCOMPARE(a->variantText(), QStringLiteral("Large"));
        QCOMPARE(a->statTexts().value(0), QStringLiteral("2.0"));
        QCOMPARE(b->statTexts().value(0), QStringLiteral("2.5"));
        // 2 × 50 + 15 tax − 5 discount = 110.
        QVERIFY(a->totalText().endsWith(Formatters::amount(110)));
        QVERIFY(a->totalText().startsWith(QStringLiteral("الإجمالي")));
        a->editButton()->click();
        a->deleteButton()->click();
        QCOMPARE(edits, 1);
        QCOMPARE(deletes, 1);
    }
};

VELMORA_TEST_MAIN(PoItemSheetTest)
#include "tst_po_item_sheet.moc"
