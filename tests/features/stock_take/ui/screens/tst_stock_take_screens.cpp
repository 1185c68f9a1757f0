// The stock take screens in the signed-in shell: one started on the form, counted and completed
// into its report, in both languages on a phone and a tablet; the form's warehouse choice, scopes
// and notes; and what the count and report screens show of their lines.
#include "features/stock_take/data/stock_take_repository.h"
#include "features/stock_take/ui/screens/stock_take_count_screen.h"
#include "features/stock_take/ui/screens/stock_take_create_screen.h"
#include "features/stock_take/ui/screens/stock_take_report_screen.h"
#include "features/stock_take/ui/screens/stock_take_screen.h"
#include "features/stock_take/ui/widgets/stock_take_card.h"
#include "features/stock_take/ui/widgets/stock_take_widgets.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/drawn_text.h"
#include "features/stock_take/ui/stock_take_ui_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QTest>

using namespace velmora;
using test::StockTakeSession;

namespace {

// Tea 5, Coffee 0 and Milk 2 on hand, all active; a retired product is never offered.
void catalogue(StockTakeSession &s)
{
    // The products below name these two category ids, so the categories go in first.
    s.exec(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c-drinks', 'Drinks'), ('c-food', 'Food')"));
    // Coffee has no code and nothing on hand: it shows no code in the product picker, and on the
    // count screen it matches without being counted. Old is the inactive one, so a full count has
    // three lines, not four.
    s.exec(QStringLiteral("INSERT INTO products (id, name, code, selling_price, quantity, category_id, active) VALUES "
                          "('p-tea', 'Tea', 'T-1', 5, 5, 'c-drinks', 1), ('p-coffee', 'Coffee', NULL, 5, 0, 'c-drinks', 1), "
                          "('p-milk', 'Milk', 'M-1', 5, 2, 'c-food', 1), ('p-old', 'Old', NULL, 5, 9, 'c-food', 0)"));
}

// Adds an active warehouse. Its name is stored as a JSON object with the same text under ar and
// en, so it reads alike in both languages. The text is spliced into the JSON unescaped, so a name
// must hold no double quote or backslash. The code is the id in capitals.
void warehouse(StockTakeSession &s, const QString &id, const QString &english, bool isDefault, int sortOrder)
{
    s.exec(QStringLiteral("INSERT INTO warehouses (id, name, code, is_default, is_active, sort_order) VALUES (?, ?, ?, ?, 1, ?)"),
           {id, QString(QStringLiteral("{\"ar\":\"") + english + QStringLiteral("\",\"en\":\"") + english + QStringLiteral("\"}")),
            id.toUpper(), isDefault ? 1 : 0, sortOrder});
}

// Names a screenshot by language and form factor: ("ar", 400) gives "ar-phone", ("en", 1100) gives
// "en-tablet". The limit of 600 is the one the report's isTablet() is checked against.
QString tag(const QString &language, int width)
{
    return language + (width < 600 ? QStringLiteral("-phone") : QStringLiteral("-tablet"));
}

// Opens the form and waits until its reference is no longer loading. The result is null when the
// screen did not open, so callers check it before use. A wait that runs out is not reported here;
// the caller's own checks then meet a form still loading.
StockTakeCreateScreen *openForm(StockTakeSession &s)
{
    auto *form = s.open<StockTakeCreateScreen>(QStringLiteral("/stock-take/new"));
    if (form)
        (void)QTest::qWaitFor([&] { return !form->isReferenceLoading(); });
    return form;
}

// Finds a line's card by its exact product name among the cards the screen gives at that moment. A
// line the search has filtered out gives nullptr, just as an unknown name does.
CountItemCard *cardOf(StockTakeCountScreen *screen, const QString &name)
{
    for (CountItemCard *card : screen->cards())
        if (card->line().productName == name)
            return card;
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the slot
// of the same name. The class holds no state: a test that needs the app makes its own
// StockTakeSession, and the queries without a WHERE rely on that session holding a single stock
// take.
class StockTakeScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // From the empty list through the form and the count to the report.
    void startCountAndReport_data()
    {
        // The widths lie on either side of 600, so each language is run in both the phone and the
        // tablet layout.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("English, tablet") << "en" << 1100;
        QTest::newRow("Arabic, phone") << "ar" << 400;
        QTest::newRow("Arabic, tablet") << "ar" << 1100;
        QTest::newRow("English, phone") << "en" << 400;
    }
    void startCountAndReport()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        const bool arabic = language == QLatin1String("ar");
        const QString shot = tag(language, width);
        StockTakeSession s(language, width, 800);
        catalogue(s);
        warehouse(s, QStringLiteral("w-main"), QStringLiteral("Main"), true, 1);
        // Only Tea and Milk are held in the warehouse. Coffee has no stock row there, yet the
        // count must still list it.
        s.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity) VALUES "
                              "('s-tea', 'w-main', 'p-tea', 5), ('s-milk', 'w-main', 'p-milk', 2)"));

        auto *list = s.open<StockTakeScreen>(QStringLiteral("/stock-take"));
        QVERIFY(list);
        // The list is read from the store after the screen opens, so its empty state is waited for
        // rather than checked once.
        QTRY_VERIFY(list->showsEmptyState());
        s.screenshot(QStringLiteral("stock-takes-empty-") + shot);
        QTest::mouseClick(list->newButton(), Qt::LeftButton);
        StockTakeCreateScreen *form = nullptr;
        // QTRY_VERIFY evaluates its expression again on each try, so the assignment inside it
        // leaves form pointing at the new screen as soon as that is the current one.
        QTRY_VERIFY((form = s.current<StockTakeCreateScreen>()) != nullptr);
        QTRY_VERIFY(!form->isReferenceLoading());
        QVERIFY(!form->showsLoading());
        // No number in the pool: a placeholder reference, and the stock take is still made.
        QVERIFY2(QRegularExpression(QStringLiteral("^ST-DRAFT-[0-9A-F]{8}$")).match(form->shownReference()).hasMatch(),
                 qPrintable(form->shownReference()));
        QCOMPARE(form->shownDate(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // The warehouse is chosen after the form appears. Waiting for it here keeps the start
        // below from running before there is a warehouse to save.
        QTRY_COMPARE(form->warehouseId(), std::optional<QString>(QStringLiteral("w-main")));
        QVERIFY(form->startButton()->isEnabled());
        // The product scope is visited only for its screenshot. With no product ticked it could
        // not be started, so the form goes back to the full scope before the click.
        form->setScope(QStringLiteral("product"));
        test::settle(2);
        s.screenshot(QStringLiteral("stock-take-new-products-") + shot);
        form->setScope(QStringLiteral("full"));
        test::settle(2);
        s.screenshot(QStringLiteral("stock-take-new-") + shot);

        QTest::mouseClick(form->startButton(), Qt::LeftButton);
        // waitForToast looks for the message and gives the kind of toast that carried it, so one
        // comparison covers both the wording and the colour.
        QCOMPARE(s.waitForToast(arabic ? QStringLiteral("تم إنشاء الجرد بنجاح") : QStringLiteral("Stock take created successfully")),
                 VToastKind::ok);
        StockTakeCountScreen *count = nullptr;
        QTRY_VERIFY((count = s.current<StockTakeCountScreen>()) != nullptr);
        const QString id = s.value(QStringLiteral("SELECT id FROM stock_takes"));
        QCOMPARE(count->stockTakeId(), id);
        // Joining with || makes the whole text NULL if one column is NULL, so this also proves
        // that the status, the scope and the warehouse were all stored.
        QCOMPARE(s.value(QStringLiteral("SELECT status || ' ' || scope_type || ' ' || warehouse_id FROM stock_takes")),
                 QStringLiteral("in_progress full w-main"));
        QTRY_COMPARE(count->cards().size(), 3);
        QCOMPARE(count->percentText(), QStringLiteral("0%"));
        // Nothing is counted yet, and an uncounted line stands here as a count of 0: Coffee has 0
        // - 0 = 0 and matches, while Tea (0 - 5) and Milk (0 - 2) vary.
        QCOMPARE(count->matchedCount(), 1);
        QCOMPARE(count->varianceCount(), 2);
        s.screenshot(QStringLiteral("stock-take-count-") + shot);

        // Typed 1 then 12: the last value typed is the one stored.
        CountItemCard *tea = cardOf(count, QStringLiteral("Tea"));
        QVERIFY(tea);
        auto *edit = qobject_cast<QLineEdit *>(tea->countField()->editor());
        edit->setFocus();
        // With the old text selected the first key replaces it; otherwise the digits would be
        // added to what the field already shows.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("12"));
        QTRY_COMPARE(s.value(QStringLiteral("SELECT counted_quantity FROM stock_take_items WHERE product_id = 'p-tea'")),
                     QStringLiteral("12"));
        // One line of three is counted: 1 / 3 is 33%.
        QTRY_COMPARE(count->percentText(), QStringLiteral("33%"));
        s.screenshot(QStringLiteral("stock-take-count-typed-") + shot);
        // The search narrows the lines by name, whatever its case; the figures stay over all.
        count->setQuery(QStringLiteral("MI"));
        // "MI" is found only in Milk, so one card is left. The percentage below is still 33, as it
        // would not be if it were worked out from the lines shown.
        QTRY_COMPARE(count->cards().size(), 1);
        QCOMPARE(count->cards().front()->line().productName, QStringLiteral("Milk"));
        QCOMPARE(count->percentText(), QStringLiteral("33%"));
        count->setQuery(QString());
        QTRY_COMPARE(count->cards().size(), 3);

        // Passes through the confirmation; the report screen must then open by itself.
        completeFromCount(s, count);
        StockTakeReportScreen *report = nullptr;
        QTRY_VERIFY((report = s.current<StockTakeReportScreen>()) != nullptr);
        // The screen exists before its data does, and body() is null until then. Every figure
        // below is read through it.
        QTRY_VERIFY(report->body() != nullptr);
        QCOMPARE(s.value(QStringLiteral("SELECT status FROM stock_takes")), QStringLiteral("completed"));
        // Tea +7, now held in the warehouse counted; Coffee (none held) and Milk (2 held) never
        // counted keep what they hold, here as in what the server was sent.
        QCOMPARE(report->body()->figures().matched, 2);
        // Only Tea varies: 12 counted against 5 gives the surplus of 7. Coffee and Milk, of which
        // Milk counted as a variance on the count screen, are matched here because nobody counted
        // them.
        QCOMPARE(report->body()->figures().withVariance, 1);
        QCOMPARE(report->body()->figures().surplus, 7.0);
        QCOMPARE(report->body()->figures().shortage, 0.0);
        // Completing writes the count to two places, the product's own quantity and its row in the
        // warehouse counted. Both go from 5 to 12.
        QCOMPARE(s.value(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-tea'")), QStringLiteral("12"));
        QCOMPARE(s.value(QStringLiteral("SELECT quantity FROM warehouse_stocks WHERE id = 's-tea'")), QStringLiteral("12"));
        // Milk was never counted, so it must stay at 2 and not be set to 0.
        QCOMPARE(s.value(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-milk'")), QStringLiteral("2"));
        QCOMPARE(report->body()->isTablet(), width >= 600);
        // The reference reads left to right, from beside the tile in either language.
        auto *reference = report->body()->findChild<VMonoText *>(QStringLiteral("reportReference"));
        QVERIFY(reference);
        // The reference is in Latin letters, which read left to right even on an Arabic page. The
        // check is that it is drawn from the side where the page's lines begin.
        QVERIFY(test::drawnFromLineStart(reference, report->layoutDirection()));
        s.screenshot(QStringLiteral("stock-take-report-") + shot);
        // Reads the lines afresh on each call, so QTRY_COMPARE can keep calling it until the new
        // view is shown.
        auto names = [&] {
            QStringList out;
            for (const StockTakeItem &line : report->body()->shownLines())
                out << line.productName;
            return out;
        };
        report->setView(QStringLiteral("variance"));
        QTRY_COMPARE(names(), QStringList{"Tea"});
        report->setView(QStringLiteral("matched"));
        // The extra parentheses are needed: the preprocessor would otherwise split the braced list
        // at its comma into two macro arguments.
        QTRY_COMPARE(names(), (QStringList{"Coffee", "Milk"}));
        // The view now shows two lines, but the total still counts all three.
        QCOMPARE(report->body()->figures().total, 3);
        report->setView(QStringLiteral("all"));
        QTRY_COMPARE(names().size(), 3);

        s.session.go(QStringLiteral("/stock-take"));
        test::settle(3);
        // The list screen is looked up again because the pointer from the start of the test
        // belongs to the screen left behind when the form opened.
        QTRY_VERIFY((list = s.current<StockTakeScreen>()) != nullptr);
        // The cast gives both sides of the comparison one type, as QCOMPARE expects.
        QTRY_COMPARE(int(list->stockTakes().size()), 1);
        s.screenshot(QStringLiteral("stock-takes-") + shot);
    }

    // The status chips narrow the list; deleting one never sent takes its queue entry with it.
    void listFiltersDeletesAndResyncs()
    {
        StockTakeSession s;
        catalogue(s);
        auto repo = s.scope().read(stockTakeRepositoryProvider);
        const QDateTime when = QDateTime::currentDateTime();
        // test::result waits for the repository's answer and hands back its value, here the id of
        // the new stock take.
        const QString open = test::result(repo->create(when, std::nullopt, QStringLiteral("ST-1"), QStringLiteral("full"), std::nullopt, std::nullopt));
        const QString dropped = test::result(repo->create(when.addDays(-1), QStringLiteral("Shelf A"), QStringLiteral("ST-2"),
                                                          QStringLiteral("full"), std::nullopt, std::nullopt));
        // Cancelling one of the two gives them different statuses, so a status chip can tell them
        // apart.
        test::finish(repo->cancel(dropped));
        auto *list = s.open<StockTakeScreen>(QStringLiteral("/stock-take"));
        QVERIFY(list);
        QTRY_COMPARE(int(list->stockTakes().size()), 2);
        QCOMPARE(list->filterChips().size(), 4);
        // The chip at 3 leaves only the cancelled stock take; the one at 0 brings both back.
        QTest::mouseClick(list->filterChips().at(3), Qt::LeftButton);
        QTRY_COMPARE(int(list->stockTakes().size()), 1);
        QCOMPARE(list->stockTakes().front().id, dropped);
        QTest::mouseClick(list->filterChips().at(0), Qt::LeftButton);
        QTRY_COMPARE(int(list->stockTakes().size()), 2);

        (void)list->confirmDelete(list->stockTakes().front());
        // The deletion waits for a question to be answered, which is why its result was dropped
        // above: it cannot finish before this yes.
        QVERIFY(s.answer(true));
        QCOMPARE(s.waitForToast(QStringLiteral("Stock take cancelled")), VToastKind::ok);
        QTRY_COMPARE(int(list->stockTakes().size()), 1);
        // The deleted stock take is the open one, first in the list and dated a day later than the
        // cancelled one. No queue entry may be left under its id, or the sync would still have
        // work for a stock take that is gone.
        QCOMPARE(s.value(QStringLiteral("SELECT count(*) FROM sync_queue WHERE entity_id = ?"), {open}), QStringLiteral("0"));

    }

    // Each outcome of a resync has its own message and colour.
    void resyncMessages_data()
    {
        // state says what is done to the stored row once the list has loaded it. kind travels as
        // an int and is turned back into a VToastKind for the comparison.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        // The queue is emptied while the stock take is still unsent, so the resync has something
        // to queue again and reports success.
        QTest::newRow("waiting, queue emptied") << "unsent" << QString::fromUtf8("تمت إعادة جدولة المزامنة — جارٍ الرفع…")
                                                << int(VToastKind::ok);
        QTest::newRow("on the server") << "synced" << QString::fromUtf8("الجرد متزامن مسبقاً") << int(VToastKind::info);
        QTest::newRow("gone from the device") << "gone" << QString::fromUtf8("لم يُعثر على الجرد محلياً") << int(VToastKind::warn);
    }
    void resyncMessages()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(int, kind);
        StockTakeSession s;
        catalogue(s);
        auto repo = s.scope().read(stockTakeRepositoryProvider);
        const QString id = test::result(repo->create(QDateTime::currentDateTime(), std::nullopt, QStringLiteral("ST-1"),
                                                     QStringLiteral("full"), std::nullopt, std::nullopt));
        auto *list = s.open<StockTakeScreen>(QStringLiteral("/stock-take"));
        QVERIFY(list);
        QTRY_COMPARE(int(list->stockTakes().size()), 1);
        // A copy taken before the rows are changed. The resync is handed what the list knew
        // earlier, and the outcome must come from what the store holds by then, as in the "gone"
        // case.
        const StockTake take = list->stockTakes().front();
        // The queue is emptied in all three cases, so the outcomes differ only by the state of the
        // stock take itself.
        s.exec(QStringLiteral("DELETE FROM sync_queue"));
        if (state == QLatin1String("synced"))
            s.exec(QStringLiteral("UPDATE stock_takes SET synced = 1, server_id = '44' WHERE id = ?"), {id});
        if (state == QLatin1String("gone"))
            s.exec(QStringLiteral("DELETE FROM stock_takes WHERE id = ?"), {id});
        (void)list->resync(take);
        QCOMPARE(s.waitForToast(message), std::optional<VToastKind>(VToastKind(kind)));
    }

    // The device's warehouse first, then the one flagged default, then the first listed; without
    // warehouses no field, and the stock take has none.
    void warehouseChoice_data()
    {
        // An empty device means that no device warehouse is set, and an empty chosen means that
        // the form ends up with no warehouse.
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<bool>("anyWarehouse");
        QTest::addColumn<QString>("chosen");
        // Alpha is flagged as the default, yet the device's own Beta wins.
        QTest::newRow("device over default") << "w-b" << true << true << "w-b";
        // Alpha comes second by sort order, so choosing it shows that the flag goes before the
        // order.
        QTest::newRow("default without device") << "" << true << true << "w-a";
        // Listed by sort order when none is flagged: Beta comes first.
        QTest::newRow("device warehouse gone, none flagged") << "w-gone" << false << true << "w-b";
        // The device still names w-a, but no such warehouse exists: the field is not shown and
        // nothing is saved for it.
        QTest::newRow("no warehouses") << "w-a" << false << false << "";
    }
    void warehouseChoice()
    {
        QFETCH(QString, device);
        QFETCH(bool, flagged);
        QFETCH(bool, anyWarehouse);
        QFETCH(QString, chosen);
        StockTakeSession s;
        catalogue(s);
        if (anyWarehouse) {
            // Alpha holds the flag while Beta sorts first, so the default rule and the
            // first-listed rule give different ids and cannot be mistaken for each other.
            warehouse(s, QStringLiteral("w-a"), QStringLiteral("Alpha"), flagged, 2);
            warehouse(s, QStringLiteral("w-b"), QStringLiteral("Beta"), false, 1);
        }
        // Set before the form opens, so that it is in place when the form makes its choice.
        if (!device.isEmpty())
            test::finish(s.scope().notifier(defaultDeviceWarehouseProvider)->set(device));
        StockTakeCreateScreen *form = openForm(s);
        QVERIFY(form);
        // A fixed settle instead of a wait for the value: with no warehouses the expected choice
        // is empty, which is already true before the form has decided anything, so waiting for it
        // would prove nothing.
        test::settle(3);
        QCOMPARE(form->showsWarehouseField(), anyWarehouse);
        QCOMPARE(form->warehouseId().value_or(QString()), chosen);
        if (anyWarehouse)
            QCOMPARE(form->warehouseField()->value().value_or(QVariant()).toString(), chosen);
        form->notesField()->setText(QStringLiteral("   "));
        // Creates directly instead of through the button; finish waits for the work, after which
        // the count screen must be the current one.
        test::finish(form->createStockTake());
        QTRY_VERIFY(s.current<StockTakeCountScreen>() != nullptr);
        // s.value gives the text <null> for an SQL NULL, which keeps a column with no value apart
        // from one holding an empty text.
        QCOMPARE(s.value(QStringLiteral("SELECT warehouse_id FROM stock_takes")), chosen.isEmpty() ? QStringLiteral("<null>") : chosen);
        // Notes of spaces only are no notes.
        QCOMPARE(s.value(QStringLiteral("SELECT notes FROM stock_takes")), QStringLiteral("<null>"));
    }

    // Start Count waits for a category or a product; switching scopes clears what the other
    // scope chose; the products ticked go in the order ticked.
    void scopesAndStartCount()
    {
        StockTakeSession s;
        catalogue(s);
        StockTakeCreateScreen *form = openForm(s);
        QVERIFY(form);
        // A new form can start at once: its scope needs no choice, and this session has no
        // warehouses, which does not stop it either.
        QVERIFY(form->canCreate());

        form->setScope(QStringLiteral("category"));
        QVERIFY(!form->startButton()->isEnabled());
        QTRY_VERIFY(!form->categoryField()->isHidden());
        QCOMPARE(form->categoryField()->labels(), (QStringList{"Drinks", "Food"}));
        // Position 1 in the labels just checked is Food, hence c-food.
        form->categoryField()->choose(1);
        QCOMPARE(form->categoryId(), std::optional<QString>(QStringLiteral("c-food")));
        QVERIFY(form->startButton()->isEnabled());
        QCOMPARE(form->scopeValue(), std::optional<QString>(QStringLiteral("c-food")));

        form->setScope(QStringLiteral("product"));
        // Leaving the category scope drops the category, so the button is off again until a
        // product is ticked.
        QVERIFY(!form->categoryId());
        QVERIFY(!form->startButton()->isEnabled());
        StockTakeProductMultiSelect *products = form->productSelect();
        // Products are listed by name and the inactive one is left out. They are ticked below in
        // another order, so the stored value shows whether the ticking order or the listed order
        // is used.
        QTRY_COMPARE(products->listedNames(), (QStringList{"Coffee", "Milk", "Tea"}));
        products->toggle(QStringLiteral("Tea"));
        products->toggle(QStringLiteral("Coffee"));
        products->toggle(QStringLiteral("Milk"));
        // For products the scope value is their ids joined by commas, where for a category it is
        // the one id.
        QCOMPARE(form->scopeValue(), std::optional<QString>(QStringLiteral("p-tea,p-coffee,p-milk")));
        QCOMPARE(products->selectedCountText(), QStringLiteral("3 Products"));
        QVERIFY(form->startButton()->isEnabled());
        // A search nothing matches lists nothing and keeps the selection shown.
        products->setQuery(QStringLiteral("ZZZ"));
        QVERIFY(products->showsNothingFound());
        QCOMPARE(products->selectedCountText(), QStringLiteral("3 Products"));
        products->setQuery(QStringLiteral("MI"));
        QCOMPARE(products->listedNames(), QStringList{"Milk"});
        // The narrowed list still shows Milk as ticked: the selection outlives the change of rows.
        QVERIFY(products->rows().front()->isChecked());
        products->toggle(QStringLiteral("Milk"));
        // Unticking Milk takes out its id alone; the other two keep their order.
        QCOMPARE(form->scopeValue(), std::optional<QString>(QStringLiteral("p-tea,p-coffee")));

        // Going to the category scope and back finds both choices empty, so an old selection
        // cannot return with its scope.
        form->setScope(QStringLiteral("category"));
        QVERIFY(form->selectedProducts().isEmpty());
        form->setScope(QStringLiteral("product"));
        QVERIFY(form->selectedProducts().isEmpty());
        QVERIFY(!form->categoryId());
        products->setQuery(QString());
        // One product is ticked again so that the move to the full scope has something to clear.
        products->toggle(QStringLiteral("Milk"));
        form->setScope(QStringLiteral("full"));
        QVERIFY(form->selectedProducts().isEmpty());
        // A full count carries no scope value and needs no choice, so it can start straight away.
        QVERIFY(!form->scopeValue());
        QVERIFY(form->startButton()->isEnabled());
    }

    // Codes are in Latin letters, but in the Arabic list each must still begin at the right, under
    // its name, rather than at the left edge.
    void productCodesStartWhereTheirNamesDo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void productCodesStartWhereTheirNamesDo()
    {
        QFETCH(QString, language);
        StockTakeSession s(language);
        catalogue(s);
        StockTakeCreateScreen *form = openForm(s);
        QVERIFY(form);
        form->setScope(QStringLiteral("product"));
        QTRY_COMPARE(form->productSelect()->listedNames(), (QStringList{"Coffee", "Milk", "Tea"}));
        QStringList codes;
        // findChildren also returns hidden labels, so only the visible ones are measured and
        // collected.
        for (VMonoText *code : form->productSelect()->findChildren<VMonoText *>())
            if (code->isVisible()) {
                codes << code->text();
                QVERIFY(test::drawnFromLineStart(code, form->layoutDirection()));
            }
        // Three products are listed but only two codes are shown, because Coffee has none.
        QCOMPARE(codes, (QStringList{"M-1", "T-1"}));
    }

    // A card made taller by its actions keeps the icons of its lines level with their texts.
    void aTallCardKeepsItsIconsLevelWithTheirTexts()
    {
        StockTakeSession s;
        catalogue(s);
        auto repo = s.scope().read(stockTakeRepositoryProvider);
        const QString id = test::result(repo->create(QDateTime::currentDateTime(), std::nullopt, QStringLiteral("ST-1"),
                                                     QStringLiteral("full"), std::nullopt, std::nullopt));
        // Cancelled and not sent: it offers both a resend and a delete.
        test::finish(repo->cancel(id));
        auto *list = s.open<StockTakeScreen>(QStringLiteral("/stock-take"));
        QVERIFY(list);
        StockTakeCard *card = nullptr;
        QTRY_VERIFY((card = list->findChild<StockTakeCard *>()) != nullptr);
        // Without this the test could pass on a card that has no actions and so was never made
        // taller.
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("stockTakeActions")));
        // Positions are measured below, so the layout has to be finished first.
        test::settle(2);
        VMonoText *day = nullptr;
        // The date label is recognised by its text, which must equal what the card gives as its
        // date.
        for (VMonoText *text : card->findChildren<VMonoText *>())
            if (text->text() == card->dateText())
                day = text;
        QVERIFY(day);
        const QList<test::DrawnRun> drawn = test::drawnRuns(day);
        QCOMPARE(drawn.size(), 1);
        // The middle of the drawn text, not of the label, which may be taller than its text. For a
        // label at 40 in the card with its text drawn from 4 to 16, that is 40 + 10 = 50.
        const qreal middle = day->mapTo(card, QPoint()).y() + (drawn.front().top() + drawn.front().bottom()) / 2;
        // The calendar is the icon just before the day.
        const int dayLeft = day->mapTo(card, QPoint()).x();
        std::optional<QRect> calendar;
        // Of the icons ending left of the date, the one with the rightmost edge is kept: with
        // icons ending at 20 and 90 and a date starting at 96, the one at 90. This presumes a
        // left-to-right card.
        for (MaterialIconView *icon : card->findChildren<MaterialIconView *>()) {
            const QRect at(icon->mapTo(card, QPoint()), icon->size());
            if (at.right() <= dayLeft && (!calendar || at.right() > calendar->right()))
                calendar = at;
        }
        QVERIFY(calendar);
        // A few pixels are allowed, since a text's drawn height depends on its glyphs and rarely
        // centres exactly on an icon.
        QVERIFY2(std::abs(calendar->center().y() - middle) <= 3,
                 qPrintable(QStringLiteral("icon at %1, day at %2").arg(calendar->center().y()).arg(middle)));
    }

    // A large catalogue: only the products in view have rows, and a ticked product stays ticked
    // when its row scrolls away and back.
    void aLargeCatalogueListsOnlyTheProductsInView()
    {
        StockTakeSession s;
        // Makes p-0001 to p-3000 inside SQLite, which is far quicker than 3000 separate inserts.
        // The padding with zeros makes the order by name the same as the order by number.
        s.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                              "INSERT INTO products (id, name, code, selling_price, quantity, active) "
                              "SELECT printf('p-%04d', i), printf('Item %04d', i), printf('C-%04d', i), 5, 1, 1 FROM n"));
        StockTakeCreateScreen *form = openForm(s);
        QVERIFY(form);
        form->setScope(QStringLiteral("product"));
        StockTakeProductMultiSelect *products = form->productSelect();
        // listedNames covers the whole catalogue, while rows() holds only the widgets made for
        // what is in view.
        QTRY_COMPARE(products->listedNames().size(), 3000);
        QTRY_VERIFY(!products->rows().isEmpty());
        // 40 is a generous ceiling, not the exact number of rows that fit. It fails if rows are
        // made for the whole list.
        QVERIFY2(products->rows().size() < 40, qPrintable(QString::number(products->rows().size())));
        products->rows().front()->click();
        QCOMPARE(form->scopeValue(), std::optional<QString>(QStringLiteral("p-0001")));
        products->setQuery(QStringLiteral("item 29"));
        // "item 29" matches Item 2900 to Item 2999, which is 100 names. Item 0029 is not among
        // them, as its digits begin with 00.
        QCOMPARE(products->listedNames().size(), 100);
        QVERIFY(products->rows().size() < 40);
        products->setQuery(QString());
        QTRY_VERIFY(!products->rows().isEmpty());
        // The first product left the list during the search. Its row is ticked again because the
        // tick is kept with the selection, not in the row.
        QVERIFY(products->rows().front()->isChecked());
        QCOMPARE(products->selectedCountText(), QStringLiteral("1 Products"));
    }

    // Steppers and typing write every change at once; a cleared field writes nothing and keeps the
    // last count; minus has nothing to do at 0.
    void countCardWritesEachChange()
    {
        // The session lends only its window here: the card is built by hand, and its writes go to
        // a list instead of the store.
        StockTakeSession s;
        QList<double> written;
        StockTakeItem line;
        line.id = QStringLiteral("i-1");
        line.productName = QStringLiteral("Tea");
        line.systemQuantity = 5;
        line.countedQuantity = 2.5;
        // Variance is the count less the system quantity: 2.5 - 5 = -2.5.
        line.variance = -2.5;
        line.countedAt = QDateTime::currentDateTime();
        auto *card = new CountItemCard(line, [&](const QString &, double counted) { written << counted; }, s.window());
        card->show();
        QCOMPARE(card->countField()->text(), QStringLiteral("2.50"));
        QVERIFY(card->minusButton()->hasAction());
        QTest::mouseClick(card->plusButton(), Qt::LeftButton);
        // Plus adds one whole unit and keeps the fraction: 2.5 becomes 3.5, shown with two
        // decimals.
        QCOMPARE(card->countField()->text(), QStringLiteral("3.50"));
        QCOMPARE(written, QList<double>{3.5});

        auto *edit = qobject_cast<QLineEdit *>(card->countField()->editor());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("12"));
        // Clearing the field added nothing; then each digit wrote the text so far, 1 and 12.
        QCOMPARE(written, (QList<double>{3.5, 1, 12}));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(written, (QList<double>{3.5, 1, 12}));
        // The field is blank now, but the card still stands at its last valid count.
        QCOMPARE(card->currentCount(), 12.0);

        line.id = QStringLiteral("i-2");
        line.countedQuantity = 0;
        auto *empty = new CountItemCard(line, [&](const QString &, double counted) { written << counted; }, s.window());
        // At 0 the minus button has no action at all, so a count cannot be stepped below zero.
        QVERIFY(!empty->minusButton()->hasAction());
        QVERIFY(empty->plusButton()->hasAction());
        // The cards are children of the session's window, which outlives the list their callbacks
        // write to, so they are deleted while that list still exists.
        delete card;
        delete empty;
    }

    // A count reads as every quantity field does: the point or the Arabic separator before the
    // fraction (34.5 once became 345), and a text that is not a quantity says why on the card and
    // writes nothing.
    void countReadsItsFraction_data()
    {
        // Each text is typed key by key, and every valid stage on the way may write. An empty
        // refusal means that the card must show no message.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("written"); // the last count written
        QTest::addColumn<double>("misread"); // a count the whole text must not be taken for
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a western fraction") << "34.5" << 34.5 << 345.0 << "";
        QTest::newRow("arabic-indic with the arabic separator") << "٣٤٫٥" << 34.5 << 345.0 << "";
        // 34.5 is valid and written; the second point makes the text invalid, so that count stays
        // the last. 3451 is what dropping both points would give.
        QTest::newRow("two points") << "34.5.1" << 34.5 << 3451.0 << "Must be a valid number (>= 0)";
        // The first six digits make 200,000, which is written. The seventh makes 2,000,000, above
        // the limit of 1,000,000, and is refused.
        QTest::newRow("beyond the largest quantity") << "2000000" << 200000.0 << 2e6 << "Must be at most 1,000,000";
        // The Arabic-Indic 3 is written by itself. Adding a Western 4 mixes two scripts, so the
        // text is refused instead of being read as 34.
        QTest::newRow("two scripts") << "٣4" << 3.0 << 34.0 << "Must be a valid number (>= 0)";
    }
    void countReadsItsFraction()
    {
        QFETCH(QString, typed);
        QFETCH(double, written);
        QFETCH(double, misread);
        QFETCH(QString, refusal);
        StockTakeSession s;
        QList<double> writes;
        StockTakeItem line;
        line.id = QStringLiteral("i-1");
        line.productName = QStringLiteral("Tea");
        line.systemQuantity = 5;
        auto *card = new CountItemCard(line, [&](const QString &, double counted) { writes << counted; }, s.window());
        card->show();
        auto *edit = qobject_cast<QLineEdit *>(card->countField()->editor());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        for (const QChar c : typed) {
            // QTest's key functions work with a Qt key or a plain char, neither of which can carry
            // an Arabic-Indic digit. The event is therefore built by hand with the character as
            // its text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
        // A refused text stays in the field as typed, so the user can see and correct it.
        QCOMPARE(card->countField()->text(), typed);
        QCOMPARE(card->refusal().value_or(QString()), refusal);
        // last() must not be called on an empty list, so this check has to come first.
        QVERIFY(!writes.isEmpty());
        QCOMPARE(writes.last(), written);
        QCOMPARE(card->currentCount(), written);
        // Looks at every write, not only the last: a wrong count written for a moment would
        // already have reached the store.
        QVERIFY(!writes.contains(misread));
        delete card;
    }

    // Every keystroke is written and the store gives all ten thousand lines back after each, later
    // than the next key at any pace a person types: a count coming back behind the typing never
    // replaces the digits typed since, so each line keeps exactly what was typed into it.
    void fastTypingInALongCountKeepsEveryDigit_data()
    {
        QTest::addColumn<int>("keyPauseMs");
        QTest::addColumn<QStringList>("counts");
        // One count for each of the first five lines. Their lengths differ, so a count that lost a
        // digit or landed on the wrong line shows up.
        const QStringList counts{"98765", "12", "4321", "100", "7"};
        QTest::newRow("a burst") << 0 << counts;
        QTest::newRow("10 ms a key") << 10 << counts;
        QTest::newRow("40 ms a key") << 40 << counts;
        QTest::newRow("100 ms a key") << 100 << counts;
    }
    void fastTypingInALongCountKeepsEveryDigit()
    {
        QFETCH(int, keyPauseMs);
        QFETCH(QStringList, counts);
        StockTakeSession s;
        s.exec(QStringLiteral("INSERT INTO stock_takes (id, reference, status, date) VALUES ('st-big', 'ST-BIG', 'in_progress', 0)"));
        // The lines start uncounted with 3 in the system, so each begins at a variance of 0 - 3 =
        // -3.
        s.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                              "INSERT INTO stock_take_items (id, stock_take_id, product_id, product_name, system_quantity, variance) "
                              "SELECT printf('line-%05d', i), 'st-big', printf('p-%05d', i), printf('Item %05d', i), 3, -3 FROM n"));
        auto *count = s.open<StockTakeCountScreen>(QStringLiteral("/stock-take/st-big/count"));
        QVERIFY(count);
        // Cards exist only for the lines in view, so the window must have room for at least as
        // many as there are counts to type.
        QTRY_VERIFY(count->cards().size() >= counts.size());
        QCOMPARE(count->lineList()->lineCount(), 10000);
        for (int i = 0; i < counts.size(); ++i) {
            CountItemCard *card = count->cards()[i];
            auto *edit = qobject_cast<QLineEdit *>(card->countField()->editor());
            edit->setFocus();
            edit->selectAll();
            for (const QChar digit : counts[i]) {
                QTest::keyClick(edit, digit.toLatin1());
                // qWait runs the event loop, so writes and the lines coming back can arrive
                // between two keys. In a burst no such pause is made.
                if (keyPauseMs > 0)
                    QTest::qWait(keyPauseMs);
            }
        }
        for (int i = 0; i < counts.size(); ++i) {
            // Builds the id as the insert did, padded to five digits: position 0 is line-00001.
            // The cards are thus expected in the order of the ids.
            const QString id = QStringLiteral("line-%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            QTRY_COMPARE(s.value(QStringLiteral("SELECT counted_quantity FROM stock_take_items WHERE id = ?"), {id}), counts[i]);
        }
        // Once every count has come back, the fields and the list still read what was typed.
        QTRY_COMPARE(count->progressText(), QStringLiteral("5/10000 counted"));
        // Gives a late refresh time to arrive and do its damage, since the fields below are read
        // once without waiting.
        test::settle(3);
        for (int i = 0; i < counts.size(); ++i) {
            CountItemCard *card = count->cards()[i];
            QCOMPARE(card->countField()->text(), counts[i]);
            QCOMPARE(card->line().countedQuantity, counts[i].toDouble());
            // Each line holds 3 in the system, so 98765 gives 98762 and 7 gives 4.
            QCOMPARE(card->line().variance, counts[i].toDouble() - 3);
        }
    }

    // The figures run over every line whatever the view.
    void reportFigures()
    {
        StockTakeWithItems take;
        take.stockTake.id = QStringLiteral("st-1");
        // Two surpluses and one shortage: 2 + 0.5 = 2.5 over and 3 under, on three lines with a
        // variance.
        for (double variance : {2.0, 0.5, -3.0}) {
            StockTakeItem item;
            item.id = QString::number(variance);
            item.variance = variance;
            item.countedAt = QDateTime::currentDateTime();
            take.items.push_back(item);
        }
        // Never counted: unchanged, not a shortage of the 130 it holds.
        StockTakeItem uncounted;
        // countedAt is left unset, and that is what marks the line as uncounted. Its stored
        // variance of -130 must not reach the figures.
        uncounted.systemQuantity = 130;
        uncounted.variance = -130;
        take.items.push_back(uncounted);
        StockTakeReportFigures figures = StockTakeReportFigures::of(take);
        QCOMPARE(figures.total, 4);
        QCOMPARE(figures.matched, 1);
        QCOMPARE(figures.withVariance, 3);
        QCOMPARE(varianceText(figures.surplus), QStringLiteral("+2.50"));
        // The shortage is kept as a positive amount, so it is negated for display. A whole number
        // has no decimals, while 2.5 is shown with two.
        QCOMPARE(varianceText(-figures.shortage), QStringLiteral("-3"));
        QCOMPARE(reportLines(take.items, QStringLiteral("matched")).size(), size_t(1));
        // Without the uncounted line the total and the matched count each fall by one, while
        // surplus and shortage stay the same: it had added nothing to them.
        take.items.pop_back();
        figures = StockTakeReportFigures::of(take);
        QCOMPARE(figures.total, 3);
        QCOMPARE(figures.matched, 0);
        QCOMPARE(figures.withVariance, 3);
        QCOMPARE(varianceText(figures.surplus), QStringLiteral("+2.50"));
        QCOMPARE(varianceText(-figures.shortage), QStringLiteral("-3"));
    }

    void dateRange()
    {
        // Half an hour before midnight on the 17th, the range still ends on the 18th: the last day
        // is the one after today, whatever the time. The first day is fixed.
        const StockTakeDateRange range = stockTakeDateRange(QDateTime(QDate(2026, 12, 17), QTime(23, 30)));
        QCOMPARE(range.first, QDate(2020, 1, 1));
        QCOMPARE(range.last, QDate(2026, 12, 18));
    }

    void varianceTexts_data()
    {
        QTest::addColumn<double>("variance");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        QTest::newRow("surplus") << 3.0 << "+3" << int(VarianceTone::surplus);
        QTest::newRow("shortage") << -1.5 << "-1.50" << int(VarianceTone::shortage);
        // A variance of zero has no sign and a tone of its own.
        QTest::newRow("match") << 0.0 << "0" << int(VarianceTone::match);
    }
    void varianceTexts()
    {
        QFETCH(double, variance);
        QFETCH(QString, text);
        QFETCH(int, tone);
        VariancePill pill(variance);
        QCOMPARE(pill.text(), text);
        QCOMPARE(int(pill.tone()), tone);
    }

    void percents_data()
    {
        QTest::addColumn<int>("counted");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("none") << 0 << 3 << 0;
        QTest::newRow("a third") << 1 << 3 << 33;
        // The percentage is rounded, not cut off: 2 of 3 is 66.7 and gives 67, while 1 of 3 is
        // 33.3 and gives 33.
        QTest::newRow("two thirds") << 2 << 3 << 67;
        // A stock take without lines gives 0 and must not divide by zero.
        QTest::newRow("no lines") << 0 << 0 << 0;
    }
    void percents()
    {
        QFETCH(int, counted);
        QFETCH(int, total);
        QFETCH(int, percent);
        QCOMPARE(countedPercent(counted, total), percent);
    }

private:
    // Clicks Complete and says yes to the question that follows. A failed QVERIFY leaves only this
    // helper, not the test that called it, so the caller goes on to its own wait for the report
    // screen.
    void completeFromCount(StockTakeSession &s, StockTakeCountScreen *count)
    {
        QTest::mouseClick(count->completeButton(), Qt::LeftButton);
        QVERIFY(s.answer(true));
    }
};

// Supplies the program's main for this class. Because the Q_OBJECT class is defined in a .cpp, its
// .moc file has to be included after it.
VELMORA_TEST_MAIN(StockTakeScreensTest)
#include "tst_stock_take_screens.moc"
