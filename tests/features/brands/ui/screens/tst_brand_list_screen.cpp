// The brand list in the signed-in shell: the rows in both languages, the add and edit sheet with
// its checks and what it stores and queues, a failed write that keeps the sheet open, and the
// delete that asks first.
#include "features/brands/ui/screens/brand_list_screen.h"
#include "features/brands/ui/widgets/brand_form_sheet.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_list_tile.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QPointer>
#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// Callers run this with the screen already open and then wait for the list to follow. Three rows
// go in but two show, since b-old is inactive: Acme at index 0 and Nadia at index 1, the indexes
// the tests use.
void addBrands(CatalogueScreenFixture &f)
{
    f.change(QStringLiteral("brands"), QStringLiteral("INSERT INTO brands (id, name, name_ar, active) VALUES "
                          "('b-acme', 'Acme', NULL, 1), ('b-nadia', 'Nadia', 'نادية', 1), ('b-old', 'Old Mill', NULL, 0)"));
}

// Gives null when the widget at that index is not a VListTile. Callers use the result unchecked,
// so they first wait until shownBrands() has the expected size.
VListTile *row(BrandListScreen *screen, int index)
{
    return qobject_cast<VListTile *>(screen->list()->itemWidget(index));
}

// Opens the sheet with the add button, or with a row's edit button.
BrandFormSheet *openSheet(CatalogueScreenFixture &f, BrandListScreen *screen, int editRow = -1)
{
    // Any negative index means "add", which leaves 0 free for editing the first row.
    if (editRow < 0)
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    else
        row(screen, editRow)->findChild<VIconButton *>(QStringLiteral("brandEdit"))->click();
    return f.waitFor<BrandFormSheet>();
}

// Calls save() directly instead of clicking the button, because the returned task lets
// test::finish wait for the write to end.
QCoro::Task<void> saved(BrandFormSheet *sheet)
{
    return sheet->save();
}

} // namespace

