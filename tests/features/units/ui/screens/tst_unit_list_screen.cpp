// The units screen in the signed-in shell: the two tabs with the names units show in each
// language, the conversion sheet's checks and what a saved conversion stores and queues, the unit
// sheet that keeps a stored short name, and the deletes that ask first.
#include "features/units/ui/screens/unit_list_screen.h"
#include "features/units/ui/widgets/unit_conversion_sheet.h"
#include "features/units/ui/widgets/unit_form_sheet.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_list_tile.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QTabBar>
#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// By name: Box, Crate (Arabic name, short name), kg (no Arabic name, in the word map).
void addUnits(CatalogueScreenFixture &f)
{
    // The rows are written by SQL and not through the repository, so they leave no queue entry;
    // conversionSheetChecks relies on that when it counts entries. They go in as kg, Box, Crate,
    // which is not their order by name, so the lists have to sort them.
    f.change(QStringLiteral("units"),
             QStringLiteral("INSERT INTO units (id, name, name_ar, short_name) VALUES "
                            "('u-kg', 'kg', NULL, NULL), ('u-box', 'Box', NULL, NULL), ('u-crate', 'Crate', 'صندوق كبير', 'cr')"));
}

VListTile *tile(AdaptiveItemGridBase *list, int index)
{
    // Null when the item has no widget or its widget is not a VListTile. titles() skips such
    // items; other callers use the tile directly and so need an index that is already shown.
    return qobject_cast<VListTile *>(list->itemWidget(index));
}

QStringList titles(AdaptiveItemGridBase *list)
{
    QStringList out;
    for (int i = 0; i < list->itemCount(); ++i)
        if (VListTile *t = tile(list, i))
            out << t->titleText()->text();
    return out;
}

// The screen is opened first and the units are added afterwards, so every test that starts here
// also needs the open screen to follow the table. A null result means the screen did not open.
UnitListScreen *openWithUnits(CatalogueScreenFixture &f)
{
    auto *screen = f.open<UnitListScreen>(QStringLiteral("/units"));
    if (screen) {
        addUnits(f);
        // QTRY_COMPARE leaves its function with a bare return when it fails, which does not
        // compile in a function that returns a pointer; the lambda gives it a void function to
        // leave.
        [&] { QTRY_COMPARE(int(screen->shownUnits().size()), 3); }();
    }
    return screen;
}

UnitConversionSheet *openConversionSheet(CatalogueScreenFixture &f, UnitListScreen *screen)
{
    // One add button serves both tabs and opens the sheet of the current one: tab 1 gives the
    // conversion sheet, tab 0 the unit sheet. The tab must therefore be set before the click.
    screen->tabBar()->setCurrentIndex(1);
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    return f.waitFor<UnitConversionSheet>();
}

} // namespace

