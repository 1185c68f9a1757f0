// The line edit dialog, where a typed quantity and a typed line total follow each other, and the
// checkout sheet's reading of typed amounts.
#include "core/db/database_test_support.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/platform_providers.h"
#include "core/utils/formatters.h"
#include "core/router/ui/router_view.h"
#include "features/pos/ui/screens/pos_screen.h"
#include "features/pos/ui/widgets/cart_panel.h"
#include "features/pos/ui/widgets/checkout_sheet.h"
#include "features/pos/ui/widgets/edit_cart_item_dialog.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/choice_sheet.h"
#include "shared/widgets/v_modal.h"

#include "support/test_environment.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QApplication>
#include <QTest>
#include <QTextLayout>

using namespace velmora;

namespace {

// A window of its own scope, in English.
struct Window {
    // Declared first, so it is destroyed last: window and scope go before the environment they
    // were built in.
    test::TestEnvironment env;
    ProviderScope scope;
    QWidget window;

    // The locale change is waited for before the window is bound to the scope, so a dialog made on
    // the window afterwards finds English already set.
    Window()
    {
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
        scope.bind(&window);
    }
    // The destructor body runs before any member is destroyed, so the scope is disposed while the
    // window and the environment still exist.
    ~Window() { scope.disposeAll(); }
};

using OptionalId = std::optional<QString>;

// The sale screen on a tablet, offline, over a database with units, warehouses and the products
// "p-tea" (sold by the piece, the box of 12 or the half piece) and "p-salt" (one unit only).
struct Sale {
    test::SessionFixture f{{.language = QStringLiteral("en"), .width = 1100, .overrides = {connectivityMonitorProvider.overrideWithValue([] {
                                auto monitor = std::make_shared<ConnectivityMonitor>();
                                monitor->setOnline(false);
                                return monitor;
                            }())}}};
    std::shared_ptr<AppDatabase> db = f.scope().read(appDatabaseProvider);
    PosScreen *screen = nullptr;

    Sale()
    {
        test::result(db->into(db->units()).insert(UnitsCompanion::insert("u-piece", "Piece")));
        test::result(db->into(db->units()).insert(UnitsCompanion::insert("u-box", "Box")));
        test::result(db->into(db->units()).insert(UnitsCompanion::insert("u-half", "Half")));
        // One box is 12 pieces: with the base unit on the left, the factor is used as it stands.
        test::result(db->into(db->unitConversions()).insert(UnitConversionsCompanion::insert("u-piece", "u-box", 12)));
        // Stored the other way round, with the piece on the right: one piece is two halves, so a
        // half counts as 1 / 2 = 0.5 of the base unit.
        test::result(db->into(db->unitConversions()).insert(UnitConversionsCompanion::insert("u-half", "u-piece", 2)));
        test::result(db->into(db->unitConversions()).insert(UnitConversionsCompanion::insert("u-piece", "u-gone", 3)));
        test::result(db->into(db->units()).insert(UnitsCompanion::insert("u-crate", "Crate")));
        test::result(db->into(db->unitConversions()).insert(UnitConversionsCompanion::insert("u-piece", "u-crate", 0)));
        test::result(db->into(db->products()).insert(ProductsCompanion::insert(
            "p-tea", "Tea", 4, {.quantity = 100.0, .unitId = QStringLiteral("u-piece"), .multiUnitEnabled = true})));
        // Salt shares the piece with tea, and so the piece's links, but does not switch
        // multiUnitEnabled on; noUnitChipForOneUnit() relies on that difference.
        test::result(db->into(db->products()).insert(ProductsCompanion::insert("p-salt", "Salt", 1, {.quantity = 50.0, .unitId = QStringLiteral("u-piece")})));
        const struct {
            const char *id, *name;
            bool isDefault;
        } warehouses[] = {{"w-main", "Main", true}, {"w-back", "Back", false}, {"w-shop", "Shop", false}};
        int order = 0;
        for (const auto &w : warehouses)
            test::result(db->into(db->warehouses())
                             .insert(WarehousesCompanion::insert(w.id, w.name, QString::fromUtf8(w.id).toUpper(),
                                                                 {.isDefault = w.isDefault, .sortOrder = ++order})));
    }

    // The row's id joins warehouse and product, for example "w-mainp-tea", so a pair can be
    // stocked once per test; a second call would insert the same id again.
    void stock(const QString &warehouse, double quantity, const QString &product = QStringLiteral("p-tea"))
    {
        test::result(db->into(db->warehouseStocks())
                         .insert(WarehouseStocksCompanion::insert(warehouse + product, warehouse, product, {.quantity = quantity})));
    }

