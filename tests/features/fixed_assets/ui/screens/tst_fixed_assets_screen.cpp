// The fixed-asset screen in the signed-in shell: the summary, the cards, the detail sheet with what
// each state allows, and the add and edit sheet with its checks and the figures it writes back.
#include "core/db/database_test_support.h"
#include "core/router/ui/router_view.h"
#include "features/fixed_assets/providers/fixed_asset_providers.h"
#include "features/fixed_assets/ui/screens/fixed_assets_screen.h"
#include "features/fixed_assets/ui/widgets/fixed_asset_form_sheet.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QPointer>
#include <QTest>

using namespace velmora;
// Qualified rather than brought in: these tests are compiled in batches with other files.
using test::SessionFixture;

namespace {

// Runs the fixed-asset screen inside a signed-in session and compares what it shows with what
// lands in the table. A test builds an AssetSession, puts assets in through the repository, opens
// the route, then reads cards, summary and sheets from the live widgets. Figures written by a
// sheet are read back with plain SQL, so the screen's own models cannot hide a wrong write. A
// sheet's save() answers before its write is done, so drain() has to come between a successful
// save and a look at the table.
struct AssetSession {
    SessionFixture session;

    // The session is given the asset permission and, by default, English, because most comparisons
    // below are against English text.
    explicit AssetSession(const QString &language = QStringLiteral("en"))
        : session({.permissions = {ModulePermission::asset}, .language = language, .width = 1000, .height = 800})
    {
    }
    // Resolved from the session's own scope, the one the search provider and the database are read
    // from too, so that seeding and screen work on the same data.
    std::shared_ptr<FixedAssetRepository> repo() { return session.scope().read(fixedAssetRepositoryProvider); }
    // The purchase date is counted back from now, so an asset has the same age on whatever day the
    // test runs. With a life of 60 months, 1850 days is past the end (five years are at most 1827
    // days) and 300 days is well inside it.
    QString add(const QString &name, double price, int daysAgo, double salvage = 0, int months = 60,
                std::optional<QString> location = std::nullopt)
    {
        return test::result(repo()->create({.location = std::move(location), .name = name,
                                      .purchaseDate = QDateTime::currentDateTime().addDays(-daysAgo), .purchasePrice = price,
                                      .salvageValue = salvage, .usefulLifeMonths = months}));
    }
    // Gives null when the route ends on some other screen, since qobject_cast fails then; callers
    // check the pointer before using it.
    FixedAssetsScreen *open()
    {
        session.go(QStringLiteral("/fixed-assets"));
        test::settle(3);
        return qobject_cast<FixedAssetsScreen *>(session.view()->currentScreen());
    }
    // Searches the whole window and gives null while no form sheet exists, which is what the waits
    // below poll for.
    FixedAssetFormSheet *formSheet() const { return session.window()->findChild<FixedAssetFormSheet *>(); }
    // Reads one column of one asset as text. A column name cannot be a bound parameter, so it is
    // joined into the SQL and must be a literal from the test; the id is bound.
    QString stored(const QString &column, const QString &id)
    {
        const auto rows = test::result(session.scope()
                                     .read(appDatabaseProvider)
                                     ->customSelect(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM fixed_assets WHERE id = ?"),
                                                    {SqlValue(id)})
                                     .get());
        // A missing row and a NULL column get different markers, so a deleted asset cannot be
        // mistaken for an empty field.
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        // NULL is tested first and text is the last resort. Twelve significant digits keep 1500.75
        // as "1500.75", and a real 0 reads "0", just like an integer 0.
        return v.isNull() ? QStringLiteral("<null>") : v.isInteger() ? QString::number(v.integer())
                                                  : v.isReal()      ? QString::number(v.real(), 'g', 12)
                                                                    : v.text();
    }
    // Lets the write the sheet started after closing reach the table.
    void drain() { test::settle(10); }
};

// Looks up by id, because positions shift as filter and search change. Null means the asset is not
// among the cards shown.
FixedAssetCard *cardOf(FixedAssetsScreen *screen, const QString &id)
{
    for (FixedAssetCard *card : screen->cards())
        if (card->asset().id == id)
            return card;
    return nullptr;
}


// Until a sheet or dialog has finished rising, so its picture shows it whole.
void waitRisen(QWidget *content)
{
    // Content without a modal layer skips the wait and just settles. The wait's result is not
    // checked, so running into the timeout does not fail the test here.
    VModalLayer *layer = content ? VModalLayer::of(content) : nullptr;
    if (layer)
        QTest::qWaitFor([&] { return layer->progress() == 1.0; });
    test::settle(2);
}

} // namespace