// Each test opens the screen on a fixture of its own, which starts without brands; those that need
// rows call addBrands.
class BrandListScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("subtitles");
        QTest::newRow("English") << "en" << QStringList{"Acme", "Nadia"} << QStringList{"", "نادية"};
        // A brand without an Arabic name shows its name, and no second line.
        QTest::newRow("Arabic") << "ar" << QStringList{"Acme", "نادية"} << QStringList{"", ""};
    }
    void rowsInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, subtitles);
        CatalogueScreenFixture f(language);
        auto *screen = f.open<BrandListScreen>(QStringLiteral("/brands"));
        QVERIFY(screen);
        // The empty state has to be checked before addBrands, as the fixture starts with no
        // brands.
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::empty);
        QCOMPARE(screen->states()->emptyState()->titleText()->text(),
                 language == u"en" ? QStringLiteral("No brands found") : QStringLiteral("لا توجد علامات تجارية"));
        f.screenshot(QStringLiteral("brands-empty-") + language);

        addBrands(f);
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::content);
        // The content face and the row count are both waited for, because the loop below uses rows
        // 0 and 1 without a null check.
        QTRY_COMPARE(int(screen->shownBrands().size()), 2);
        QStringList shownTitles, shownSubtitles;
        for (int i = 0; i < 2; ++i) {
            shownTitles << row(screen, i)->titleText()->text();
            // A tile may have no subtitle label at all. That case is recorded as an empty string,
            // the same value the data rows use for "no second line".
            shownSubtitles << (row(screen, i)->subtitleText() ? row(screen, i)->subtitleText()->text() : QString());
        }
        QCOMPARE(shownTitles, titles);
        QCOMPARE(shownSubtitles, subtitles);
        f.screenshot(QStringLiteral("brands-") + language);

        // Index 1 is Nadia in both languages: the order follows the name column, not the title
        // shown.
        BrandFormSheet *sheet = openSheet(f, screen, 1);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), language == u"en" ? QStringLiteral("Edit Brand") : QStringLiteral("تعديل علامة تجارية"));
        QCOMPARE(sheet->arabicNameField()->text(), QStringLiteral("نادية"));
        f.waitUntilShown(sheet);
        f.screenshot(QStringLiteral("brands-sheet-") + language);
    }

    void addTrimsTheNameAndDropsABlankArabicName()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<BrandListScreen>(QStringLiteral("/brands"));
        BrandFormSheet *sheet = openSheet(f, screen);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Add Brand"));
        sheet->nameField()->setText(QStringLiteral("  Nadia  "));
        sheet->arabicNameField()->setText(QStringLiteral("   "));
        // The sheet may be deleted once it closes, which sets the QPointer to null. The wait below
        // accepts either outcome, and tests the pointer first so that VModalLayer::of is not given
        // a sheet that is gone.
        QPointer<BrandFormSheet> alive(sheet);
        test::finish(saved(sheet));
        QTRY_VERIFY(!alive || VModalLayer::of(alive)->isFinished());

        // No WHERE is needed, as the table holds just the brand added here. The typed "  Nadia  "
        // is stored without its outer spaces.
        QCOMPARE(f.value(QStringLiteral("SELECT name FROM brands")), QStringLiteral("Nadia"));
        // Three spaces are trimmed to nothing, and that is stored as NULL rather than as an empty
        // string.
        QCOMPARE(f.value(QStringLiteral("SELECT name_ar FROM brands")), QStringLiteral("<null>"));
        const auto queued = f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued.back().endpoint, QStringLiteral("/brand/store"));
        QCOMPARE(QString::fromStdString(queued.back().payload["name"].get<std::string>()), QStringLiteral("Nadia"));
        // Both halves count: contains tells an explicit null from a key that was left out, and it
        // has to run before the key is read.
        QVERIFY(queued.back().payload.contains("name_ar") && queued.back().payload["name_ar"].is_null());
        // Nothing reloads the screen here; the list picks up the new row by itself.
        QTRY_COMPARE(int(screen->shownBrands().size()), 1);
    }

    void blankNameIsRefused()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<BrandListScreen>(QStringLiteral("/brands"));
        BrandFormSheet *sheet = openSheet(f, screen);
        sheet->nameField()->setText(QStringLiteral("   "));
        // Goes through the real button, so the check is tested on the path a user takes.
        sheet->saveButton()->click();
        // A refused save leaves no change to wait for, so the test lets pending work run before
        // checking that nothing happened.
        test::settle(2);
        // errorText() is an optional, and QCOMPARE wants the same type on both sides, so the
        // expected text is wrapped too.
        QCOMPARE(sheet->nameField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
        QVERIFY(!VModalLayer::of(sheet)->isFinished());
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM brands")), QStringLiteral("0"));
        QVERIFY(f.queue().empty());
    }

    // Clearing the Arabic name keeps the stored one, and the server is told the one kept: a null
    // would clear it there and, after the next pull, on every device.
    void editWithTheArabicNameCleared()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<BrandListScreen>(QStringLiteral("/brands"));
        addBrands(f);
        QTRY_COMPARE(int(screen->shownBrands().size()), 2);
        BrandFormSheet *sheet = openSheet(f, screen, 1);
        sheet->nameField()->setText(QStringLiteral("Nadia Foods"));
        sheet->arabicNameField()->setText(QString());
        test::finish(saved(sheet));
        // In SQL, joining with NULL gives NULL, so a cleared name_ar would spoil the whole value
        // and not just its second half.
        QCOMPARE(f.value(QStringLiteral("SELECT name || '|' || name_ar FROM brands WHERE id = 'b-nadia'")),
                 QStringLiteral("Nadia Foods|نادية"));
        const auto queued = f.queue();
        QCOMPARE(queued.back().endpoint, QStringLiteral("/brand/update"));
        QCOMPARE(QString::fromStdString(queued.back().payload["id"].get<std::string>()), QStringLiteral("b-nadia"));
        // get<std::string>() throws on a JSON null, so this line also fails if the cleared field
        // were sent as null.
        QCOMPARE(QString::fromStdString(queued.back().payload["name_ar"].get<std::string>()), QStringLiteral("نادية"));
    }

    void failedSaveKeepsTheSheetOpen()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<BrandListScreen>(QStringLiteral("/brands"));
        // The trigger aborts every insert into brands with a known message, which makes the write
        // fail inside the database. Reads still work, so the sheet opens as usual.
        f.exec(QStringLiteral("CREATE TRIGGER refuse_brand BEFORE INSERT ON brands BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
        BrandFormSheet *sheet = openSheet(f, screen);
        sheet->nameField()->setText(QStringLiteral("Acme"));
        test::finish(saved(sheet));
        test::settle(2);
        QVERIFY(!VModalLayer::of(sheet)->isFinished());
        // The typed text has to survive the failure, so that the user can try again without
        // entering it anew.
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Acme"));
        QVERIFY(f.lastToast().startsWith(QStringLiteral("Error: ")));
        // The database's own message must reach the toast, not only the general "Error: " prefix.
        QVERIFY(f.lastToast().contains(QStringLiteral("disk is full")));
        // A button left in its loading state would suggest that the save was still running.
        QVERIFY(!sheet->saveButton()->isLoading());
        // The queue entry must not outlive the failed insert, or the server would be told of a
        // brand that this device does not hold.
        QVERIFY(f.queue().empty());
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, confirm);
        CatalogueScreenFixture f;
        auto *screen = f.open<BrandListScreen>(QStringLiteral("/brands"));
        addBrands(f);
        QTRY_COMPARE(int(screen->shownBrands().size()), 2);
        // Row 0 is Acme, so the database check below looks at b-acme. The button is found by its
        // object name, which has to stay the same in the tile.
        row(screen, 0)->findChild<VIconButton *>(QStringLiteral("brandDelete"))->click();
        VConfirmDialog *dialog = f.waitFor<VConfirmDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->headingText()->text(), QStringLiteral("Delete"));
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Are you sure you want to delete this brand?"));
        QVERIFY(f.answer(confirm));
        if (confirm) {
            // The toast and the shorter list are waited for first; the plain comparisons after
            // them rely on the removal having finished by then.
            QTRY_COMPARE(f.lastToast(), QStringLiteral("Brand deleted"));
            QTRY_COMPARE(int(screen->shownBrands().size()), 1);
            // The row is still there with active 0; deleting only hides it from the list.
            QCOMPARE(f.value(QStringLiteral("SELECT active FROM brands WHERE id = 'b-acme'")), QStringLiteral("0"));
            QCOMPARE(f.queue().back().endpoint, QStringLiteral("/brand/delete"));
        } else {
            // Cancelling should change nothing, so pending work is given time to run before the
            // list and the queue are found untouched.
            test::settle(2);
            QCOMPARE(int(screen->shownBrands().size()), 2);
            QVERIFY(f.queue().empty());
        }
    }
};

// As the Q_OBJECT class lives in this .cpp, its moc output is included after it.
VELMORA_TEST_MAIN(BrandListScreenTest)
#include "tst_brand_list_screen.moc"