    // True once the sale screen is current and its grid lists exactly the two seeded products. The
    // grid can fill after the screen appears, so add() may find nothing before this has returned
    // true; seeding a third product means changing the 2.
    bool open()
    {
        f.go(QStringLiteral("/pos"));
        screen = qobject_cast<PosScreen *>(f.view()->currentScreen());
        return screen && QTest::qWaitFor([&] { return screen->productGrid()->products().size() == 2; });
    }

    // Looks the product up in the grid and passes that object to the cart, so open() must have
    // succeeded first: screen is null until then. An id the grid does not hold adds nothing and
    // gives no error.
    void add(const QString &productId)
    {
        for (const auto &p : screen->productGrid()->products())
            if (p.id == productId)
                f.scope().notifier(cartProvider)->addProduct(p);
    }

    // Reads the cart anew on each call, so a polling lambda sees later changes. The cart must hold
    // a line, since front() of an empty list is undefined.
    CartItem line() { return f.scope().read(cartProvider).items.front(); }
    // Lets the panel catch up with the cart before looking, and gives null while there is no tile.
    // The tests ask again after each change instead of keeping the pointer.
    CartItemTile *tile()
    {
        test::settle(2);
        const auto tiles = screen->cartPanel()->tiles();
        return tiles.isEmpty() ? nullptr : tiles.front();
    }
    // Waits for a sheet with this object name whose modal layer is not finished. A sheet that was
    // just closed can still be a child of the window, and without the second condition a reopened
    // picker could be mistaken for the old one. Null when none opens in time.
    ChoiceSheet *sheet(const QString &name)
    {
        ChoiceSheet *found = nullptr;
        const bool open = QTest::qWaitFor([&] {
            found = f.window()->findChild<ChoiceSheet *>(name);
            return found && !VModalLayer::of(found)->isFinished();
        });
        return open ? found : nullptr;
    }
    bool sheetGone()
    {
        return QTest::qWaitFor([&] { return !f.window()->findChild<ChoiceSheet *>(); });
    }
};

QStringList column(const ChoiceSheet *sheet, QString ChoiceSheetRow::*field)
{
    QStringList out;
    for (const auto &row : sheet->rows())
        out << row.*field;
    return out;
}

} // namespace

class CartPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editDialog_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QStringList>("typing"); // "q:text" into the quantity field, "t:text" into the total
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("quantityField");
        QTest::addColumn<QString>("totalField");

        // Each row starts from a quantity of 2. Here 10 / 4 = 2.5 goes to the quantity field with
        // two places, while the total field keeps the text as typed.
        QTest::newRow("a total sets the quantity") << 4.0 << QStringList{"t:10"} << 2.5 << "2.50" << "10";
        // 0.01 / 4 = 0.0025 is below the least quantity and is raised to 0.01.
        QTest::newRow("a tiny total keeps the least quantity") << 4.0 << QStringList{"t:0.01"} << 0.01 << "0.01" << "0.01";
        QTest::newRow("a quantity rewrites the total") << 4.0 << QStringList{"t:10", "q:3"} << 3.0 << "3" << "12.00";
        // Without the rule a total of 100 would turn the quantity into 100 / 4 = 25; once a
        // quantity has been typed, it stays at 3.
        QTest::newRow("after a quantity a total changes only itself")
            << 4.0 << QStringList{"q:3", "t:100"} << 3.0 << "3" << "100";
        // 1 x 4 gives the total 4.00, while the quantity field itself is left empty.
        QTest::newRow("an empty quantity is 1") << 4.0 << QStringList{"q:"} << 1.0 << "" << "4.00";
        // There is no dividing by a price of 0, so the quantity keeps the 2 the dialog opened
        // with.
        QTest::newRow("a price of 0 leaves the quantity") << 0.0 << QStringList{"t:10"} << 2.0 << "2" << "10";
        // -8 counts as 0, and 0 / 4 = 0 is raised to the least quantity; the typed text is not
        // corrected.
        QTest::newRow("a negative total is 0") << 4.0 << QStringList{"t:-8"} << 0.01 << "0.01" << "-8";
    }

    void editDialog()
    {
        QFETCH(double, price);
        QFETCH(QStringList, typing);
        QFETCH(double, quantity);
        QFETCH(QString, quantityField);
        QFETCH(QString, totalField);
        Window w;
        EditCartItemDialog &dialog = *new EditCartItemDialog(Money::fromDouble(price), 2.0, &w.window);
        for (const QString &step : typing) {
            const QString text = step.mid(2);
            QLineEdit *field = step.startsWith(QLatin1Char('q')) ? dialog.quantityField() : dialog.totalField();
            field->setText(text);
            // setText() does not emit textEdited, which Qt keeps for changes made by the user, so
            // the signal is sent by hand to stand for typing.
            Q_EMIT field->textEdited(text);
        }
        QCOMPARE(dialog.quantity(), quantity);
        QCOMPARE(dialog.quantityField()->text(), quantityField);
        QCOMPARE(dialog.totalField()->text(), totalField);
    }

    // The picker lists the base unit and every linked unit with its factor; a choice goes to the
    // line's unit, and the chip and the mark follow it.
    void unitPicker()
    {
        Sale sale;
        QVERIFY(sale.open());
        sale.add(QStringLiteral("p-tea"));
        QVERIFY(QTest::qWaitFor([&] { return sale.tile() && sale.tile()->unitChip(); }));
        QCOMPARE(sale.tile()->unitChip()->label(), QStringLiteral("Base Unit"));
        QTest::mouseClick(sale.tile()->unitChip(), Qt::LeftButton);
        ChoiceSheet *picker = sale.sheet(QStringLiteral("unitPicker"));
        QVERIFY(picker);
        QCOMPARE(picker->title(), QStringLiteral("Select Unit"));
        // Neither the conversion to a unit that does not exist nor the crate of factor 0 (which
        // would take nothing from stock) gives a row.
        QCOMPARE(column(picker, &ChoiceSheetRow::title), (QStringList{"Piece", "Box", "Half"}));
        QCOMPARE(column(picker, &ChoiceSheetRow::badge), (QStringList{"Base Unit", "x12.0", "x0.5"}));
        QCOMPARE(picker->chosenIndex(), 0);
        picker->choose(1);
        QVERIFY(QTest::qWaitFor([&] { return sale.line().unitName == OptionalId("Box"); }));
        QCOMPARE(sale.line().unitId, OptionalId("u-box"));
        QCOMPARE(sale.line().conversionFactor, 12.0);
        // A box of twelve at twelve pieces' price.
        QCOMPARE(sale.line().unitPrice(), Money::fromMinor(4800));
        QVERIFY(sale.sheetGone());

        QCOMPARE(sale.tile()->unitChip()->label(), QStringLiteral("Box"));
        sale.f.screenshot(QStringLiteral("pos/cart-units-tablet-en"));
        QTest::mouseClick(sale.tile()->unitChip(), Qt::LeftButton);
        picker = sale.sheet(QStringLiteral("unitPicker"));
        QVERIFY(picker);
        QCOMPARE(picker->chosenIndex(), 1);
        // The base unit is stored by its own name once chosen.
        picker->choose(0);
        QVERIFY(QTest::qWaitFor([&] { return sale.line().unitName == OptionalId("Piece"); }));
        QCOMPARE(sale.line().conversionFactor, 1.0);
        QCOMPARE(sale.line().unitPrice(), Money::fromMinor(400));
        QVERIFY(sale.sheetGone());
        QCOMPARE(sale.tile()->unitChip()->label(), QStringLiteral("Piece"));
    }

    void noUnitChipForOneUnit()
    {
        Sale sale;
        QVERIFY(sale.open());
        sale.add(QStringLiteral("p-salt"));
        // Before the units have loaded a missing chip would prove nothing, so their arrival is
        // waited for first.
        QVERIFY(QTest::qWaitFor([&] {
            return sale.f.scope().read(_productAvailableUnitsProvider(QStringLiteral("p-salt"))).hasData();
        }));
        QVERIFY(sale.tile());
        QVERIFY(!sale.tile()->unitChip());
    }

    // A line without a warehouse takes the device's when it holds stock of it, else the one
    // holding the most; the chip shows only where there is a choice.
    void automaticWarehouse_data()
    {
        QTest::addColumn<OptionalId>("device");
        QTest::addColumn<QStringList>("stock"); // warehouse=quantity
        QTest::addColumn<OptionalId>("chosen");
        QTest::addColumn<QString>("chip"); // empty: no chip

        // Back wins with 1 against Main's 9: the device's warehouse needs some stock, not the
        // most.
        QTest::newRow("the device's warehouse holds stock")
            << OptionalId("w-back") << QStringList{"w-main=9", "w-back=1"} << OptionalId("w-back") << "Back";
        // A row with quantity 0 does not count as holding stock, so the choice falls to Back with
        // 7 against 2.
        QTest::newRow("the device's warehouse holds none")
            << OptionalId("w-shop") << QStringList{"w-main=2", "w-back=7", "w-shop=0"} << OptionalId("w-back") << "Back";
        QTest::newRow("equal stock: the default warehouse")
            << OptionalId() << QStringList{"w-back=5", "w-main=5"} << OptionalId("w-main") << "Main";
        QTest::newRow("one warehouse") << OptionalId() << QStringList{"w-back=4"} << OptionalId("w-back") << "";
        QTest::newRow("no stock anywhere") << OptionalId("w-main") << QStringList{} << OptionalId() << "";
    }

    void automaticWarehouse()
    {
        QFETCH(OptionalId, device);
        QFETCH(QStringList, stock);
        QFETCH(OptionalId, chosen);
        QFETCH(QString, chip);
        Sale sale;
        for (const QString &entry : stock)
            sale.stock(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1).toDouble());
        test::finish(sale.f.scope().notifier(defaultDeviceWarehouseProvider)->set(device));
        QVERIFY(sale.open());
        sale.add(QStringLiteral("p-tea"));
        // With no stock there is no assignment to wait for, so the stock query's first answer
        // marks the earliest moment the result can be judged.
        QVERIFY(QTest::qWaitFor([&] {
            return sale.f.scope().read(productStockByWarehouseProvider(QStringLiteral("p-tea"))).hasData();
        }));
        if (chosen)
            QVERIFY(QTest::qWaitFor([&] { return sale.line().warehouseId == chosen; }));
        // Gives a late or second assignment time to show before the comparison, which matters most
        // where no warehouse is expected.
        test::settle(2);
        QCOMPARE(sale.line().warehouseId, chosen);
        QVERIFY(sale.tile());
        QCOMPARE(sale.tile()->warehouseChip() != nullptr, !chip.isEmpty());
        if (!chip.isEmpty()) {
            QCOMPARE(sale.tile()->warehouseChip()->fullLabel(), chip);
            QCOMPARE(sale.tile()->warehouseChip()->toolTip(), QStringLiteral("Select warehouse"));
        }
    }

    // Once a line has a warehouse it is not chosen again; the chip's picker changes it.
    void warehouseChipChangesTheLine()
    {
        Sale sale;
        sale.stock(QStringLiteral("w-main"), 3);
        sale.stock(QStringLiteral("w-back"), 5);
        QVERIFY(sale.open());
        sale.add(QStringLiteral("p-tea"));
        QVERIFY(QTest::qWaitFor([&] { return sale.line().warehouseId == OptionalId("w-back"); }));
        QVERIFY(QTest::qWaitFor([&] { return sale.tile() && sale.tile()->warehouseChip(); }));
        QTest::mouseClick(sale.tile()->warehouseChip(), Qt::LeftButton);
        ChoiceSheet *picker = sale.sheet(QStringLiteral("lineWarehouseSheet"));
        QVERIFY(picker);
        // Main comes first though Back holds more, and Shop, with no stock row, is not offered.
        QCOMPARE(column(picker, &ChoiceSheetRow::title), (QStringList{"Main", "Back"}));
        QCOMPARE(picker->chosenIndex(), 1);
        picker->choose(0);
        QVERIFY(QTest::qWaitFor([&] { return sale.line().warehouseId == OptionalId("w-main"); }));
        QVERIFY(sale.sheetGone());
        // More stock elsewhere later changes nothing.
        sale.stock(QStringLiteral("w-shop"), 50);
        // The third stock row has to reach the provider first; otherwise the check below would
        // pass simply because the change had not arrived.
        QVERIFY(QTest::qWaitFor([&] {
            const auto rows = sale.f.scope().read(productStockByWarehouseProvider(QStringLiteral("p-tea")));
            return rows.data && rows.data->size() == 3;
        }));
        test::settle(2);
        QCOMPARE(sale.line().warehouseId, OptionalId("w-main"));
        QCOMPARE(sale.tile()->warehouseChip()->fullLabel(), QStringLiteral("Main"));
    }

    void quantityText_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("fraction") << 1.5 << "1.50";
    }

    void quantityText()
    {
        QFETCH(double, quantity);
        QFETCH(QString, text);
        QCOMPARE(CartItemTile::quantityText(quantity), text);
    }

    // Laid out as the tile's label lays it out, the price, the "x" and the quantity follow each
    // other in the screen's direction and never run together.
    void priceRowReadsInTheScreensDirection_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<QString>("symbol");
        // The symbols differ in how bidirectional text treats them: Arabic letters run right to
        // left, Latin letters left to right, and the dollar sign has no strong direction of its
        // own.
        QTest::newRow("Arabic screen, Arabic symbol") << true << QStringLiteral("ر.س");
        QTest::newRow("Arabic screen, Latin symbol") << true << QStringLiteral("SAR ");
        QTest::newRow("Arabic screen, dollar") << true << QStringLiteral("$");
        QTest::newRow("Arabic screen, no symbol") << true << QString();
        QTest::newRow("English screen, Arabic symbol") << false << QStringLiteral("ر.س");
        QTest::newRow("English screen, Latin symbol") << false << QStringLiteral("SAR ");
    }
    void priceRowReadsInTheScreensDirection()
    {
        QFETCH(bool, rightToLeft);
        QFETCH(QString, symbol);
        // 7.88 and the quantity 1 share no digit, so searching for 7, x and 1 finds one part each.
        const QString price = Formatters::amount(7.88, {.symbol = symbol});
        const QString text = CartItemTile::priceRowText(price, QStringLiteral("1"), rightToLeft);
        QTextLayout layout(text, QApplication::font());
        // A label draws its text in the widget's direction.
        QTextOption option;
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(2000);
        layout.endLayout();
        // The characters from left to right as drawn: the one under each point of the line.
        // The edges of runs answer unreliably: a character counts where it holds a pixel or more.
        QList<std::pair<int, int>> runs; // character, samples
        // Samples the line each quarter pixel and counts neighbouring hits on one character, so
        // four samples make one pixel.
        for (qreal x = 0; x < line.naturalTextWidth(); x += 0.25) {
            const int index = line.xToCursor(x, QTextLine::CursorOnCharacter);
            if (runs.isEmpty() || runs.back().first != index)
                runs.append({index, 0});
            ++runs.back().second;
        }
        QList<int> drawn;
        // Drops hits narrower than a pixel, then joins a character that such a hit had split: runs
        // of 20, 1 and 8 samples on characters 3, 4 and 3 leave a single 3.
        for (const auto &[index, samples] : runs)
            if (samples >= 4 && (drawn.isEmpty() || drawn.back() != index))
                drawn.append(index);
        QString seen;
        // Format characters, such as direction marks, are invisible, so they are left out of the
        // text shown on failure.
        for (int index : drawn)
            if (index >= 0 && index < text.size() && text[index].category() != QChar::Other_Format)
                seen += text[index];
        // These are places in the drawn order, not in the string; -1 means the character was not
        // found on the line.
        const qsizetype priceAt = drawn.indexOf(int(text.indexOf(u'7')));
        const qsizetype timesAt = drawn.indexOf(int(text.indexOf(u'x')));
        const qsizetype quantityAt = drawn.indexOf(int(text.lastIndexOf(u'1')));
        const QString where = QStringLiteral("drawn as \"%1\"").arg(seen);
        QVERIFY2(priceAt >= 0 && timesAt >= 0 && quantityAt >= 0, qPrintable(where));
        // In a right-to-left row the price stands furthest right, so its place is the highest:
        // drawn from the left it reads 1, x, 7.88.
        if (rightToLeft)
            QVERIFY2(priceAt > timesAt && timesAt > quantityAt, qPrintable(where));
        else
            QVERIFY2(priceAt < timesAt && timesAt < quantityAt, qPrintable(where));
    }

    void readAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scale");
        QTest::addColumn<double>("value");
        QTest::newRow("grouping comma") << "1,000" << 2 << 1000.0;
        QTest::newRow("blanks") << " 12.5 " << 2 << 12.5;
        QTest::newRow("not a number") << "abc" << 2 << 0.0;
        QTest::newRow("empty") << "" << 2 << 0.0;
        // Read at the cart's scale: a three-place total keeps its third.
        QTest::newRow("three places") << "5.185" << 3 << 5.185;
        // The tender typed on an Arabic keyboard.
        QTest::newRow("arabic-indic digits") << "١٢٫٥" << 2 << 12.5;
        // The grouping sign here is the Arabic thousands separator and the row above uses the
        // Arabic decimal separator; both are understood along with the digits.
        QTest::newRow("persian digits, grouped") << "۱٬۰۰۰" << 2 << 1000.0;
        // An amount too large to hold is read as 0 and does not wrap round to some other sum.
        QTest::newRow("beyond any amount") << "99999999999999" << 2 << 0.0;
    }

    void readAmount()
    {
        QFETCH(QString, text);
        QFETCH(int, scale);
        QFETCH(double, value);
        // Both sides carry the same scale; at scale 2, 5.185 could not keep its last digit.
        QCOMPARE(CheckoutSheet::readAmount(text, scale), Money::fromDouble(value, scale));
    }
};

VELMORA_TEST_MAIN(CartPanelTest)
#include "tst_cart_panel.moc"
