// The tax screen in the signed-in shell: the cards with their rate, badges, switch and "Set
// Default", the default banner, the show-inactive toggle and the search, and the sheet with its
// rate check that waits for the write and stays open when it fails.
#include "features/tax/ui/screens/tax_screen.h"
#include "features/tax/ui/widgets/tax_card.h"
#include "features/tax/ui/widgets/tax_form_sheet.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QCheckBox>
#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// VAT 15 % (default, exclusive), Reduced 7.5 % (inclusive, Arabic name), Old 5 % (inactive).
void addTaxes(CatalogueScreenFixture &f)
{
    // The rows go straight into the table, past the repository, and name no server id.
    f.change(QStringLiteral("tax_configurations"),
             QStringLiteral("INSERT INTO tax_configurations (id, name, name_ar, rate, is_default, is_active, is_inclusive) "
                            "VALUES ('t-vat', 'VAT', NULL, 15, 1, 1, 0), ('t-low', 'Reduced', 'مخفضة', 7.5, 0, 1, 1), "
                            "('t-old', 'Old', NULL, 5, 0, 0, 0)"));
}

// Gives the cards in the order of the list, leaving out any item whose widget is missing or of
// another type. The result is a snapshot, so the tests call it again after the list changes.
QList<TaxCard *> cards(TaxScreen *screen)
{
    QList<TaxCard *> out;
    for (int i = 0; i < screen->list()->itemCount(); ++i)
        if (auto *card = qobject_cast<TaxCard *>(screen->list()->itemWidget(i)))
            out << card;
    return out;
}

// The rows are added with the screen already open, so it has to pick them up by itself. Two of the
// three are awaited because the inactive one is hidden at first.
TaxScreen *openWithTaxes(CatalogueScreenFixture &f)
{
    auto *screen = f.open<TaxScreen>(QStringLiteral("/tax"));
    if (screen) {
        addTaxes(f);
        // When QTRY_COMPARE fails it leaves the enclosing function with a bare return, which a
        // function returning a pointer cannot have, so it runs in a lambda. A failure is recorded,
        // but the screen is still returned.
        [&] { QTRY_COMPARE(int(screen->shownTaxes().size()), 2); }();
    }
    return screen;
}

TaxFormSheet *openAddSheet(CatalogueScreenFixture &f, TaxScreen *screen)
{
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    return f.waitFor<TaxFormSheet>();
}

} // namespace

class TaxScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardsAndBanner_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QString>("secondType");
        QTest::newRow("English") << "en" << "VAT (15%)" << "Reduced" << "Inclusive";
        // The banner is the same in both languages because VAT has no Arabic name and falls back
        // to its plain one; Reduced has one and shows it.
        QTest::newRow("Arabic") << "ar" << "VAT (15%)" << "مخفضة" << "شاملة";
    }
    void cardsAndBanner()
    {
        QFETCH(QString, language);
        QFETCH(QString, banner);
        QFETCH(QString, secondName);
        QFETCH(QString, secondType);
        CatalogueScreenFixture f(language);
        auto *screen = openWithTaxes(f);
        QVERIFY(screen);
        // Asks whether the banner would show if the screen did, so hidden parents above the screen
        // do not matter.
        QTRY_VERIFY(screen->banner()->isVisibleTo(screen));
        QCOMPARE(screen->banner()->headline(), banner);
        // The cards are awaited on their own before at(0) and at(1), which must not be called
        // beyond the end of the list.
        QTRY_COMPARE(cards(screen).size(), 2);
        TaxCard *vat = cards(screen).at(0);
        TaxCard *low = cards(screen).at(1);
        QCOMPARE(vat->rateText(), QStringLiteral("15%"));
        QVERIFY(vat->showsDefaultBadge());
        // A null button is how a card tells that it does not offer the action.
        QVERIFY(!vat->setDefaultButton()); // the default offers no "Set Default"
        QCOMPARE(low->rateText(), QStringLiteral("7.5%"));
        QCOMPARE(low->nameText()->text(), secondName);
        QCOMPARE(low->typeBadge()->label(), secondType);
        QVERIFY(!low->showsDefaultBadge());
        QVERIFY(low->setDefaultButton());
        f.screenshot(QStringLiteral("tax-") + language);

        // Inactive taxes show on request, struck through and without "Set Default".
        screen->inactiveToggle()->click();
        QTRY_COMPARE(cards(screen).size(), 3);
        TaxCard *old = cards(screen).at(2);
        QVERIFY(old->showsStruckName());
        QVERIFY(!old->activeSwitch()->isChecked());
        QVERIFY(!old->setDefaultButton());
        f.screenshot(QStringLiteral("tax-inactive-") + language);

        // The reduced rate made the default: the banner follows with two decimals.
        low->setDefaultButton()->click();
        // The click above used a card fetched before the toggle, so it relies on the list keeping
        // its cards when a third one joins. The same rate reads 7.5% on the card and 7.50% here,
        // while a whole rate has no decimals in either place.
        QTRY_COMPARE(screen->banner()->headline(), secondName + QStringLiteral(" (7.50%)"));
        QTRY_COMPARE(f.value(QStringLiteral("SELECT group_concat(id) FROM tax_configurations WHERE is_default = 1")),
                     QStringLiteral("t-low"));

        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        auto *sheet = f.waitFor<TaxFormSheet>();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), language == u"en" ? QStringLiteral("Add New Tax") : QStringLiteral("إضافة ضريبة جديدة"));
        f.waitUntilShown(sheet);
        f.screenshot(QStringLiteral("tax-sheet-") + language);
    }

    // A default switched off loses the banner, and keeps its badge.
    void switchingTheDefaultOff()
    {
        CatalogueScreenFixture f;
        auto *screen = openWithTaxes(f);
        // The banner has to be seen first: otherwise the wait for it to be gone could pass before
        // it had ever appeared.
        QTRY_VERIFY(screen->banner()->isVisibleTo(screen));
        cards(screen).at(0)->activeSwitch()->click();
        QTRY_VERIFY(!screen->banner()->isVisibleTo(screen));
        // In SQLite || joins text and is not a logical or: "01" means is_active 0 followed by
        // is_default 1.
        QCOMPARE(f.value(QStringLiteral("SELECT is_active || is_default FROM tax_configurations WHERE id = 't-vat'")),
                 QStringLiteral("01"));
        // The tax just switched off has left the list, so inactive ones are shown to reach its
        // card again: VAT, Reduced and Old make three.
        screen->inactiveToggle()->click();
        QTRY_COMPARE(cards(screen).size(), 3);
        QVERIFY(cards(screen).at(0)->showsDefaultBadge());
        // The row has no server id, so the endpoint ends without one.
        QCOMPARE(f.queue().back().endpoint, QStringLiteral("/tax-configurations"));
    }

    void searchFindsAnyCase()
    {
        CatalogueScreenFixture f;
        auto *screen = openWithTaxes(f);
        screen->searchBar()->controller()->setText(QStringLiteral("REDU"));
        QTRY_COMPARE(int(screen->shownTaxes().size()), 1);
        QCOMPARE(screen->shownTaxes().front().id, QStringLiteral("t-low"));
        screen->searchBar()->controller()->setText(QStringLiteral("none such"));
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::empty);
    }

    // Both bounds are allowed, so 0 and 100 pass and 100.01 does not. Letters get the range
    // message and blanks the one for a required field; an empty error stands for a save that goes
    // through.
    void rateCheck_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("error");
        QTest::newRow("below 0") << "-1" << "0-100";
        QTest::newRow("just above 100") << "100.01" << "0-100";
        QTest::newRow("letters") << "abc" << "0-100";
        QTest::newRow("blank") << "  " << "This field is required";
        QTest::newRow("0") << "0" << "";
        QTest::newRow("100") << "100" << "";
    }
    void rateCheck()
    {
        QFETCH(QString, rate);
        QFETCH(QString, error);
        CatalogueScreenFixture f;
        auto *screen = f.open<TaxScreen>(QStringLiteral("/tax"));
        TaxFormSheet *sheet = openAddSheet(f, screen);
        QVERIFY(sheet);
        // The spaces around the name are there to be trimmed: it is stored and sent as "Levy".
        sheet->nameField()->setText(QStringLiteral(" Levy "));
        sheet->rateField()->setText(rate);
        sheet->inclusiveChip()->click();
        test::finish(sheet->save());
        QCOMPARE(sheet->rateField()->errorText().value_or(QString()), error);
        // Covers both outcomes: the sheet closes exactly when there is no error.
        QCOMPARE(VModalLayer::of(sheet)->isFinished(), error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM tax_configurations")), QStringLiteral("0"));
            return;
        }
        // SQLite writes a real number with its decimals, so the rate "100" gives "Levy:100.0:1:0".
        // Appending ".0" fits whole rates only; a valid row such as 7.5 would need another
        // expectation.
        QCOMPARE(f.value(QStringLiteral("SELECT name || ':' || rate || ':' || is_inclusive || ':' || is_default "
                                        "FROM tax_configurations")),
                 QStringLiteral("Levy:") + rate + QStringLiteral(".0:1:0"));
        const auto queued = f.queue();
        QCOMPARE(queued.size(), size_t(1));
        // The Arabic name was left blank, so the trimmed name is sent in its place.
        QCOMPARE(QString::fromStdString(queued.back().payload["name_ar"].get<std::string>()), QStringLiteral("Levy"));
        QTRY_COMPARE(int(screen->shownTaxes().size()), 1);
    }

    void aSecondDefaultLeavesOneDefaultCard()
    {
        CatalogueScreenFixture f;
        auto *screen = openWithTaxes(f);
        TaxFormSheet *sheet = openAddSheet(f, screen);
        sheet->nameField()->setText(QStringLiteral("Luxury"));
        sheet->rateField()->setText(QStringLiteral("20"));
        sheet->defaultSwitch()->setChecked(true);
        test::finish(sheet->save());
        QVERIFY(VModalLayer::of(sheet)->isFinished());
        // VAT, Reduced and the new Luxury; Old stays hidden.
        QTRY_COMPARE(cards(screen).size(), 3);
        // Collecting names instead of counting shows which card is wrong: a badge left on VAT
        // would put two names in the list.
        QStringList defaults;
        for (TaxCard *card : cards(screen))
            if (card->showsDefaultBadge())
                defaults << card->tax().name;
        QCOMPARE(defaults, QStringList{"Luxury"});
        QCOMPARE(screen->banner()->headline(), QStringLiteral("Luxury (20%)"));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM tax_configurations WHERE is_default = 1")), QStringLiteral("1"));
    }

    void editOpensWithTheStoredValues()
    {
        CatalogueScreenFixture f;
        auto *screen = openWithTaxes(f);
        cards(screen).at(1)->card()->setFocus();
        // The click lands near the card's top left corner; without a position QTest would click
        // its centre.
        QTest::mouseClick(cards(screen).at(1)->card(), Qt::LeftButton, {}, QPoint(20, 20));
        auto *sheet = f.waitFor<TaxFormSheet>();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Edit Tax"));
        // The field always gets two decimals here, unlike the card, which shows the same rate as
        // 7.5%.
        QCOMPARE(sheet->rateField()->text(), QStringLiteral("7.50"));
        QCOMPARE(sheet->arabicNameField()->text(), QStringLiteral("مخفضة"));
        QCOMPARE(sheet->selectedType(), TaxType::inclusive);
        QVERIFY(sheet->inclusiveChip()->isSelected() && !sheet->exclusiveChip()->isSelected());
        QVERIFY(!sheet->defaultSwitch()->isChecked());
    }

    void failedSaveKeepsTheSheetOpen()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<TaxScreen>(QStringLiteral("/tax"));
        // This refuses the tax row itself, so the save fails before anything is stored.
        f.exec(QStringLiteral("CREATE TRIGGER refuse_tax BEFORE INSERT ON tax_configurations "
                              "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
        TaxFormSheet *sheet = openAddSheet(f, screen);
        sheet->nameField()->setText(QStringLiteral("VAT"));
        sheet->rateField()->setText(QStringLiteral("15"));
        test::finish(sheet->save());
        // Gives a sheet that is about to close the time to do so; checked at once, it could still
        // look open.
        test::settle(2);
        QVERIFY(!VModalLayer::of(sheet)->isFinished());
        // What was typed is kept, so the user can try again without entering it anew.
        QCOMPARE(sheet->rateField()->text(), QStringLiteral("15"));
        QVERIFY(f.lastToast().startsWith(QStringLiteral("Error: ")));
        QVERIFY(f.lastToast().contains(QStringLiteral("disk is full")));
        // A tax that was not stored must not be queued for the server either.
        QVERIFY(f.queue().empty());
    }
};

VELMORA_TEST_MAIN(TaxScreenTest)
#include "tst_tax_screen.moc"
