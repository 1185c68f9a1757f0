/*
 * Tests the strip of preset chips, the save form and the manage sheet for saved filters. Tests
 * that need stored presets use a fixture with a copy of the migrated database, write through the
 * controller or plain SQL, and let the widgets catch up by themselves, which is why many checks
 * wait with QTRY. Sheets and dialogs answer through coroutine tasks: a test starts the task, finds
 * the widget in the window, acts on it and only then waits for the result. Tests of the form alone
 * build it directly and listen to its signal.
 */
#include "core/db/database_test_support.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/manage_saved_filters_sheet.h"
#include "shared/filters/ui/save_filter_sheet.h"
#include "shared/filters/ui/saved_filters_strip.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velmora;

namespace {

// The members are initialised in the order they are declared, and that order matters: the database
// copy is made before the scope whose providers open the database.
struct Fixture {
    test::TestEnvironment env;
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope;
    QWidget window;
    std::shared_ptr<SavedFiltersController> controller;

    Fixture()
    {
        // QVERIFY would only return from the constructor here and let the test go on without a
        // database, so the whole run is stopped.
        if (!migrated)
            qFatal("the migrated database could not be copied");
        window.resize(480, 800);
        // Strips and sheets are children of this window, and their isVisible() can be true only
        // while it is shown.
        window.show();
        controller = scope.read(savedFiltersControllerProvider);
    }
    // This body runs before the members are destroyed, so the providers are disposed while the
    // window and the widgets on it still exist.
    ~Fixture() { scope.disposeAll(); }

    // Waits until the preset is stored and returns its id. The JSON is passed on as text, and its
    // exact characters matter for the active chips.
    QString add(const QString &name, const QString &json, std::optional<SavedFilterIcon> icon = std::nullopt,
                std::optional<QColor> color = std::nullopt)
    {
        return test::result(controller->create(QStringLiteral("orders"), name, json, icon, color));
    }
    // Reads from the repository and not from a widget, so a test can tell what is stored apart
    // from what is already shown.
    std::vector<SavedFilter> presets()
    {
        return test::result(controller->repository()->getAll(QStringLiteral("orders"), controller->userServerId()));
    }
};

template <typename T> T *findIn(QWidget &root, const QString &name)
{
    return root.findChild<T *>(name);
}

} // namespace

class SavedFiltersUiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stripShowsWhatThereIs_data()
    {
        QTest::addColumn<int>("presets");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("saveChip");
        QTest::addColumn<bool>("manageChip");
        // The save chip follows canSave and the manage chip needs at least one preset. With
        // neither, nothing is left to show and the whole strip is hidden.
        QTest::newRow("nothing saved, empty filter") << 0 << false << false << false << false;
        QTest::newRow("nothing saved, active filter") << 0 << true << true << true << false;
        QTest::newRow("presets, empty filter") << 2 << false << true << false << true;
        QTest::newRow("presets, active filter") << 2 << true << true << true << true;
    }

    void stripShowsWhatThereIs()
    {
        QFETCH(int, presets);
        QFETCH(bool, canSave);
        QFETCH(bool, visible);
        QFETCH(bool, saveChip);
        QFETCH(bool, manageChip);
        Fixture fx;
        for (int i = 0; i < presets; ++i)
            fx.add(QStringLiteral("P%1").arg(i), QStringLiteral("{}"));
        // The window is the parent and deletes the strip, so no test deletes it.
        auto *strip = new SavedFiltersStrip(QStringLiteral("orders"), QStringLiteral(R"({"x":1})"), canSave, {}, {}, {},
                                            &fx.window);
        // The presets are loaded after the strip is built, so the count is waited for. The chip
        // checks further down do not wait and rely on this step.
        QTRY_COMPARE(int(strip->presets().size()), presets);
        QTRY_COMPARE(strip->isVisible(), visible);
        QCOMPARE(strip->saveChip() != nullptr, saveChip);
        QCOMPARE(strip->manageChip() != nullptr, manageChip);
        QCOMPARE(strip->presetChips().size(), presets);
    }

    void chipsAreActiveWhenTheirTextEqualsTheCurrentOne()
    {
        Fixture fx;
        const QString json = QStringLiteral(R"({"status":"paid","sort":"none"})");
        fx.add(QStringLiteral("A"), json);
        fx.add(QStringLiteral("B"), json);
        // The same keys and values in another order. The strip compares the text and not the
        // parsed JSON, so this preset does not count as active and 2 of the 3 chips do.
        fx.add(QStringLiteral("Reordered"), QStringLiteral(R"({"sort":"none","status":"paid"})"));
        std::vector<QString> applied;
        int saves = 0, manages = 0;
        auto *strip = new SavedFiltersStrip(QStringLiteral("orders"), json, true,
                                            [&](SavedFilter f) { applied.push_back(f.name); }, [&] { ++saves; },
                                            [&] { ++manages; }, &fx.window);
        QTRY_COMPARE(strip->presetChips().size(), 3);
        int active = 0;
        for (auto *chip : strip->presetChips())
            active += chip->isActive() ? 1 : 0;
        QCOMPARE(active, 2);
        strip->setCurrentJson(QStringLiteral("{}"));
        for (auto *chip : strip->presetChips())
            QVERIFY(!chip->isActive());
        // Which of the three presets comes first does not matter, because only the number of
        // applied filters is checked.
        strip->presetChips().first()->click();
        strip->saveChip()->click();
        strip->manageChip()->click();
        QCOMPARE(applied.size(), size_t(1));
        QCOMPARE(saves, 1);
        QCOMPARE(manages, 1);
        QCOMPARE(strip->saveChip()->text(), QStringLiteral("Save this filter"));
        strip->setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(strip->saveChip()->text(), QStringLiteral("احفظ هذا الفلتر"));
        QCOMPARE(strip->manageChip()->text(), QStringLiteral("إدارة"));
    }

    void pinnedPresetMovesUpAtOnce()
    {
        Fixture fx;
        fx.add(QStringLiteral("first"), QStringLiteral("{}"));
        fx.add(QStringLiteral("second"), QStringLiteral("{}"));
        auto *strip = new SavedFiltersStrip(QStringLiteral("orders"), QString(), false, {}, {}, {}, &fx.window);
        QTRY_COMPARE(strip->presetChips().size(), 2);
        // The one shown last is pinned. Unpinned, the newer comes first when the two were made in
        // different seconds, and either may when in the same one: the strip must show the pin
        // itself, not an order it already had.
        const SavedFilter last = strip->presetChips().last()->preset();
        test::finish(fx.controller->togglePin(last.id, true));
        // Looks up the first chip again on each try, because the strip may replace its chips when
        // the list changes and a stored pointer could then dangle.
        const auto firstChip = [strip] { return strip->presetChips().first()->preset(); };
        // Both parts are needed: the id shows that the preset moved to the front, and the flag
        // shows that the chip holds the new data and not the old copy.
        QTRY_VERIFY(firstChip().id == last.id && firstChip().isPinned);
    }

    void blankNameCannotBeSaved()
    {
        test::TestEnvironment env;
        // No preset and no suggested name, so the form starts empty. The last argument picks the
        // language: false gives English and true Arabic.
        SaveFilterSheet sheet(std::nullopt, std::nullopt, false);
        std::vector<SaveFilterResult> results;
        connect(&sheet, &SaveFilterSheet::submitted, &sheet, [&](const SaveFilterResult &r) { results.push_back(r); });
        QCOMPARE(sheet.heading()->text(), QStringLiteral("Save filter"));
        QCOMPARE(sheet.saveButton()->text(), QStringLiteral("Save"));
        QVERIFY(!sheet.saveButton()->isEnabled());
        sheet.nameField()->setText(QStringLiteral("   "));
        QVERIFY(!sheet.saveButton()->isEnabled());
        // Calling submit() directly bypasses the disabled button, so the form itself must refuse a
        // blank name. The Return key used below does not go through the button either.
        sheet.submit();
        QVERIFY(results.empty());
        sheet.nameField()->setText(QStringLiteral("  Paid this month "));
        QVERIFY(sheet.saveButton()->isEnabled());
        // Swatch 0 stands for no choice, so swatch n is choice n - 1: icon 4 is choices.at(3) and
        // colour 2 is choices.at(1).
        sheet.chooseIcon(4);
        sheet.chooseColor(2);
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        QCOMPARE(results.size(), size_t(1));
        // The spaces around the name are removed when the form is submitted, while those between
        // the words stay.
        QCOMPARE(results[0].name, QStringLiteral("Paid this month"));
        QCOMPARE(results[0].icon->codePoint, savedFilterIconChoices().at(3).codePoint);
        QCOMPARE(results[0].color->rgba(), savedFilterColorChoices().at(1));
    }

    void editingStartsFromThePresetsChoices_data()
    {
        QTest::addColumn<qint64>("iconCodePoint");
        QTest::addColumn<qint64>("colorValue");
        QTest::addColumn<int>("iconSwatch");
        QTest::addColumn<int>("colorSwatch");
        // With swatch 0 taken by no choice, these values are the third icon and the sixth colour
        // of the choice lists.
        QTest::newRow("known") << qint64(0xF51A) << qint64(0xFFEC4899) << 3 << 6;
        // A value that is not among the choices has no swatch of its own, so swatch 0 is marked in
        // both rows.
        QTest::newRow("outside the choices") << qint64(0xE000) << qint64(0xFF123456) << 0 << 0;
    }

    void editingStartsFromThePresetsChoices()
    {
        QFETCH(qint64, iconCodePoint);
        QFETCH(qint64, colorValue);
        QFETCH(int, iconSwatch);
        QFETCH(int, colorSwatch);
        test::TestEnvironment env;
        SavedFilter preset;
        preset.id = QStringLiteral("x");
        preset.name = QStringLiteral("Old name");
        preset.iconCodePoint = iconCodePoint;
        preset.colorValue = colorValue;
        // The preset's own name wins over the suggested one, which is why "ignored" does not
        // appear in the field.
        SaveFilterSheet sheet(preset, QStringLiteral("ignored"), true);
        QCOMPARE(sheet.heading()->text(), QStringLiteral("تعديل الفلتر"));
        QCOMPARE(sheet.saveButton()->text(), QStringLiteral("تحديث"));
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("Old name"));
        QVERIFY(sheet.iconSwatches().at(iconSwatch)->property("chosen").toBool());
        QVERIFY(sheet.colorSwatches().at(colorSwatch)->property("chosen").toBool());
        // The leading swatch for no choice is counted too: 1 + 12 icons here and 1 + 8 colours
        // below.
        QCOMPARE(sheet.iconSwatches().size(), 13);
        QCOMPARE(sheet.colorSwatches().size(), 9);
    }

    void saveSheetAnswersThroughItsHost()
    {
        Fixture fx;
        // The coroutine runs up to its first wait as soon as it is called, so the sheet already
        // exists when the next line looks for it.
        auto task = showSaveFilterSheet(&fx.window, std::nullopt, QStringLiteral("Suggested"));
        auto *sheet = fx.window.findChild<SaveFilterSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Suggested"));
        // The click has to come before waitFor, which blocks in an event loop until the sheet has
        // answered; in the other order it would not return.
        sheet->saveButton()->click();
        const auto result = QCoro::waitFor(std::move(task));
        QVERIFY(result);
        QCOMPARE(result->name, QStringLiteral("Suggested"));
        // Swatches that were not touched give empty values and not some default icon or colour.
        QVERIFY(!result->icon && !result->color);

        auto cancelled = showSaveFilterSheet(&fx.window);
        QTRY_VERIFY(fx.window.findChild<SaveFilterSheet *>());
        // The first sheet may still be waiting for deletion, so the last one found is the one just
        // opened. Escape goes to its modal host and not to the form.
        auto *host = VModalLayer::of(fx.window.findChildren<SaveFilterSheet *>().last());
        QTest::keyClick(host, Qt::Key_Escape);
        // Cancelling ends the task with an empty result, which is how the caller tells it from a
        // saved form.
        QVERIFY(!QCoro::waitFor(std::move(cancelled)));
    }

    void manageSheetListsAndEmpties()
    {
        Fixture fx;
        const QString id = fx.add(QStringLiteral("Paid"), QStringLiteral("{}"));
        auto *sheet = new ManageSavedFiltersSheet(QStringLiteral("orders"), false, &fx.window);
        QTRY_COMPARE(sheet->stateName(), QStringLiteral("list"));
        QCOMPARE(sheet->rows().size(), 1);
        auto *row = sheet->rows().first();
        QCOMPARE(row->menuValues(), (QStringList{"edit", "pin", "delete"}));
        QCOMPARE(row->subtitle(), QStringLiteral("Not used yet"));

        // Delete asks first; cancelling keeps the preset.
        auto no = row->handle(QStringLiteral("delete"));
        auto *ask = fx.window.findChild<VConfirmDialog *>(QStringLiteral("confirmDeleteSavedFilter"));
        QVERIFY(ask);
        QCOMPARE(ask->bodyText()->text(), QStringLiteral("\"Paid\" will be permanently deleted."));
        ask->cancelButton()->click();
        QCoro::waitFor(std::move(no));
        // Checked in the database, since a row still on screen would not prove that the preset was
        // kept.
        QCOMPARE(fx.presets().size(), size_t(1));

        auto yes = sheet->rows().first()->handle(QStringLiteral("delete"));
        QTRY_VERIFY(fx.window.findChildren<VConfirmDialog *>(QStringLiteral("confirmDeleteSavedFilter")).size() >= 1);
        // The cancelled dialog has the same object name and may not be deleted yet, so the last
        // match is taken.
        auto asks = fx.window.findChildren<VConfirmDialog *>(QStringLiteral("confirmDeleteSavedFilter"));
        asks.last()->confirmButton()->click();
        QCoro::waitFor(std::move(yes));
        QVERIFY(fx.presets().empty());
        // The stored preset is already gone at this point, but the sheet learns of it separately
        // and may need a moment to change state.
        QTRY_COMPARE(sheet->stateName(), QStringLiteral("empty"));
        QVERIFY(sheet->messageLabel()->text().contains(QStringLiteral("No saved filters yet")));
        QVERIFY(sheet->messageLabel()->text().contains(QStringLiteral("Apply some filters and tap \"save\" to store a preset")));
        Q_UNUSED(id);
    }

    // Choosing no icon or the default colour while editing keeps what the preset had.
    void editKeepsAppearanceAndRenewsTheUpdateTime()
    {
        Fixture fx;
        // Icon choice 5 and colour choice 4 are stored, which the form shows as swatches 6 and 5.
        const QString id = fx.add(QStringLiteral("Old"), QStringLiteral("{}"), savedFilterIconChoices().at(5),
                                  QColor::fromRgba(savedFilterColorChoices().at(4)));
        auto db = fx.scope.read(appDatabaseProvider);
        // Sets the time far back. Without this, creating and editing within the same second could
        // give equal times, and the last check would prove nothing.
        test::finish(db->customStatement(QStringLiteral("UPDATE saved_filters SET updated_at = 100 WHERE id = ?"), {id}));
        auto *sheet = new ManageSavedFiltersSheet(QStringLiteral("orders"), false, &fx.window);
        QTRY_COMPARE(sheet->rows().size(), 1);
        auto edit = sheet->rows().first()->handle(QStringLiteral("edit"));
        auto *form = fx.window.findChild<SaveFilterSheet *>();
        QVERIFY(form);
        // Makes sure that the form started from the stored icon, so that choosing swatch 0 next is
        // a real change.
        QVERIFY(form->iconSwatches().at(6)->property("chosen").toBool());
        form->chooseIcon(0);
        form->chooseColor(0);
        form->nameField()->setText(QStringLiteral(" New "));
        form->submit();
        QCoro::waitFor(std::move(edit));
        // Read after the edit task has ended, so the update is already stored. There is one
        // preset, so front() is the edited one.
        const auto after = fx.presets();
        QCOMPARE(after.front().name, QStringLiteral("New"));
        QCOMPARE(after.front().iconCodePoint, std::optional<qint64>(savedFilterIconChoices().at(5).codePoint));
        QCOMPARE(after.front().colorValue, std::optional<qint64>(savedFilterColorChoices().at(4)));
        const auto row = test::result(db->customSelect(QStringLiteral("SELECT updated_at FROM saved_filters WHERE id = ?"), {id}).getSingle());
        // A time above 100 can only come from the edit, because the row was set to exactly 100
        // before it.
        QVERIFY(row.read<qint64>(u"updated_at") > 100);
    }
};

VELMORA_TEST_MAIN(SavedFiltersUiTest)
#include "tst_saved_filters_ui.moc"
