// The app-bar chip of the device's warehouse and the two warehouse pickers: what they list, what
// they mark, and what a choice stores.
#include "core/db/database_test_support.h"
#include "core/l10n/locale_provider.h"
#include "core/theme/ui/app_appearance.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/choice_sheet.h"
#include "features/warehouses/ui/widgets/device_warehouse_chip.h"
#include "shared/widgets/v_modal.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

using OptionalId = std::optional<QString>;

namespace {

// A scope over a database with the given warehouses ("id|name|code", "*" after the code for the
// default one), shown in a window in the given language.
struct Fixture {
    // Declared first, so it is destroyed last: the scope, which works on its preferences, goes
    // before it.
    test::TestEnvironment env;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;

    // Order matters here: database file and language come first, then the scope and the
    // warehouses, and the window last, so that a widget made in it finds the rows stored and the
    // language loaded.
    Fixture(const QString &language, const QStringList &warehouses)
    {
        test::copyMigratedDatabase();
        QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), language));
        scope = std::make_unique<ProviderScope>();
        auto database = db();
        int order = 0;
        // Each spec needs three parts, since parts[2] is read every time, and a name must not hold
        // "|". For "w-1|Main|A*" the id is w-1, the name Main and the code A, and the star makes
        // it the default.
        for (const QString &spec : warehouses) {
            const QStringList parts = spec.split(QLatin1Char('|'));
            QString code = parts[2];
            const bool isDefault = code.endsWith(QLatin1Char('*'));
            code.remove(QLatin1Char('*'));
            // Sort orders count up from 1 in the order of the list, which is also the order the
            // tests expect in the sheets: Main before Back.
            test::result(database->into(database->warehouses())
                             .insert(WarehousesCompanion::insert(parts[0], parts[1], code,
                                                                 {.isDefault = isDefault, .sortOrder = ++order})));
        }
        // The stored language is loaded asynchronously; a label read earlier could be in another
        // language.
        QTRY_VERIFY(scope->notifier(localeProvider)->isLoaded());
        window = std::make_unique<QWidget>();
        // Bound before any child exists, so widgets made under the window can find this scope
        // through their parents.
        scope->bind(window.get());
        new AppAppearance(*scope, window.get());
        window->resize(700, 600);
        window->show();
        // The tests ask isVisible(), and a child of a hidden window is never visible, so the
        // window has to be really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Takes things down from the users to the used: widgets, then the database, then the
    // providers.
    ~Fixture()
    {
        window.reset();
        // Objects handed to deleteLater() go now rather than in some later event loop, while the
        // scope and the database they may use still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // db() reads its provider, so the close has to come before disposeAll(); waiting lets it
        // finish first.
        QCoro::waitFor(db()->close());
        scope->disposeAll();
    }
    std::shared_ptr<AppDatabase> db() { return scope->read(appDatabaseProvider); }
    // A chip in a bar shown after it, as the app bar holds it.
    DeviceWarehouseChip *chip()
    {
        // The window is already visible, so a new child stays hidden until show(). The chip is
        // made before that and appears with the bar unless it hides itself. The window owns the
        // bar and the bar the chip, so callers delete neither.
        auto *bar = new QWidget(window.get());
        auto *chip = new DeviceWarehouseChip(bar);
        bar->show();
        return chip;
    }
    // True once the stream has delivered a list, an empty one included.
    bool warehousesLoaded() { return scope->read(warehousesStreamProvider).hasData(); }
    // Polls until a sheet of that name sits in a modal layer that is not finished, and returns
    // null if none does before the wait runs out. findChild gives one match, so a closed sheet
    // still in the tree could hide a new one; the tests wait for it to go before they open the
    // next.
    ChoiceSheet *openSheet(const QString &name)
    {
        ChoiceSheet *sheet = nullptr;
        const bool open = QTest::qWaitFor([&] {
            sheet = window->findChild<ChoiceSheet *>(name);
            return sheet && VModalLayer::of(sheet) && !VModalLayer::of(sheet)->isFinished();
        });
        return open ? sheet : nullptr;
    }
};

// Row titles from top to bottom, as one list, so a single QCOMPARE checks content, order and
// length.
QStringList titles(const ChoiceSheet *sheet)
{
    QStringList out;
    for (const auto &row : sheet->rows())
        out << row.title;
    return out;
}

} // namespace

class DeviceWarehouseChipTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chipLabel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("warehouses");
        QTest::addColumn<OptionalId>("device");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("label");

        // The name holds one text per language, so the same warehouse must read Main or الرئيسي by
        // the fixture's language.
        const QStringList one{R"(w-1|{"ar":"الرئيسي","en":"Main"}|A*)"};
        // With an empty list the chip hides but still carries its fallback label.
        QTest::newRow("no warehouse: hidden") << "en" << QStringList{} << OptionalId() << false << "Server default";
        QTest::newRow("none chosen") << "en" << one << OptionalId() << true << "Server default";
        QTest::newRow("none chosen, Arabic") << "ar" << one << OptionalId() << true << "افتراضي الخادم";
        QTest::newRow("chosen, named in the language") << "ar" << one << OptionalId("w-1") << true << "الرئيسي";
        QTest::newRow("chosen, English") << "en" << one << OptionalId("w-1") << true << "Main";
        // An id that matches no warehouse reads like no choice, and the chip stays visible because
        // the list is not empty.
        QTest::newRow("a stale choice") << "en" << one << OptionalId("gone") << true << "Server default";
    }

    void chipLabel()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, warehouses);
        QFETCH(OptionalId, device);
        QFETCH(bool, visible);
        QFETCH(QString, label);
        Fixture f(language, warehouses);
        // Set before the chip exists, so the chip has to pick up a choice already made rather than
        // hear of a change.
        test::finish(f.scope->notifier(defaultDeviceWarehouseProvider)->set(device));
        auto *chip = f.chip();
        // Hidden until the list has loaded, whatever it then holds.
        QVERIFY(f.warehousesLoaded() || !chip->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return f.warehousesLoaded(); }));
        // Data in the provider does not yet mean the widget has shown it; settling lets the chip
        // update before it is read.
        test::settle();
        QCOMPARE(chip->isVisible(), visible);
        // fullLabel() is the uncut text and label() what the chip shows; the next test has a name
        // where they differ.
        QCOMPARE(chip->fullLabel(), label);
        // Short names and the chip's own words are shown whole.
        QCOMPARE(chip->label(), label);
        QVERIFY(chip->width() <= DeviceWarehouseChip::maxWidth);
        QCOMPARE(chip->toolTip(), language == QLatin1String("en") ? QStringLiteral("Device warehouse") : QStringLiteral("مستودع الجهاز"));
    }

    void aLongNameIsCutToTheChip()
    {
        const QString name = QStringLiteral("The warehouse behind the old market square");
        Fixture f(QStringLiteral("en"), {QStringLiteral("w-1|") + name + QStringLiteral("|A*")});
        test::finish(f.scope->notifier(defaultDeviceWarehouseProvider)->set(QStringLiteral("w-1")));
        auto *chip = f.chip();
        QVERIFY(QTest::qWaitFor([&] { return f.warehousesLoaded(); }));
        test::settle();
        QCOMPARE(chip->fullLabel(), name);
        // U+2026 is the ellipsis that ends a cut name; on failure the message prints the label
        // found.
        QVERIFY2(chip->label().endsWith(QChar(0x2026)), qPrintable(chip->label()));
        QVERIFY(chip->width() <= DeviceWarehouseChip::maxWidth);
    }

    // Goes one full round, from nothing stored to Back and on to the server's default again, and
    // checks the stored preference, the provider and the chip's label after each choice.
    void selectorStoresTheChoice()
    {
        Fixture f(QStringLiteral("en"), {QStringLiteral("w-main|Main|A*"), QStringLiteral("w-back|Back|B")});
        auto *chip = f.chip();
        // The chip shows itself only after the list has loaded, so its visibility is enough to
        // wait for.
        QVERIFY(QTest::qWaitFor([&] { return chip->isVisible(); }));
        QTest::mouseClick(chip, Qt::LeftButton);
        ChoiceSheet *sheet = f.openSheet(QStringLiteral("deviceWarehouseSheet"));
        QVERIFY(sheet);
        // The first row stands for no choice, so the warehouses start at row 1: w-main is 1 and
        // w-back is 2.
        QCOMPARE(titles(sheet), (QStringList{"Server default", "Main", "Back"}));
        // The default warehouse is marked in words in place of its code A; the other one shows its
        // code.
        QCOMPARE(sheet->rows()[1].subtitle, QStringLiteral("Default warehouse"));
        QCOMPARE(sheet->rows()[2].subtitle, QStringLiteral("B"));
        QCOMPARE(sheet->chosenIndex(), 0);
        sheet->choose(2);
        const QString key = QStringLiteral("device_warehouse_id");
        // The preference may be written after choose() has returned, so it is polled for.
        QVERIFY(QTest::qWaitFor([&] { return f.env.preferences().string(key) == OptionalId("w-back"); }));
        QCOMPARE(f.scope->read(defaultDeviceWarehouseProvider), OptionalId("w-back"));
        QCOMPARE(chip->fullLabel(), QStringLiteral("Back"));

        // Back to the server's default: the stored id goes.
        QVERIFY(QTest::qWaitFor([&] { return !f.window->findChild<ChoiceSheet *>(); }));
        QTest::mouseClick(chip, Qt::LeftButton);
        sheet = f.openSheet(QStringLiteral("deviceWarehouseSheet"));
        QVERIFY(sheet);
        QCOMPARE(sheet->chosenIndex(), 2);
        // Row 0 removes the key instead of storing an empty id, and contains() tells the two
        // apart.
        sheet->choose(0);
        QVERIFY(QTest::qWaitFor([&] { return !f.env.preferences().contains(key); }));
        QCOMPARE(f.scope->read(defaultDeviceWarehouseProvider), OptionalId());
        QCOMPARE(chip->fullLabel(), QStringLiteral("Server default"));
    }

    // Only warehouses holding stock of exactly the line's product or variant are offered.
    void lineSelectorOffersTheStockedWarehouses()
    {
        Fixture f(QStringLiteral("en"), {QStringLiteral("w-1|Main|A*"), QStringLiteral("w-2|Back|B"), QStringLiteral("w-3|Empty|C")});
        auto db = f.db();
        test::result(db->into(db->products()).insert(ProductsCompanion::insert("p", "Tea", 5)));
        auto stock = [&](const char *id, const char *warehouse, double quantity, OptionalId variant = std::nullopt) {
            test::result(db->into(db->warehouseStocks())
                             .insert(WarehouseStocksCompanion::insert(id, warehouse, "p", {.variantId = variant, .quantity = quantity})));
        };
        // Plain p: 3 in w-1, 5.5 in w-2, 0 in w-3. Variant v-1: 8 in w-3 alone. A search for plain
        // p must therefore leave out w-3, although it holds the variant.
        stock("s1", "w-1", 3);
        stock("s2", "w-2", 5.5);
        stock("s3", "w-3", 0);
        stock("s4", "w-3", 8, OptionalId("v-1"));
        // All four rows, the zero and the variant one included, must have reached the provider
        // first, or the sheet could open on a partial list.
        QVERIFY(QTest::qWaitFor([&] {
            const auto rows = f.scope->read(productStockByWarehouseProvider(QStringLiteral("p")));
            return rows.data && rows.data->size() == 4;
        }));
        // The task is kept rather than awaited here: it ends when a row is chosen or the sheet is
        // dismissed, which happens further down.
        auto choosing = showLineWarehouseSelector(f.window.get(), OptionalId("w-2"), QStringLiteral("p"), std::nullopt);
        ChoiceSheet *sheet = f.openSheet(QStringLiteral("lineWarehouseSheet"));
        QVERIFY(sheet);
        // There is no row for the server's default here, so row 0 is already a warehouse and w-2
        // is marked at index 1.
        QCOMPARE(titles(sheet), (QStringList{"Main", "Back"}));
        // A whole quantity is shown without decimals, a fractional one with two: 3 and 5.50.
        QCOMPARE(sheet->rows()[0].badge, QStringLiteral("3"));
        QCOMPARE(sheet->rows()[1].badge, QStringLiteral("5.50"));
        QCOMPARE(sheet->chosenIndex(), 1);
        sheet->choose(0);
        QCOMPARE(QCoro::waitFor(choosing), OptionalId("w-1"));

        // Dismissed: no choice.
        QVERIFY(QTest::qWaitFor([&] { return !f.window->findChild<ChoiceSheet *>(); }));
        // With the variant given, plain stock no longer counts, so only w-3, named Empty, is
        // listed.
        auto dismissed = showLineWarehouseSelector(f.window.get(), std::nullopt, QStringLiteral("p"), OptionalId("v-1"));
        sheet = f.openSheet(QStringLiteral("lineWarehouseSheet"));
        QVERIFY(sheet);
        QCOMPARE(titles(sheet), QStringList{"Empty"});
        VModalLayer::of(sheet)->dismiss();
        QCOMPARE(QCoro::waitFor(dismissed), OptionalId());
    }
};

VELMORA_TEST_MAIN(DeviceWarehouseChipTest)
#include "tst_device_warehouse_chip.moc"