// Each test opens the real screen in a window, clicks or fills in its widgets, and then compares
// what is shown with the rows and queue entries behind it. QTRY macros are used where a change
// reaches the screen through the event loop; plain comparisons are used once the value must
// already be there.
class UnitListScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In Arabic the pickers offer a unit whose Arabic name is empty by its name, not as a blank.
    void aUnitWithAnEmptyArabicNameIsOfferedByItsName()
    {
        CatalogueScreenFixture f(QStringLiteral("ar"));
        auto *screen = f.open<UnitListScreen>(QStringLiteral("/units"));
        QVERIFY(screen);
        // An empty name_ar is not NULL, so a check for NULL alone would take it for a name and
        // show a blank line.
        f.change(QStringLiteral("units"), QStringLiteral("INSERT INTO units (id, name, name_ar) VALUES "
                                                         "('u-kg', 'kg', ''), ('u-box', 'Box', 'صندوق')"));
        QTRY_COMPARE(int(screen->shownUnits().size()), 2);
        UnitConversionSheet *sheet = openConversionSheet(f, screen);
        QVERIFY(sheet);
        // Box stays ahead of kg under its Arabic label: the order follows the stored name, not the
        // text shown.
        QCOMPARE(sheet->fromPicker()->labels(), (QStringList{"صندوق", "kg"}));
        QCOMPARE(sheet->toPicker()->labels(), (QStringList{"صندوق", "kg"}));
    }

    void namesInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QString>("conversion");
        QTest::addColumn<QStringList>("pickers");
        // The conversion column is the title expected for the row from u-kg to u-box, with two
        // spaces on each side of the arrow.
        QTest::newRow("English") << "en" << QStringList{"Box", "Crate", "kg"} << "kg  ->  Box"
                                 << QStringList{"Box", "Crate", "kg"};
        // The list says the words for kg and box; the pickers keep the English names.
        QTest::newRow("Arabic") << "ar" << QStringList{"صندوق", "صندوق كبير", "كجم"} << "كجم  ->  صندوق"
                                << QStringList{"Box", "صندوق كبير", "kg"};
    }
    void namesInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, units);
        QFETCH(QString, conversion);
        QFETCH(QStringList, pickers);
        CatalogueScreenFixture f(language);
        auto *screen = openWithUnits(f);
        QVERIFY(screen);
        // The list's widgets can follow later than shownUnits, so the titles are waited for
        // separately.
        QTRY_COMPARE(titles(screen->unitList()), units);
        // A short name shows under the name and in a badge; none shows neither.
        VListTile *crate = tile(screen->unitList(), 1);
        QCOMPARE(crate->subtitleText()->text(), QStringLiteral("cr"));
        QCOMPARE(crate->findChild<VStatusBadge *>(QStringLiteral("unitShortBadge"))->label(), QStringLiteral("cr"));
        // Box has no subtitle label at all, not one with empty text.
        QVERIFY(!tile(screen->unitList(), 0)->subtitleText());
        QVERIFY(!tile(screen->unitList(), 0)->findChild<VStatusBadge *>());
        // The language is part of the name, so the two rows do not overwrite each other's
        // pictures.
        f.screenshot(QStringLiteral("units-") + language);

        screen->tabBar()->setCurrentIndex(1);
        // The empty face has to be seen before the rows below are inserted, since they replace it.
        QTRY_COMPARE(screen->conversionStates()->face(), VListStates::Face::empty);
        QCOMPARE(screen->conversionStates()->emptyState()->subtitleText()->text(),
                 language == u"en" ? QStringLiteral("Allow selling in alternative units")
                                   : QStringLiteral("السماح بالبيع بوحدات بديلة"));
        // u-gone names no stored unit. Such a conversion must still be listed, with the raw id in
        // place of the name it cannot find.
        f.change(QStringLiteral("unit_conversions"),
                 QStringLiteral("INSERT INTO unit_conversions (from_unit_id, to_unit_id, conversion_factor) VALUES "
                                "('u-kg', 'u-box', 2), ('u-gone', 'u-box', 0.25)"));
        QTRY_COMPARE(int(screen->shownConversions().size()), 2);
        // The row inserted second is expected first. Its known side is still localized:
        // units.at(0) is the text the unit list shows for Box in this language.
        QCOMPARE(titles(screen->conversionList()), (QStringList{"u-gone  ->  " + units.at(0), conversion}));
        QCOMPARE(tile(screen->conversionList(), 0)->subtitleText()->text(),
                 language == u"en" ? QStringLiteral("Conversion Factor: 0.25") : QStringLiteral("معامل التحويل: 0.25"));
        // Only the number is compared, as the row above has checked the label. A whole factor is
        // written with one decimal, so 2 shows as 2.0.
        QCOMPARE(tile(screen->conversionList(), 1)->subtitleText()->text().right(3), QStringLiteral("2.0"));
        f.screenshot(QStringLiteral("units-conversions-") + language);

        UnitConversionSheet *sheet = openConversionSheet(f, screen);
        QVERIFY(sheet);
        QCOMPARE(sheet->fromPicker()->labels(), pickers);
        // The sheet object exists before it is fully on screen; waiting keeps a half-opened sheet
        // out of the picture.
        f.waitUntilShown(sheet);
        f.screenshot(QStringLiteral("units-conversion-sheet-") + language);
        // The first sheet is closed and pending events are run before the same button is used to
        // open the other one.
        VModalLayer::of(sheet)->dismiss();
        test::settle(2);

        screen->tabBar()->setCurrentIndex(0);
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        auto *unitSheet = f.waitFor<UnitFormSheet>();
        QVERIFY(unitSheet);
        QCOMPARE(unitSheet->title(), language == u"en" ? QStringLiteral("Add Unit") : QStringLiteral("إضافة وحدة"));
        f.waitUntilShown(unitSheet);
        f.screenshot(QStringLiteral("units-sheet-") + language);
    }

    void conversionSheetChecks_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<bool>("fromRefused");
        QTest::addColumn<bool>("toRefused");
        QTest::addColumn<bool>("factorRefused");
        // Pickers list Box, Crate, kg.
        QTest::newRow("the same unit twice") << 2 << 2 << "12" << false << true << false;
        // -1 leaves a picker untouched. Both are refused in a single save, so the checks do not
        // stop at the first error.
        QTest::newRow("no unit chosen") << -1 << -1 << "12" << true << true << false;
        // The factor has to be greater than zero: 0 is refused just like -1.
        QTest::newRow("a factor of 0") << 2 << 0 << "0" << false << false << true;
        QTest::newRow("a negative factor") << 2 << 0 << "-1" << false << false << true;
        QTest::newRow("letters") << 2 << 0 << "abc" << false << false << true;
        QTest::newRow("blanks") << 2 << 0 << "   " << false << false << true;
        QTest::newRow("no finite number") << 2 << 0 << "inf" << false << false << true;
        // The blanks around the number are ignored, and 12.5 is what gets stored and queued.
        QTest::newRow("accepted") << 2 << 0 << " 12.5 " << false << false << false;
    }
    void conversionSheetChecks()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, factor);
        QFETCH(bool, fromRefused);
        QFETCH(bool, toRefused);
        QFETCH(bool, factorRefused);
        CatalogueScreenFixture f;
        auto *screen = openWithUnits(f);
        UnitConversionSheet *sheet = openConversionSheet(f, screen);
        QVERIFY(sheet);
        if (from >= 0)
            sheet->fromPicker()->choose(from);
        if (to >= 0)
            sheet->toPicker()->choose(to);
        sheet->factorField()->setText(factor);
        test::finish(sheet->save());
        // One message serves every refusal, including a factor that was given but is not usable.
        const std::optional<QString> required(QStringLiteral("This field is required"));
        QCOMPARE(sheet->fromPicker()->errorText(), fromRefused ? required : std::nullopt);
        QCOMPARE(sheet->toPicker()->errorText(), toRefused ? required : std::nullopt);
        QCOMPARE(sheet->factorField()->errorText(), factorRefused ? required : std::nullopt);
        // A single refusal keeps the sheet open and leaves both the table and the queue empty.
        const bool saved = !fromRefused && !toRefused && !factorRefused;
        QCOMPARE(VModalLayer::of(sheet)->isFinished(), saved);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM unit_conversions")), saved ? QStringLiteral("1") : QStringLiteral("0"));
        if (!saved) {
            QVERIFY(f.queue().empty());
            return;
        }
        // Joining the columns checks both ends, their direction and the factor in one comparison.
        QCOMPARE(f.value(QStringLiteral("SELECT from_unit_id || '>' || to_unit_id || ':' || conversion_factor FROM unit_conversions")),
                 QStringLiteral("u-kg>u-box:12.5"));
        const auto queued = f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued.back().endpoint, QStringLiteral("/unit/conversions/store"));
        QCOMPARE(queued.back().entityId, QStringLiteral("u-kg-u-box"));
        QCOMPARE(queued.back().payload["conversion_factor"].get<double>(), 12.5);
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Unit conversion saved"));
        // The screen behind the sheet picks up the new row by itself; nothing here reloads it.
        QTRY_COMPARE(int(screen->shownConversions().size()), 1);
    }

    // A conversion needs two different units, so with only one stored the add button answers with
    // a toast and opens no sheet.
    void conversionSheetNeedsTwoUnits()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<UnitListScreen>(QStringLiteral("/units"));
        f.change(QStringLiteral("units"), QStringLiteral("INSERT INTO units (id, name) VALUES ('u-kg', 'kg')"));
        QTRY_COMPARE(int(screen->shownUnits().size()), 1);
        screen->tabBar()->setCurrentIndex(1);
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        QTRY_COMPARE(f.lastToast(), QStringLiteral("No units found"));
        // Events are run before the absence is checked; a sheet that opened a moment late would
        // otherwise be missed.
        test::settle(2);
        QVERIFY(!f.window()->findChild<UnitConversionSheet *>());
    }

    void editKeepsAStoredShortNameWhenEmptied()
    {
        CatalogueScreenFixture f;
        auto *screen = openWithUnits(f);
        // Index 1 is Crate, the only unit here with a short name.
        tile(screen->unitList(), 1)->findChild<VIconButton *>(QStringLiteral("unitEdit"))->click();
        auto *sheet = f.waitFor<UnitFormSheet>();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Edit Unit"));
        QCOMPARE(sheet->shortNameField()->text(), QStringLiteral("cr"));
        // The name is trimmed on saving: " Crate XL " becomes "Crate XL", which still sorts
        // between Box and kg, so index 1 stays right below.
        sheet->nameField()->setText(QStringLiteral(" Crate XL "));
        // An emptied field is treated as "not given", and an update without a short name keeps the
        // stored one.
        sheet->shortNameField()->setText(QString());
        test::finish(sheet->save());
        QVERIFY(VModalLayer::of(sheet)->isFinished());
        QTRY_COMPARE(titles(screen->unitList()).at(1), QStringLiteral("Crate XL"));
        QCOMPARE(tile(screen->unitList(), 1)->subtitleText()->text(), QStringLiteral("cr"));
        // The server is told the short name kept, never a null that would clear it there.
        QCOMPARE(QString::fromStdString(f.queue().back().payload["short_name"].get<std::string>()), QStringLiteral("cr"));
    }

    void deletesAskFirst()
    {
        CatalogueScreenFixture f;
        auto *screen = openWithUnits(f);
        // Index 0 is Box.
        tile(screen->unitList(), 0)->findChild<VIconButton *>(QStringLiteral("unitDelete"))->click();
        VConfirmDialog *dialog = f.waitFor<VConfirmDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Are you sure you want to delete this unit?"));
        QVERIFY(f.answer(true));
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Unit deleted"));
        // The list shrinks by itself once the unit is inactive, and the later indexes move up by
        // one.
        QTRY_COMPARE(titles(screen->unitList()), (QStringList{"Crate", "kg"}));
        QCOMPARE(f.queue().back().endpoint, QStringLiteral("/unit/delete"));

        // A conversion the server never had goes at once, with nothing queued for it.
        f.change(QStringLiteral("unit_conversions"), QStringLiteral("INSERT INTO unit_conversions (from_unit_id, to_unit_id, "
                                                                    "conversion_factor) VALUES ('u-kg', 'u-crate', 20)"));
        screen->tabBar()->setCurrentIndex(1);
        QTRY_COMPARE(int(screen->shownConversions().size()), 1);
        // The unit's delete is already queued, so the final check compares with this count and not
        // with zero.
        const size_t queued = f.queue().size();
        tile(screen->conversionList(), 0)->findChild<VIconButton *>(QStringLiteral("conversionDelete"))->click();
        // Answering no must leave the row in place, so the same button can ask again below.
        QVERIFY(f.answer(false));
        QCOMPARE(int(screen->shownConversions().size()), 1);
        tile(screen->conversionList(), 0)->findChild<VIconButton *>(QStringLiteral("conversionDelete"))->click();
        QVERIFY(f.answer(true));
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Unit conversion deleted"));
        QTRY_COMPARE(screen->conversionStates()->face(), VListStates::Face::empty);
        QCOMPARE(f.queue().size(), queued);
    }
};

// These tests create widgets and therefore need the main with a full GUI application, unlike the
// data tests.
VELMORA_TEST_MAIN(UnitListScreenTest)
#include "tst_unit_list_screen.moc"