// Slots and their data rows build their own AssetSession, and checks such as "one card" count on
// starting without assets.
class FixedAssetsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registerShowsSummaryAndCards_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void registerShowsSummaryAndCards()
    {
        QFETCH(QString, language);
        const bool arabic = language == QLatin1String("ar");
        AssetSession s(language);
        auto *screen = s.open();
        QVERIFY(screen);
        // Visibility is asked relative to the screen, so the answer does not depend on the window
        // around it. This has to be seen before the assets below are added.
        QTRY_VERIFY(screen->emptyState()->isVisibleTo(screen));
        QVERIFY(!screen->showsSummary());
        QCOMPARE(screen->emptyState()->titleText()->text(), arabic ? QStringLiteral("لا توجد أصول ثابتة") : QStringLiteral("No fixed assets found"));
        s.session.screenshot(QStringLiteral("fixed-assets-empty-") + language);

        // Added while the screen is already open: the cards and the summary must follow the table
        // without the route being opened again.
        s.add(QStringLiteral("Delivery van"), 12000, 300, 0, 60, QStringLiteral("Garage"));
        s.add(QStringLiteral("Old oven"), 5000, 1850);
        QTRY_COMPARE(screen->cards().size(), 2);
        QTRY_VERIFY(screen->showsSummary());
        QCOMPARE(screen->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        if (!arabic) {
            // The oven is written off in full, 5,000. The van loses 12,000 / 60 = 200 a month, and
            // ten months make 2,000. Together that is 7,000, which leaves 17,000 - 7,000 = 10,000
            // as book value. The oven is in the total of 2 but not among the active.
            QTRY_COMPARE(screen->summaryTexts(), (QStringList{"Total Assets: 2", "Book Value: 10,000", "Total Depreciation: 7,000",
                                                          "Active: 1"}));
            QCOMPARE(screen->cards()[0]->nameText(), QStringLiteral("Delivery van"));
            QCOMPARE(screen->cards()[1]->statusText(), QStringLiteral("Fully Depreciated"));
        }
        s.session.screenshot(QStringLiteral("fixed-assets-") + language);

        FixedAssetDetailSheet *detail = screen->showDetailSheet(screen->cards()[0]->asset());
        QVERIFY(detail);
        waitRisen(detail);
        s.session.screenshot(QStringLiteral("fixed-assets-detail-") + language);
        // The detail sheet is dismissed first so that the add sheet's picture does not have it
        // underneath.
        if (VModalLayer *layer = VModalLayer::of(detail))
            layer->dismiss();
        test::settle(2);
        screen->showAddEditSheet();
        QVERIFY(QTest::qWaitFor([&] { return s.formSheet() != nullptr; }));
        waitRisen(s.formSheet());
        s.session.screenshot(QStringLiteral("fixed-assets-add-sheet-") + language);
    }

    // The book values are added as the amounts they are and rounded once: 873.7 + 4118.9 + 8.9 is
    // 5001.5, shown whole as 5,002 (added as doubles, 5001.499999999999, it showed 5,001).
    void summaryShowsTheExactTotalRoundedOnce()
    {
        AssetSession s;
        // Bought today, the three assets have lost nothing yet, so their book values equal their
        // prices. A single month of depreciation would move the sum away from the .5 that this
        // test depends on.
        s.add(QStringLiteral("Counter"), 873.7, 0);
        s.add(QStringLiteral("Delivery van"), 4118.9, 0);
        s.add(QStringLiteral("Desk lamp"), 8.9, 0);
        auto *screen = s.open();
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), 3);
        QTRY_COMPARE(screen->summaryTexts(),
                     (QStringList{"Total Assets: 3", "Book Value: 5,002", "Total Depreciation: 0", "Active: 3"}));
    }

    void detailOffersWhatTheStateAllows_data()
    {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("disposed");
        // The edit column also stands for the dispose button: the two are offered together or not
        // at all.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("del");
        QTest::newRow("active") << 300 << false << true << false;
        QTest::newRow("fully depreciated") << 1850 << false << false << false;
        // As old as the active row, so it is the disposal and not the age that takes editing away
        // and brings deletion.
        QTest::newRow("disposed") << 300 << true << false << true;
    }
    void detailOffersWhatTheStateAllows()
    {
        QFETCH(int, daysAgo);
        QFETCH(bool, disposed);
        QFETCH(bool, edit);
        QFETCH(bool, del);
        AssetSession s;
        const QString id = s.add(QStringLiteral("Van"), 12000, daysAgo, 0, 60);
        if (disposed)
            test::finish(s.repo()->disposeAsset(id));
        auto *screen = s.open();
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), 1);
        FixedAssetDetailSheet *detail = screen->showDetailSheet(screen->cards()[0]->asset());
        // A button the state does not allow is expected to be null, not merely disabled.
        QCOMPARE(detail->editButton() != nullptr, edit);
        QCOMPARE(detail->disposeButton() != nullptr, edit);
        QCOMPARE(detail->deleteButton() != nullptr, del);
        const auto rows = detail->rows();
        // Rows are checked by position, so a row inserted ahead of these shifts the indexes. A
        // life of 60 months reads as 60 / 12 = 5 years, and 100 / 5 gives the rate of 20%.
        QCOMPARE(rows[5], (std::pair<QString, QString>{"Depreciation Method", "Straight Line"}));
        QCOMPARE(rows[6], (std::pair<QString, QString>{"Depreciation Rate", "20%"}));
        QCOMPARE(rows[7], (std::pair<QString, QString>{"Useful Life", "5 years"}));
        if (edit) {
            // The detail sheet gives way to the edit sheet of the same asset.
            QPointer<FixedAssetDetailSheet> shown(detail);
            detail->editButton()->click();
            QVERIFY(QTest::qWaitFor([&] { return s.formSheet() != nullptr; }));
            QVERIFY(s.formSheet()->isEditing());
            QCOMPARE(s.formSheet()->nameField()->text(), QStringLiteral("Van"));
            // The detail sheet may already have been deleted, in which case the QPointer is null
            // and there is no layer to ask. Both a deleted sheet and a finished layer count as
            // having given way.
            VModalLayer *layer = shown ? VModalLayer::of(shown) : nullptr;
            QVERIFY(!layer || layer->isFinished());
        }
        if (del) {
            detail->deleteButton()->click();
            VConfirmDialog *dialog = nullptr;
            // The condition stores the dialog as it finds it, so the pointer is ready for use once
            // the wait succeeds.
            QVERIFY(QTest::qWaitFor([&] { return (dialog = s.session.window()->findChild<VConfirmDialog *>()) != nullptr; }));
            QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Permanently delete this asset?"));
            dialog->confirmButton()->click();
            QTRY_VERIFY(screen->cards().isEmpty());
            QCOMPARE(s.stored(QStringLiteral("name"), id), QStringLiteral("<none>"));
        }
    }

    void unchangedEditKeepsTheExactFigures()
    {
        AssetSession s;
        // 18 months and 1500.75 are chosen because neither survives rounding: 18 / 12 shows as 1.5
        // years, which is not a whole number.
        const QString id = s.add(QStringLiteral("Printer"), 4000, 30, 1500.75, 18);
        auto *screen = s.open();
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), 1);
        FixedAssetFormSheet *sheet = screen->showAddEditSheet(screen->cards()[0]->asset());
        test::settle(2);
        // Price and purchase date are locked while editing.
        QVERIFY(!sheet->priceField()->isEnabled());
        QVERIFY(!sheet->purchaseDateField()->isPickable());
        QCOMPARE(sheet->priceField()->text(), QStringLiteral("4000"));
        QCOMPARE(sheet->usefulLifeField()->text(), QStringLiteral("1.5"));
        QCOMPARE(sheet->salvageField()->text(), QStringLiteral("1500.75"));
        // Location is the one field touched. Its outer spaces are trimmed on saving, while the
        // untouched "1.5" must go back as 18 months instead of being refused or rounded.
        sheet->locationField()->setText(QStringLiteral(" Office "));
        QVERIFY(sheet->save());
        s.drain();
        QTRY_COMPARE(s.stored(QStringLiteral("location"), id), QStringLiteral("Office"));
        QCOMPARE(s.stored(QStringLiteral("useful_life_months"), id), QStringLiteral("18"));
        QCOMPARE(s.stored(QStringLiteral("salvage_value"), id), QStringLiteral("1500.75"));

        // A changed life is taken in whole years.
        QTRY_COMPARE(screen->cards()[0]->asset().location, std::optional<QString>(QStringLiteral("Office")));
        // The wait above makes sure the card holds the saved location, so this second sheet starts
        // from the new asset and not from the old one.
        sheet = screen->showAddEditSheet(screen->cards()[0]->asset());
        test::settle(2);
        sheet->usefulLifeField()->setText(QStringLiteral("3"));
        // A salvage value that is not a number is refused, not saved as 0; an empty one is 0.
        sheet->salvageField()->setText(QStringLiteral("x"));
        // A refused save leaves the sheet open, so the same pointer is used for the corrected
        // attempt.
        QVERIFY(!sheet->save());
        QCOMPARE(sheet->salvageField()->errorText(), std::optional<QString>(QStringLiteral("Invalid value")));
        sheet->salvageField()->setText(QString());
        QVERIFY(sheet->save());
        s.drain();
        // Three whole years are stored as 3 * 12 = 36 months.
        QTRY_COMPARE(s.stored(QStringLiteral("useful_life_months"), id), QStringLiteral("36"));
        QCOMPARE(s.stored(QStringLiteral("salvage_value"), id), QStringLiteral("0"));
    }

    void addSheetChecksBeforeClosing_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("years");
        QTest::addColumn<QString>("salvage");
        // Names the field that must carry the message. Empty means that the sheet should save.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("price 0") << "0" << "5" << "0" << "price" << "Invalid value";
        QTest::newRow("price text") << "abc" << "5" << "0" << "price" << "Invalid value";
        QTest::newRow("price empty") << "" << "5" << "0" << "price" << "This field is required";
        QTest::newRow("life 0") << "1000" << "0" << "0" << "life" << ">= 1";
        // A fraction gets the same message as 0. A typed 2.5 is refused here, although an
        // untouched 1.5 is kept when editing.
        QTest::newRow("life 2.5") << "1000" << "2.5" << "0" << "life" << ">= 1";
        // Half a unit above the price is enough to be refused.
        QTest::newRow("salvage above price") << "1000" << "5" << "1000.5" << "salvage"
                                             << "Salvage value cannot exceed the purchase price";
        QTest::newRow("fine") << "1000" << "2" << "100" << "" << "";
    }
    void addSheetChecksBeforeClosing()
    {
        QFETCH(QString, price);
        QFETCH(QString, years);
        QFETCH(QString, salvage);
        QFETCH(QString, field);
        QFETCH(QString, message);
        AssetSession s;
        auto *screen = s.open();
        QVERIFY(screen);
        FixedAssetFormSheet *sheet = screen->showAddEditSheet();
        test::settle(2);
        // The defaults of a new asset, checked before the row's values overwrite them.
        QCOMPARE(sheet->usefulLifeField()->text(), QStringLiteral("5"));
        QCOMPARE(sheet->salvageField()->text(), QStringLiteral("0"));
        sheet->nameField()->setText(QStringLiteral(" Lathe "));
        sheet->priceField()->setText(price);
        sheet->usefulLifeField()->setText(years);
        sheet->salvageField()->setText(salvage);
        const bool saved = sheet->save();
        QCOMPARE(saved, field.isEmpty());
        if (!saved) {
            // Whatever is neither "price" nor "life" falls through to the salvage field, so a new
            // field name in the table needs its own branch here.
            VTextField *shown = field == QLatin1String("price") ? sheet->priceField()
                                : field == QLatin1String("life") ? sheet->usefulLifeField()
                                                                 : sheet->salvageField();
            QCOMPARE(shown->errorText(), std::optional<QString>(message));
            // Still open, with what was typed.
            QVERIFY(s.formSheet());
            QCOMPARE(sheet->priceField()->text(), price);
            return;
        }
        s.drain();
        QTRY_COMPARE(screen->cards().size(), 1);
        const FixedAssetModel a = screen->cards()[0]->asset();
        QCOMPARE(a.name, QStringLiteral("Lathe"));
        // Two years become 2 * 12 = 24 months. The name has lost its outer spaces, and an Arabic
        // name that was not entered stays unset instead of becoming an empty string.
        QCOMPARE(a.usefulLifeMonths, 24);
        QCOMPARE(a.salvageValue, 100.0);
        QCOMPARE(a.nameAr, std::nullopt);
    }

    void filterAndSearchNarrowTogether()
    {
        AssetSession s;
        const QString van = s.add(QStringLiteral("Van"), 12000, 300);
        const QString oldVan = s.add(QStringLiteral("Old van"), 9000, 300);
        s.add(QStringLiteral("Desk"), 800, 300);
        // Disposed before the screen opens, and still listed: without a filter all three assets
        // have a card.
        test::finish(s.repo()->disposeAsset(oldVan));
        auto *screen = s.open();
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), 3);
        screen->chooseFilter(AssetStatus::disposed);
        // The search text is set on the provider directly, without typing into a field. Lower-case
        // "van" has to match both "Van" and "Old van", so case is ignored.
        s.session.scope().notifier(fixedAssetSearchProvider)->set(QStringLiteral("van"));
        QTRY_COMPARE(screen->cards().size(), 1);
        QCOMPARE(screen->cards()[0]->asset().id, oldVan);
        // With the status filter gone the search still holds: two of the three remain and the desk
        // stays out.
        screen->chooseFilter(std::nullopt);
        QTRY_COMPARE(screen->cards().size(), 2);
        QVERIFY(cardOf(screen, van));
        s.session.scope().notifier(fixedAssetSearchProvider)->set(QStringLiteral("lamp"));
        // The empty state also appears when assets exist but none match the search.
        QTRY_VERIFY(screen->emptyState()->isVisibleTo(screen));
        s.session.scope().notifier(fixedAssetSearchProvider)->set(QString());
    }
};

VELMORA_TEST_MAIN(FixedAssetsScreenTest)
#include "tst_fixed_assets_screen.moc"
