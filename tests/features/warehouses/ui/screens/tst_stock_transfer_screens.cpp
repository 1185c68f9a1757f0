// The transfer screens in the signed-in shell: a transfer made on the form, confirmed and received
// on its detail with the stock and the outbound queue checked at each step; the form's defaults,
// lines and quantities; the product picker; the detail per status; and the list with its filter.
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/screens/stock_transfer_create_screen.h"
#include "features/warehouses/ui/screens/stock_transfer_detail_screen.h"
#include "features/warehouses/ui/screens/stock_transfers_screen.h"
#include "features/warehouses/ui/screens/warehouses_screen.h"
#include "features/warehouses/ui/widgets/transfer_card.h"
#include "features/warehouses/ui/widgets/transfer_product_picker.h"
#include "features/warehouses/ui/widgets/transfer_status.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text_field.h"
#include "support/ui/box_bevel.h"
#include "support/test_main.h"
#include "support/ui/drawn_text.h"
#include "features/warehouses/ui/stock_ui_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>

using namespace velmora;
using test::StockSession;

namespace {

// These ids are also written out in an expected database string ("draft w-main w-shop ...") in
// transferFromFormToReceipt, so a changed value has to be changed there too.
const QString kMain = QStringLiteral("w-main");
const QString kShop = QStringLiteral("w-shop");
const QString kYard = QStringLiteral("w-yard");
// A step's endpoint carries the transfer's id, which must be a UUID then.
const QString kTransfer = QStringLiteral("6f1d2c3b-4a51-4c59-9a3e-0b6c2f7e4d1a");

// Two active warehouses (the main one the default) and, unless told otherwise, a third.
void warehouses(StockSession &s, bool withYard = true)
{
    // The orders 1, 2 and 3 settle what the form offers at first: the main warehouse as source,
    // being the default, and the shop as destination, being the next in order.
    s.warehouse(kMain, QStringLiteral("الرئيسي"), QStringLiteral("Main"), QStringLiteral("MAIN"), {.isDefault = true, .sortOrder = 1});
    s.warehouse(kShop, QStringLiteral("المحل"), QStringLiteral("Shop"), QStringLiteral("SHOP"), {.sortOrder = 2});
    // Without the yard the shop is the sole possible destination. With it each side of the form
    // has a second choice, which the tests on switching warehouses need.
    if (withYard)
        s.warehouse(kYard, QStringLiteral("الساحة"), QStringLiteral("Yard"), QStringLiteral("YARD"), {.sortOrder = 3});
}

// Writes the transfer straight into the table, past the form and the store's steps. So nothing is
// queued and no stock is moved by it, whatever status it is given; an "in_transit" transfer made
// here has not taken its goods from the source. The source is the main warehouse, and the status
// is free text, so one the app does not know can be stored as well.
void transfer(StockSession &s, const QString &id, const QString &number, const QString &status, int daysAgo,
              const QString &to = kShop, bool synced = false)
{
    // One moment serves as both the transfer's date and its creation time, so the order of the
    // list and the date on a card agree whichever of the two they are taken from.
    const QDateTime when = QDateTime::currentDateTime().addDays(-daysAgo);
    test::result(s.db->into(s.db->stockTransfers())
                     .insert(StockTransfersCompanion::insert(id, number, kMain, to, when,
                                                             {.status = status, .synced = synced, .createdAt = when})));
}

// The item's id is built from the transfer and the product, as in "t-1-p-rice", so with this
// helper a product should be added to a transfer once. The name is stored on the item itself,
// which lets a test show lines for products it never created.
void transferItem(StockSession &s, const QString &transferId, const QString &productId, const QString &name, double quantity)
{
    test::result(s.db->into(s.db->stockTransferItems())
                     .insert(StockTransferItemsCompanion::insert(transferId + QLatin1Char('-') + productId, transferId, productId,
                                                                 quantity, {.productName = name})));
}

QString stockOf(StockSession &s, const QString &warehouseId, const QString &productId)
{
    return s.value(QStringLiteral("SELECT quantity FROM warehouse_stocks WHERE warehouse_id = ? AND product_id = ?"),
                   {warehouseId, productId});
}

// The queue's endpoints, oldest first, with the transfer's id written as ":id". A transfer the
// server has not numbered yet is named by its local id, which the push swaps for the server's.
QString queued(StockSession &s, const QString &transferId)
{
    // The inner query sorts before group_concat joins, so the text shows the order in which the
    // steps were queued. With the id replaced, "/stock-transfers/%LOCAL_6f1d...%/confirm" reads
    // "/stock-transfers/%LOCAL_:id%/confirm", and one expected text fits ids made during the run.
    return s.value(QStringLiteral("SELECT group_concat(endpoint, ' ') FROM (SELECT endpoint FROM sync_queue ORDER BY id)"))
        .replace(transferId, QStringLiteral(":id"));
}

// Ends the names of screenshots, so runs of one test in several languages and widths do not
// overwrite each other: "ar" at 400 gives "ar-phone", "en" at 1100 gives "en-tablet".
QString tag(const QString &language, int width)
{
    return language + (width < 600 ? QStringLiteral("-phone") : QStringLiteral("-tablet"));
}

// Returns null when no picker shows up in time, so callers check the result with QVERIFY before
// they use it. The waits themselves do not fail the test.
TransferProductPicker *openPicker(StockSession &s, StockTransferCreateScreen *screen)
{
    QTest::mouseClick(screen->addItemButton(), Qt::LeftButton);
    // The pointer is set inside the condition, so it holds what the last look at the window found.
    TransferProductPicker *picker = nullptr;
    (void)QTest::qWaitFor([&] { return (picker = s.window()->findChild<TransferProductPicker *>()) != nullptr; });
    // The products arrive after the sheet does. Either a name or the "nothing found" state ends
    // the wait, so an empty list does not run into the timeout.
    if (picker)
        (void)QTest::qWaitFor([&] { return !picker->listedNames().isEmpty() || picker->showsNothingFound(); });
    return picker;
}

// Waits for the sheet of the picker to go.
bool pickerGone(StockSession &s)
{
    // The picker is looked up anew on each try, as a pointer kept from before could outlive the
    // widget. Gone means one of three things: the widget no longer exists, it has no modal layer,
    // or its layer has finished while the widget still waits to be deleted.
    return QTest::qWaitFor([&] {
        auto *picker = s.window()->findChild<TransferProductPicker *>();
        return !picker || !VModalLayer::of(picker) || VModalLayer::of(picker)->isFinished();
    });
}

// Types by key events instead of setText, because QLineEdit applies its validator to typed input
// and not to text set by code. The tests on refused letters and signs depend on that.
void typeQuantity(TransferLineCard *line, const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(line->quantityField()->editor());
    edit->setFocus();
    edit->selectAll();
    // The old text is removed by a key of its own, since an empty text types nothing: without this
    // step the "nothing" case would leave the initial "1" in the field.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Builds what the picker would hand over without touching the database. A test can therefore add a
// line for a product that has no row, which is how savingRefusedSaysWhy gets a product the store
// cannot find.
PickedProduct picked(const QString &id, const QString &name, std::optional<QString> variantId = std::nullopt,
                     const QString &variantName = {})
{
    PickedProduct p;
    p.product.id = id;
    p.product.name = name;
    // The variant stays unset unless an id is given; a line tells a plain product from a variant
    // by this, and names the latter "Shirt - Red".
    if (variantId) {
        ProductVariant v;
        v.id = *variantId;
        v.productId = id;
        v.name = variantName;
        p.variant = v;
    }
    return p;
}

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the one
// it is named after. Tests that need the app build a StockSession of their own, so no database,
// queue or open screen carries over from one test or row to the next, and they can run alone or in
// any order.
class StockTransferScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // From the empty list through the form, the picker, confirming and receiving, back to the list.
    void transferFromFormToReceipt_data()
    {
        // Columns are fetched by name with QFETCH, so a name and type here must match those in the
        // test. The four rows pair both languages with a width on either side of the 600 at which
        // tag() changes.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("English, tablet") << "en" << 1100;
        QTest::newRow("Arabic, phone") << "ar" << 400;
        QTest::newRow("Arabic, tablet") << "ar" << 1100;
        QTest::newRow("English, phone") << "en" << 400;
    }
    void transferFromFormToReceipt()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        const bool arabic = language == QLatin1String("ar");
        const QString shot = tag(language, width);
        StockSession s(language, width, 800);
        // With two warehouses the form has nothing to choose: main to shop is the one route in
        // that direction, and the expected ids below rest on it.
        warehouses(s, false);
        s.product(QStringLiteral("p-rice"), QStringLiteral("Rice"), 5);
        // The 5 held here is the start of the sums below: it is the line's available quantity, and
        // what confirming a transfer of 8 is taken from.
        s.stock(kMain, QStringLiteral("p-rice"), 5);

        auto *list = s.open<StockTransfersScreen>(QStringLiteral("/warehouses/transfers"));
        QVERIFY(list);
        // Screens fill from queries that finish later, so the first look at loaded data is a
        // retrying QTRY check. A plain QVERIFY here could run before the rows arrive.
        QTRY_VERIFY(list->showsEmptyState());
        s.screenshot(QStringLiteral("transfers-empty-") + shot);
        QTest::mouseClick(list->newButton(), Qt::LeftButton);
        StockTransferCreateScreen *form = nullptr;
        // The assignment is part of the tested expression, so it runs on every try and the pointer
        // is set by the try that succeeds.
        QTRY_VERIFY((form = s.current<StockTransferCreateScreen>()) != nullptr);
        QTRY_VERIFY(form->showsForm());
        QCOMPARE(form->sourceId(), kMain);
        QCOMPARE(form->destinationId(), kShop);
        // There is no line yet, and a transfer without lines cannot be saved.
        QVERIFY(!form->saveButton()->isEnabled());
        s.screenshot(QStringLiteral("transfer-new-") + shot);

        TransferProductPicker *picker = openPicker(s, form);
        QVERIFY(picker);
        QTRY_COMPARE(picker->listedNames(), QStringList{"Rice"});
        // Waits until the sheet is fully shown, so that the picture does not catch it halfway
        // through opening.
        s.waitShown(picker);
        s.screenshot(QStringLiteral("transfer-picker-") + shot);
        picker->tapProduct(0);
        QVERIFY(pickerGone(s));
        QTRY_COMPARE(form->lines().size(), 1);
        TransferLineCard *line = form->lines().front();
        // A new line starts at 1, which is within the 5 held, so it does not warn. The available
        // quantity is read from the database and comes a little later, hence the retry on the next
        // line.
        QCOMPARE(line->quantityField()->text(), QStringLiteral("1"));
        QTRY_COMPARE(line->available(), std::optional<double>(5));
        QVERIFY(!line->warns());

        // Asking for more than the source holds warns, and is still allowed: the server decides.
        typeQuantity(line, QStringLiteral("8"));
        // 8 against 5 available. The warning shows in three ways checked here: the flag, the
        // border's colour, and the text, which stands in brackets only while the line warns.
        QVERIFY(line->warns());
        QCOMPARE(line->borderColor(), ResponsiveContext(line).theme()->kit.warn);
        QCOMPARE(line->availabilityText(), arabic ? QStringLiteral("(المتاح في المصدر: 5)") : QStringLiteral("(Available in source: 5)"));
        QVERIFY(form->saveButton()->isEnabled());
        // The blanks at both ends are there to be trimmed: the stored notes and the detail are
        // expected to read "For the weekend" without them.
        form->notesField()->setText(QStringLiteral("  For the weekend  "));
        test::settle(2);
        s.screenshot(QStringLiteral("transfer-new-warning-") + shot);

        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QCOMPARE(s.waitForToast(arabic ? QStringLiteral("تم إنشاء التحويل") : QStringLiteral("Transfer created")), VToastKind::ok);
        StockTransferDetailScreen *detail = nullptr;
        QTRY_VERIFY((detail = s.current<StockTransferDetailScreen>()) != nullptr);
        // This is the sole transfer in the session's database, so the queries here need no
        // condition. The id is made while saving and has to be read back.
        const QString id = s.value(QStringLiteral("SELECT id FROM stock_transfers"));
        QCOMPARE(detail->transferId(), id);
        // One joined text checks four columns at once, and a failure prints them all. The ids and
        // the status are plain values, so the text is the same in both languages.
        QCOMPARE(s.value(QStringLiteral("SELECT status || ' ' || from_warehouse_id || ' ' || to_warehouse_id || ' ' || notes "
                                        "FROM stock_transfers")),
                 QStringLiteral("draft w-main w-shop For the weekend"));
        QCOMPARE(s.value(QStringLiteral("SELECT quantity FROM stock_transfer_items")), QStringLiteral("8"));
        // Saving queues the creation at once, as a single entry. Later steps are expected to be
        // added behind it, not to replace it.
        QCOMPARE(queued(s, id), QStringLiteral("/stock-transfers/store"));
        // A draft moves nothing yet.
        QCOMPARE(stockOf(s, kMain, QStringLiteral("p-rice")), QStringLiteral("5"));

        // A whole quantity is written without decimals; detailPerStatus has the other case, where
        // 2.5 reads "2.50".
        QTRY_COMPARE(detail->itemTexts(), QStringList{"Rice × 8"});
        QCOMPARE(detail->fromText(), arabic ? QStringLiteral("الرئيسي") : QStringLiteral("Main"));
        QCOMPARE(detail->toText(), arabic ? QStringLiteral("المحل") : QStringLiteral("Shop"));
        QCOMPARE(detail->notesText(), QStringLiteral("For the weekend"));
        // The transfer was made on this device and has no number from the server yet, and the
        // detail says so with this line.
        QVERIFY(detail->showsPlaceholderLine());
        QVERIFY(detail->primaryButton());
        QCOMPARE(detail->primaryButton()->label(), arabic ? QStringLiteral("تأكيد التحويل") : QStringLiteral("Confirm transfer"));
        test::settle(2);
        s.screenshot(QStringLiteral("transfer-detail-draft-") + shot);

        QTest::mouseClick(detail->primaryButton(), Qt::LeftButton);
        // The button opens a question first. Nothing is stored until it is answered, which
        // aQuestionDismissedRunsNothing checks for the other answer.
        QVERIFY(s.dialog());
        s.waitShown(s.dialog());
        s.screenshot(QStringLiteral("transfer-confirm-dialog-") + shot);
        QVERIFY(s.answer(true));
        QCOMPARE(s.waitForToast(arabic ? QStringLiteral("تم تأكيد التحويل") : QStringLiteral("Transfer confirmed")), VToastKind::ok);
        // 5 held less 8 sent gives -3. Stock may go below zero here, in keeping with a form that
        // warns but does not refuse.
        QCOMPARE(stockOf(s, kMain, QStringLiteral("p-rice")), QStringLiteral("-3"));
        // The creation has not been pushed, so the step's endpoint holds the local id inside the
        // %LOCAL_...% mark. The creation must stay ahead of it, because the server's id is known
        // only after that.
        QCOMPARE(queued(s, id), QStringLiteral("/stock-transfers/store /stock-transfers/%LOCAL_:id%/confirm"));
        // The button may be absent for a moment while the screen follows the new status, so the
        // test reads an empty label then instead of using a null pointer, and tries again.
        QTRY_COMPARE(detail->primaryButton() ? detail->primaryButton()->label() : QString(),
                     arabic ? QStringLiteral("استلام التحويل") : QStringLiteral("Receive transfer"));
        QVERIFY(detail->primaryButton()->isEnabled());
        s.screenshot(QStringLiteral("transfer-detail-in-transit-") + shot);

        QTest::mouseClick(detail->primaryButton(), Qt::LeftButton);
        QVERIFY(s.answer(true));
        QCOMPARE(s.waitForToast(arabic ? QStringLiteral("تم استلام التحويل") : QStringLiteral("Transfer received")), VToastKind::ok);
        // The shop had no row for rice and now holds 8. The main warehouse stays at -3: the goods
        // leave the source at confirmation, and receiving must not take them a second time.
        QCOMPARE(stockOf(s, kShop, QStringLiteral("p-rice")), QStringLiteral("8"));
        QCOMPARE(stockOf(s, kMain, QStringLiteral("p-rice")), QStringLiteral("-3"));
        QCOMPARE(s.value(QStringLiteral("SELECT status FROM stock_transfers")), QStringLiteral("received"));
        QCOMPARE(queued(s, id), QStringLiteral("/stock-transfers/store /stock-transfers/%LOCAL_:id%/confirm /stock-transfers/%LOCAL_:id%/receive"));
        // Received is an end state, so both the next step and cancelling are gone.
        QTRY_VERIFY(!detail->primaryButton());
        QVERIFY(!detail->cancelButton());
        s.screenshot(QStringLiteral("transfer-detail-received-") + shot);

        // The form was replaced by the detail: back leads to the list.
        QTest::mouseClick(detail->appBar()->backButton(), Qt::LeftButton);
        // The list is taken from the shell again, so the checks below work on the screen that is
        // showing now.
        QTRY_VERIFY((list = s.current<StockTransfersScreen>()) != nullptr);
        QTRY_COMPARE(list->transfers().size(), size_t(1));
        // The data can be there before the cards are built from it, so the events are let run
        // before the cards are counted.
        test::settle(2);
        QCOMPARE(list->cards().size(), 1);
        QCOMPARE(list->cards().front()->statusText(), arabic ? QStringLiteral("مستلم") : QStringLiteral("Received"));
        s.screenshot(QStringLiteral("transfers-") + shot);
    }

    // A warehouse box is the app's rounded box alone: no platform drop-down paints its bevel, a dark
    // edge, along the box's end, in either direction.
    void warehouseBoxesDrawNoPlatformBevel_data()
    {
        // The two languages stand for the two directions, as the end of the box is on the right in
        // English and on the left in Arabic.
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void warehouseBoxesDrawNoPlatformBevel()
    {
        QFETCH(QString, language);
        StockSession s(language);
        warehouses(s, false);
        auto *form = s.open<StockTransferCreateScreen>(QStringLiteral("/warehouses/transfers/new"));
        QVERIFY(form);
        QTRY_VERIFY(form->showsForm());
        // The helper returns a description, empty when no dark pixel is found. Comparing it with
        // an empty text makes a failure print what was found, and in which box the loop then stood
        // can be told from that run.
        for (QComboBox *box : {form->fromBox(), form->toBox()})
            QCOMPARE(test::darkPixelAtBoxEnd(box), QString());
    }

    void formNeedsTwoActiveWarehouses()
    {
        StockSession s;
        s.warehouse(kMain, QStringLiteral("الرئيسي"), QStringLiteral("Main"), QStringLiteral("MAIN"));
        // The shop exists but is switched off, so just one warehouse can take part and there is no
        // possible destination.
        s.warehouse(kShop, QStringLiteral("المحل"), QStringLiteral("Shop"), QStringLiteral("SHOP"), {.isActive = false});
        auto *form = s.open<StockTransferCreateScreen>(QStringLiteral("/warehouses/transfers/new"));
        QVERIFY(form);
        QTRY_VERIFY(form->showsEmptyState());
        // The button is hidden here, not merely disabled as it is on a form without lines.
        QVERIFY(!form->saveButton()->isVisible());
        QCOMPARE(form->emptyState()->titleText()->text(), QStringLiteral("No warehouses yet"));
        s.screenshot(QStringLiteral("transfer-new-no-warehouses-en"));

        // A second one switched on makes the form.
        s.update(QStringLiteral("warehouses"), QStringLiteral("UPDATE warehouses SET is_active = 1 WHERE id = ?"), {kShop});
        QTRY_VERIFY(form->showsForm());
        QCOMPARE(form->sourceId(), kMain);
        QCOMPARE(form->destinationId(), kShop);
    }

    void sourceDefaults_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("mainIsDefault");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        // The device's own warehouse wins over the default. The destination is then the main one
        // although the shop sorts ahead of it (2 against 9), so the default comes first on that
        // side too.
        QTest::newRow("the device's warehouse") << kYard << true << kYard << kMain;
        // "w-off" is created below but inactive, while "w-none" in the next row is never created.
        // Both must be passed over as if the device had no warehouse set.
        QTest::newRow("device's warehouse switched off: the default") << QStringLiteral("w-off") << true << kMain << kShop;
        QTest::newRow("device's warehouse gone: the default") << QStringLiteral("w-none") << true << kMain << kShop;
        QTest::newRow("none: the default") << QString() << true << kMain << kShop;
        // With no default flagged, the order alone decides: main has 1, the shop 2 and the yard 3,
        // which gives main as source and the shop as destination.
        QTest::newRow("no default: the first") << QString() << false << kMain << kShop;
    }
    void sourceDefaults()
    {
        QFETCH(QString, device);
        QFETCH(bool, mainIsDefault);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        StockSession s;
        // The shop sorts after the yard's default so "the default" is not merely "the first".
        s.warehouse(kYard, QStringLiteral("الساحة"), QStringLiteral("Yard"), QStringLiteral("YARD"), {.sortOrder = 3});
        // As the default, main gets order 9, behind the shop and the yard, so choosing it can only
        // come from the flag. Without the flag it gets 1, so that it is the first by order.
        s.warehouse(kMain, QStringLiteral("الرئيسي"), QStringLiteral("Main"), QStringLiteral("MAIN"),
                    {.isDefault = mainIsDefault, .sortOrder = mainIsDefault ? 9 : 1});
        s.warehouse(kShop, QStringLiteral("المحل"), QStringLiteral("Shop"), QStringLiteral("SHOP"), {.sortOrder = 2});
        s.warehouse(QStringLiteral("w-off"), QStringLiteral("مغلق"), QStringLiteral("Closed"), QStringLiteral("OFF"), {.isActive = false});
        // Set before the form opens, because the form picks its defaults from it. An empty name
        // leaves the setting untouched, which is the "none" case.
        if (!device.isEmpty())
            test::finish(s.scope().notifier(defaultDeviceWarehouseProvider)->set(device));
        auto *form = s.open<StockTransferCreateScreen>(QStringLiteral("/warehouses/transfers/new"));
        QVERIFY(form);
        QTRY_VERIFY(form->showsForm());
        if (!mainIsDefault)
            QCOMPARE(form->fromChoices().value(0), kMain); // the first by sort order
        QCOMPARE(form->sourceId(), source);
        QCOMPARE(form->destinationId(), destination);
        // The form's own state and the entry shown in each box are checked separately, as one
        // could change without the other. The entry's data is the warehouse id and does not depend
        // on the language.
        QCOMPARE(form->fromBox()->currentData().toString(), source);
        QCOMPARE(form->toBox()->currentData().toString(), destination);
    }

    void eachSideOffersAllButTheOther()
    {
        StockSession s;
        warehouses(s);
        auto *form = s.open<StockTransferCreateScreen>(QStringLiteral("/warehouses/transfers/new"));
        QVERIFY(form);
        QTRY_VERIFY(form->showsForm());
        // With main to shop chosen, the source offers everything but the shop and the destination
        // everything but main. No choice can therefore make both sides the same warehouse.
        QCOMPARE(form->fromChoices(), (QStringList{kMain, kYard}));
        QCOMPARE(form->toChoices(), (QStringList{kShop, kYard}));

        // Choosing the yard as source takes it off the destinations, and gives back the main one.
        Q_EMIT form->fromBox()->activated(form->fromChoices().indexOf(kYard));
        QCOMPARE(form->sourceId(), kYard);
        QCOMPARE(form->fromChoices(), (QStringList{kMain, kYard}));
        QCOMPARE(form->toChoices(), (QStringList{kMain, kShop}));
        QCOMPARE(form->fromBox()->currentData().toString(), kYard);
        // The shop does not clash with the new source, so the destination is kept.
        QCOMPARE(form->toBox()->currentData().toString(), kShop);
        // The index is looked up in the list as it is now, {main, shop}; the positions moved when
        // the source changed, so an index from before would be wrong.
        Q_EMIT form->toBox()->activated(form->toChoices().indexOf(kMain));
        QCOMPARE(form->destinationId(), kMain);
        QCOMPARE(form->fromChoices(), (QStringList{kShop, kYard}));
    }

    void lineFollowsTheSource()
    {
        StockSession s;
        warehouses(s);
        s.product(QStringLiteral("p-rice"), QStringLiteral("Rice"), 9);
        // 2 in the main warehouse and 7 in the yard lie on either side of the 5 typed below, so
        // changing the source alone must turn the warning off.
        s.stock(kMain, QStringLiteral("p-rice"), 2);
        s.stock(kYard, QStringLiteral("p-rice"), 7);
        auto *form = s.open<StockTransferCreateScreen>(QStringLiteral("/warehouses/transfers/new"));
        QVERIFY(form);
        QTRY_VERIFY(form->showsForm());
        // Adds the line directly, without the picker, which has a test of its own.
        form->addLine(picked(QStringLiteral("p-rice"), QStringLiteral("Rice")));
        TransferLineCard *line = form->lines().front();
        typeQuantity(line, QStringLiteral("5"));
        QTRY_VERIFY(line->warns());
        Q_EMIT form->fromBox()->activated(form->fromChoices().indexOf(kYard));
        // The line now asks the yard, and the answer comes later. Once 7 is there, 5 is within it:
        // the warning goes, the text loses its brackets, and the typed 5 is left alone.
        QTRY_COMPARE(line->available(), std::optional<double>(7));
        QVERIFY(!line->warns());
        QCOMPARE(line->availabilityText(), QStringLiteral("Available in source: 7"));
        QCOMPARE(line->quantityField()->text(), QStringLiteral("5"));
        // What the source holds is followed as it changes.
        s.update(QStringLiteral("warehouse_stocks"), QStringLiteral("UPDATE warehouse_stocks SET quantity = 4 WHERE warehouse_id = ?"), {kYard});
        // The yard's stock drops from 7 to 4 under an open form, and 5 is again too much.
        QTRY_VERIFY(line->warns());
        QCOMPARE(line->availabilityText(), QStringLiteral("(Available in source: 4)"));
    }

    void aProductOrVariantIsOneLine()
    {
        StockSession s;
        warehouses(s);
        auto *form = s.open<StockTransferCreateScreen>(QStringLiteral("/warehouses/transfers/new"));
        QVERIFY(form);
        QTRY_VERIFY(form->showsForm());
        form->addLine(picked(QStringLiteral("p-rice"), QStringLiteral("Rice")));
        // The 3 marks the first line, so that adding the same rice again can be seen neither to
        // add to the quantity nor to reset it to 1.
        typeQuantity(form->lines().front(), QStringLiteral("3"));
        form->addLine(picked(QStringLiteral("p-rice"), QStringLiteral("Rice")));
        form->addLine(picked(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), QStringLiteral("v-red"), QStringLiteral("Red")));
        form->addLine(picked(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), QStringLiteral("v-blue"), QStringLiteral("Blue")));
        // Product and variant together identify a line. Five additions make three lines: the
        // second rice and the second red shirt are dropped, while blue is a line of its own though
        // the product is the same.
        form->addLine(picked(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), QStringLiteral("v-red"), QStringLiteral("Red")));
        QStringList names;
        for (TransferLineCard *line : form->lines())
            names << line->displayName();
        QCOMPARE(names, (QStringList{"Rice", "Shirt - Red", "Shirt - Blue"}));
        // The line kept is untouched.
        QCOMPARE(form->lines().front()->quantityField()->text(), QStringLiteral("3"));

        QVERIFY(form->saveButton()->isEnabled());
        QTest::mouseClick(form->lines().front()->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(form->lines().size(), 2);
        QCOMPARE(form->lines().front()->displayName(), QStringLiteral("Shirt - Red"));
        QTest::mouseClick(form->lines().front()->deleteButton(), Qt::LeftButton);
        // Pressed without a wait in between, so the line deleted before must already have left
        // lines() for the next one to be at the front.
        QTest::mouseClick(form->lines().front()->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(form->lines().isEmpty());
        QVERIFY(!form->saveButton()->isEnabled());
    }

    void typedQuantityDecidesSave_data()
    {
        // "typed" goes in as keys, "kept" is what the field then shows, and "canSave" is what the
        // form makes of it. Keeping them apart tells input the field refuses from input it accepts
        // but that is no usable quantity.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("whole") << "8" << "8" << true;
        QTest::newRow("fraction") << "0.25" << "0.25" << true;
        QTest::newRow("zero") << "0" << "0" << false;
        QTest::newRow("nothing") << "" << "" << false;
        // A point is kept, as it may be the start of ".5", but by itself it counts as zero and
        // blocks saving.
        QTest::newRow("a point alone") << "." << "." << false;
        QTest::newRow("letters are not taken") << "x" << "" << false;
        // The minus is dropped and the 2 after it stays, so the line holds a valid 2 and can be
        // saved.
        QTest::newRow("a sign is not taken") << "-2" << "2" << true;
    }
    void typedQuantityDecidesSave()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, canSave);
        StockSession s;
        warehouses(s);
        auto *form = s.open<StockTransferCreateScreen>(QStringLiteral("/warehouses/transfers/new"));
        QVERIFY(form);
        QTRY_VERIFY(form->showsForm());
        form->addLine(picked(QStringLiteral("p-rice"), QStringLiteral("Rice")));
        // The first line keeps its valid 1 and the text is typed into the second, so the failing
        // rows show that one bad line is enough to block the whole form.
        form->addLine(picked(QStringLiteral("p-tea"), QStringLiteral("Tea")));
        typeQuantity(form->lines().back(), typed);
        QCOMPARE(form->lines().back()->quantityField()->text(), kept);
        QCOMPARE(form->saveButton()->isEnabled(), canSave);
    }

    // Zero stands for text that gives no usable quantity. The form treats zero as not ready to
    // save, so unreadable text needs no error path of its own.
    void quantityText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("quantity");
        QTest::newRow("blanks around") << " 2.5 " << 2.5;
        QTest::newRow("nothing") << "" << 0.0;
        QTest::newRow("a point alone") << "." << 0.0;
        QTest::newRow("not a number") << "abc" << 0.0;
        // QString's own conversion reads "inf" and "nan" as numbers, so they must be turned to
        // zero on purpose. An infinite quantity would otherwise pass a check for being above zero.
        QTest::newRow("infinity") << "inf" << 0.0;
        QTest::newRow("not a number, spelled") << "nan" << 0.0;
        QTest::newRow("too large for a double") << "1e999" << 0.0;
        // The digits and the decimal sign between them are both Arabic here; reading the digits
        // alone would not give 2.5.
        QTest::newRow("arabic-indic digits") << "٢٫٥" << 2.5;
        QTest::newRow("persian digits") << "۷" << 7.0;
    }
    void quantityText()
    {
        QFETCH(QString, text);
        QFETCH(double, quantity);
        QCOMPARE(transferLineQuantity(text), quantity);
    }

    void savingRefusedSaysWhy()
    {
        StockSession s;
        warehouses(s);
        auto *form = s.open<StockTransferCreateScreen>(QStringLiteral("/warehouses/transfers/new"));
        QVERIFY(form);
        QTRY_VERIFY(form->showsForm());
        // A product the device no longer has.
        form->addLine(picked(QStringLiteral("p-gone"), QStringLiteral("Gone")));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        // The reason is expected in Arabic though this session is in English: the store's message
        // is shown as it stands.
        QCOMPARE(s.waitForToast(QStringLiteral("الصنف غير موجود محلياً")), VToastKind::danger);
        // After a refusal the same form stays open and its button comes back, so the lines can be
        // changed and saved again.
        QCOMPARE(s.current<StockTransferCreateScreen>(), form);
        QTRY_VERIFY(form->saveButton()->isEnabled());
        // The refusal must leave nothing behind, neither a transfer without its lines nor a queue
        // entry that would be pushed later.
        QCOMPARE(s.value(QStringLiteral("SELECT count(*) FROM stock_transfers")), QStringLiteral("0"));
        QCOMPARE(s.value(QStringLiteral("SELECT count(*) FROM sync_queue")), QStringLiteral("0"));
    }

    void pickerListsActiveProductsThenVariants_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("English, tablet") << "en" << 1100;
        QTest::newRow("Arabic, phone") << "ar" << 400;
    }
    void pickerListsActiveProductsThenVariants()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        StockSession s(language, width, 800);
        warehouses(s);
        // Rice is the one product given a code, so the check for "R-1" below has a single label to
        // find.
        s.product(QStringLiteral("p-rice"), QStringLiteral("Rice"), 5, {.code = QStringLiteral("R-1")});
        s.product(QStringLiteral("p-tea"), QStringLiteral("Old tea"), 5, {.active = false});
        s.product(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), 0, {.hasVariants = true});
        s.product(QStringLiteral("p-cap"), QStringLiteral("Cap"), 0, {.hasVariants = true});
        // Writes a variant straight into its table. The flag matters most: the shirt has one
        // active variant and one switched off, while the cap has none that is active.
        auto variant = [&](const QString &id, const QString &productId, const QString &name, bool active) {
            test::result(s.db->into(s.db->productVariants())
                             .insert(ProductVariantsCompanion::insert(id, productId, name, {.active = active})));
        };
        variant(QStringLiteral("v-red"), QStringLiteral("p-shirt"), QStringLiteral("Red"), true);
        variant(QStringLiteral("v-blue"), QStringLiteral("p-shirt"), QStringLiteral("Blue"), false);
        variant(QStringLiteral("v-old"), QStringLiteral("p-cap"), QStringLiteral("Old"), false);
        s.stock(kMain, QStringLiteral("p-rice"), 5);
        // A stored zero, not a missing row, so that the picker has a quantity to show for the red
        // shirt and the line has one to compare with.
        s.stock(kMain, QStringLiteral("p-shirt"), 0, QStringLiteral("v-red"));

        auto *form = s.open<StockTransferCreateScreen>(QStringLiteral("/warehouses/transfers/new"));
        QVERIFY(form);
        QTRY_VERIFY(form->showsForm());
        TransferProductPicker *picker = openPicker(s, form);
        QVERIFY(picker);
        // Sorted by name, not in the order they were added (rice, shirt, cap). The switched off
        // "Old tea" is left out, and the cap is listed even though it has no active variant.
        QTRY_COMPARE(picker->listedNames(), (QStringList{"Cap", "Rice", "Shirt"}));
        // A code stands under its name, from where the name starts, also in Arabic.
        int codes = 0;
        for (VMonoText *code : picker->findChildren<VMonoText *>()) {
            if (code->text() != QLatin1String("R-1"))
                continue;
            // Counted, because a loop that finds no such label would otherwise pass without
            // checking anything.
            ++codes;
            QVERIFY(test::drawnFromLineStart(code, picker->layoutDirection()));
        }
        QCOMPARE(codes, 1);
        // Collects the quantities on show. Hidden labels are skipped, so those of a page that is
        // not showing do not mix with the current one.
        auto held = [picker] {
            QStringList out;
            for (SourceQuantityText *q : picker->findChildren<SourceQuantityText *>())
                if (q->isVisible())
                    out << q->text();
            return out;
        };
        // Three products but one quantity: the two with variants show none at this level, since
        // their stock is kept per variant.
        QTRY_COMPARE(held(), QStringList{"5"});

        // A product whose variants are all switched off offers none.
        picker->tapProduct(0);
        QVERIFY(picker->showsVariants());
        QTRY_VERIFY(picker->showsNothingFound());
        picker->back();
        QVERIFY(!picker->showsVariants());

        // A search narrows the products once typing pauses.
        auto *edit = qobject_cast<QLineEdit *>(picker->searchBar()->editor());
        QVERIFY(edit);
        // Capitals against the name "Shirt" show that the search ignores case.
        QTest::keyClicks(edit, QStringLiteral("SHI"));
        QTRY_COMPARE(picker->listedNames(), QStringList{"Shirt"});
        // Entry 0 is the shirt now that the list is narrowed; before the search it was the cap.
        // Its blue variant is switched off, so red alone is offered.
        picker->tapProduct(0);
        QTRY_COMPARE(picker->listedNames(), QStringList{"Red"});
        s.waitShown(picker);
        s.screenshot(QStringLiteral("transfer-picker-variants-") + tag(language, width));
        QTRY_COMPARE(held(), QStringList{"0"});
        picker->tapVariant(0);
        QVERIFY(pickerGone(s));
        QTRY_COMPARE(form->lines().size(), 1);
        QCOMPARE(form->lines().front()->displayName(), QStringLiteral("Shirt - Red"));
        QCOMPARE(form->lines().front()->variantId(), std::optional<QString>(QStringLiteral("v-red")));
        QTRY_COMPARE(form->lines().front()->available(), std::optional<double>(0));
        // The line starts at 1 while the source holds 0, so it warns from the start.
        QVERIFY(form->lines().front()->warns());

        // Closing the sheet adds nothing.
        picker = openPicker(s, form);
        QVERIFY(picker);
        VModalLayer::of(picker)->dismiss();
        QVERIFY(pickerGone(s));
        QTRY_COMPARE(form->lines().size(), 1);
    }

    void detailPerStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("primary"); // empty: no actions
        QTest::newRow("draft") << "draft" << "Draft" << "Confirm transfer";
        QTest::newRow("in transit") << "in_transit" << "In transit" << "Receive transfer";
        QTest::newRow("received") << "received" << "Received" << "";
        QTest::newRow("cancelled") << "cancelled" << "Cancelled" << "";
        // A status the app does not know is shown as it is stored and offers no steps, since the
        // app cannot tell what may follow it.
        QTest::newRow("a status of a later version") << "on_hold" << "on_hold" << "";
    }
    void detailPerStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, statusText);
        QFETCH(QString, primary);
        StockSession s;
        warehouses(s);
        // Sent to a warehouse since deleted on this device.
        transfer(s, QStringLiteral("t-1"), QStringLiteral("TRF-0042"), status, 1, QStringLiteral("w-gone"), true);
        // The quantities 2.5 and 3 show both ways of writing: two decimals for a fraction, as
        // "2.50", and none for a whole number.
        transferItem(s, QStringLiteral("t-1"), QStringLiteral("p-rice"), QStringLiteral("Rice"), 2.5);
        transferItem(s, QStringLiteral("t-1"), QStringLiteral("p-tea"), QStringLiteral("Tea"), 3);
        auto *detail = s.open<StockTransferDetailScreen>(QStringLiteral("/warehouses/transfers/t-1"));
        QVERIFY(detail);
        QTRY_VERIFY(detail->transfer().has_value());
        QCOMPARE(detail->numberText(), QStringLiteral("TRF-0042"));
        QVERIFY(!detail->showsPlaceholderLine());
        QCOMPARE(detail->statusText(), statusText);
        QCOMPARE(detail->fromText(), QStringLiteral("Main"));
        // The warehouse has no row, so a dash takes the place of its name and the rest of the
        // detail still loads.
        QCOMPARE(detail->toText(), QStringLiteral("—"));
        QTRY_COMPARE(detail->itemTexts(), (QStringList{"Rice × 2.50", "Tea × 3"}));
        QCOMPARE(detail->primaryButton() ? detail->primaryButton()->label() : QString(), primary);
        // In these rows cancelling is offered exactly where there is a next step, so one column
        // answers for both buttons.
        QCOMPARE(detail->cancelButton() != nullptr, !primary.isEmpty());
        test::settle(2);
        s.screenshot(QStringLiteral("transfer-detail-") + status);
    }

    void unknownTransferHasNoData_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << "en" << "No data available";
        QTest::newRow("Arabic") << "ar" << "لا توجد بيانات";
    }
    void unknownTransferHasNoData()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        StockSession s(language);
        warehouses(s);
        auto *detail = s.open<StockTransferDetailScreen>(QStringLiteral("/warehouses/transfers/t-none"));
        QVERIFY(detail);
        // The screen opens for an id without a row and says that there is nothing, instead of
        // waiting for data that will not come.
        QTRY_VERIFY(detail->showsNoData());
        QCOMPARE(detail->noDataText(), text);
        QVERIFY(!detail->primaryButton());
    }

    // Each button takes its own step, and the stock moves as the step says.
    void stepsFromTheDetail_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("mainStock");
        QTest::addColumn<QString>("shopStock");
        QTest::addColumn<QString>("endpoint");
        // Confirming takes the 4 from main, 10 - 4 = 6. The shop gets nothing until receipt, so it
        // still has no row.
        QTest::newRow("confirm a draft") << "draft" << false << "Transfer confirmed" << "in_transit" << "6" << "<none>" << "/confirm";
        // A draft has taken nothing, so cancelling it leaves the 10 as they are.
        QTest::newRow("cancel a draft") << "draft" << true << "Transfer cancelled" << "cancelled" << "10" << "<none>" << "/cancel";
        // The transfer is created already in transit, past the step that takes stock, so main
        // still shows 10. Receiving adds 4 to the shop and does not touch main.
        QTest::newRow("receive") << "in_transit" << false << "Transfer received" << "received" << "10" << "4" << "/receive";
        // Cancelling in transit gives the goods back to the source. As this transfer never took
        // its 4, main ends at 10 + 4 = 14, which shows the return clearly.
        QTest::newRow("cancel in transit") << "in_transit" << true << "Transfer cancelled" << "cancelled" << "14" << "<none>" << "/cancel";
    }
    void stepsFromTheDetail()
    {
        QFETCH(QString, status);
        QFETCH(bool, cancel);
        QFETCH(QString, toast);
        QFETCH(QString, after);
        QFETCH(QString, mainStock);
        QFETCH(QString, shopStock);
        QFETCH(QString, endpoint);
        StockSession s;
        warehouses(s);
        s.product(QStringLiteral("p-rice"), QStringLiteral("Rice"), 10);
        s.stock(kMain, QStringLiteral("p-rice"), 10);
        transfer(s, kTransfer, QStringLiteral("TRF-DRAFT-1A2B"), status, 0);
        transferItem(s, kTransfer, QStringLiteral("p-rice"), QStringLiteral("Rice"), 4);
        auto *detail = s.open<StockTransferDetailScreen>(QStringLiteral("/warehouses/transfers/") + kTransfer);
        QVERIFY(detail);
        QTRY_VERIFY(detail->primaryButton());
        QTest::mouseClick(cancel ? detail->cancelButton() : detail->primaryButton(), Qt::LeftButton);
        VConfirmDialog *question = s.dialog();
        QVERIFY(question);
        // The button in the question names the step, so the label proves that the press asked for
        // the right one of the three.
        QCOMPARE(question->confirmButton()->label(), cancel ? QStringLiteral("Cancel transfer")
                                                            : status == QLatin1String("draft") ? QStringLiteral("Confirm transfer")
                                                                                                : QStringLiteral("Receive transfer"));
        s.waitShown(question);
        if (cancel)
            s.screenshot(QStringLiteral("transfer-cancel-dialog-") + status);
        QVERIFY(s.answer(true));
        QCOMPARE(s.waitForToast(toast), VToastKind::ok);
        QCOMPARE(s.value(QStringLiteral("SELECT status FROM stock_transfers")), after);
        QCOMPARE(stockOf(s, kMain, QStringLiteral("p-rice")), mainStock);
        QCOMPARE(stockOf(s, kShop, QStringLiteral("p-rice")), shopStock);
        // The transfer was written straight into the table, so the queue holds this step alone,
        // with the local mark because it is not synced.
        QCOMPARE(queued(s, kTransfer), QStringLiteral("/stock-transfers/%LOCAL_:id%") + endpoint);
        QTRY_COMPARE(detail->statusText(), detail->transfer() ? transferStatusLabel(after, *ResponsiveContext(detail).l10n()) : QString());
    }

    void aQuestionDismissedRunsNothing()
    {
        StockSession s;
        warehouses(s);
        s.product(QStringLiteral("p-rice"), QStringLiteral("Rice"), 10);
        s.stock(kMain, QStringLiteral("p-rice"), 10);
        transfer(s, kTransfer, QStringLiteral("TRF-0001"), QStringLiteral("draft"), 0);
        transferItem(s, kTransfer, QStringLiteral("p-rice"), QStringLiteral("Rice"), 4);
        auto *detail = s.open<StockTransferDetailScreen>(QStringLiteral("/warehouses/transfers/") + kTransfer);
        QVERIFY(detail);
        QTRY_VERIFY(detail->primaryButton());
        // Counts the questions still open. A closed dialog can remain a child of the window for a
        // while, so those whose layer has finished are left out.
        auto openQuestions = [&] {
            int n = 0;
            for (VConfirmDialog *d : s.window()->findChildren<VConfirmDialog *>())
                n += VModalLayer::of(d) && !VModalLayer::of(d)->isFinished();
            return n;
        };

        // A second press while the question is open asks nothing more.
        detail->runStep(StockTransferDetailScreen::Step::confirm);
        QVERIFY(s.dialog());
        // Called directly instead of through the buttons, so it is the screen's own guard that is
        // tested, for the same step and for a different one.
        detail->runStep(StockTransferDetailScreen::Step::confirm);
        detail->runStep(StockTransferDetailScreen::Step::cancel);
        // Gives a second question, had one been asked, the time to appear before they are counted.
        test::settle(2);
        QCOMPARE(openQuestions(), 1);
        QVERIFY(s.answer(false));
        test::settle(2);
        QCOMPARE(s.value(QStringLiteral("SELECT status FROM stock_transfers")), QStringLiteral("draft"));
        QCOMPARE(stockOf(s, kMain, QStringLiteral("p-rice")), QStringLiteral("10"));
        QCOMPARE(s.value(QStringLiteral("SELECT count(*) FROM sync_queue")), QStringLiteral("0"));
        // Saying no must release the guard, or the buttons would stay dead until the screen is
        // opened again.
        QVERIFY(detail->primaryButton()->isEnabled());
        QVERIFY(detail->cancelButton()->isEnabled());
        QVERIFY(s.toasts().isEmpty());

        // Asked again, and confirmed, the stock is taken once.
        detail->runStep(StockTransferDetailScreen::Step::confirm);
        QVERIFY(s.answer(true));
        QCOMPARE(s.waitForToast(QStringLiteral("Transfer confirmed")), VToastKind::ok);
        // One confirmation, 10 - 4 = 6, and one queue entry: the presses ignored earlier were
        // dropped and not kept for later.
        QCOMPARE(stockOf(s, kMain, QStringLiteral("p-rice")), QStringLiteral("6"));
        QCOMPARE(s.value(QStringLiteral("SELECT count(*) FROM sync_queue")), QStringLiteral("1"));
    }

    void aStepTheStoreRefusesSaysWhy()
    {
        StockSession s;
        warehouses(s);
        s.product(QStringLiteral("p-rice"), QStringLiteral("Rice"), 10);
        s.stock(kMain, QStringLiteral("p-rice"), 10);
        transfer(s, kTransfer, QStringLiteral("TRF-0001"), QStringLiteral("draft"), 0);
        transferItem(s, kTransfer, QStringLiteral("p-rice"), QStringLiteral("Rice"), 4);
        auto *detail = s.open<StockTransferDetailScreen>(QStringLiteral("/warehouses/transfers/") + kTransfer);
        QVERIFY(detail);
        QTRY_VERIFY(detail->primaryButton());
        QTest::mouseClick(detail->primaryButton(), Qt::LeftButton);
        QVERIFY(s.dialog());
        // Cancelled elsewhere (a pull) while the question was open.
        s.update(QStringLiteral("stock_transfers"), QStringLiteral("UPDATE stock_transfers SET status = 'cancelled'"));
        // The screen follows the change behind the open question, and the question stays. Its
        // answer therefore comes for a status that no longer holds.
        QTRY_VERIFY(!detail->primaryButton());
        QVERIFY(s.answer(true));
        // The store checks the status again when the step runs, so a yes given too late is
        // refused. As with a refused save, its message is expected in Arabic.
        QCOMPARE(s.waitForToast(QStringLiteral("التحويل ليس في حالة مسودة")), VToastKind::danger);
        QCOMPARE(stockOf(s, kMain, QStringLiteral("p-rice")), QStringLiteral("10"));
        QVERIFY(!s.toasts().contains(QStringLiteral("Transfer confirmed")));
    }

    void listShowsAndFiltersTransfers()
    {
        StockSession s;
        warehouses(s);
        // The transfers are added oldest first, 3, 1 and 0 days ago, so the newest-first order
        // expected below cannot be the order of insertion.
        transfer(s, QStringLiteral("t-old"), QStringLiteral("TRF-DRAFT-9F1C"), QStringLiteral("draft"), 3);
        transfer(s, QStringLiteral("t-mid"), QStringLiteral("TRF-0007"), QStringLiteral("in_transit"), 1, kYard, true);
        // One card has both a status the app does not know and a destination without a row, which
        // gives "on_hold" and "Main → —".
        transfer(s, QStringLiteral("t-new"), QStringLiteral("TRF-0008"), QStringLiteral("on_hold"), 0, QStringLiteral("w-gone"));
        auto *list = s.open<StockTransfersScreen>(QStringLiteral("/warehouses/transfers"));
        QVERIFY(list);
        QTRY_COMPARE(list->transfers().size(), size_t(3));
        test::settle(2);
        const QList<TransferCard *> cards = list->cards();
        QCOMPARE(cards.size(), 3);
        QStringList numbers;
        for (TransferCard *c : cards)
            numbers << c->numberText();
        QCOMPARE(numbers, (QStringList{"TRF-0008", "TRF-0007", "TRF-DRAFT-9F1C"}));
        QCOMPARE(cards[0]->statusText(), QStringLiteral("on_hold"));
        QCOMPARE(cards[0]->routeText(), QStringLiteral("Main → —"));
        QCOMPARE(cards[0]->syncText(), QStringLiteral("Not synced"));
        QCOMPARE(cards[1]->routeText(), QStringLiteral("Main → Yard"));
        QCOMPARE(cards[1]->syncText(), QStringLiteral("Synced"));
        QVERIFY(!cards[1]->showsPlaceholderLine());
        QVERIFY(cards[2]->showsPlaceholderLine());
        // Built the same way as the seeded date, so it holds on whatever day the test runs.
        QCOMPARE(cards[2]->dateText(), QDateTime::currentDateTime().addDays(-3).toString(QStringLiteral("yyyy-MM-dd")));
        s.screenshot(QStringLiteral("transfers-statuses-en"));

        // The chips are found by position: 1 leaves the draft alone, 0 brings back all three
        // transfers, and 4 matches none of the statuses used here. A change in the order of the
        // chips has to be followed in these numbers.
        QTest::mouseClick(list->filterChips().at(1), Qt::LeftButton);
        QTRY_COMPARE(list->transfers().size(), size_t(1));
        QCOMPARE(list->transfers().front().id, QStringLiteral("t-old"));
        QVERIFY(list->filterChips().at(1)->isSelected());
        QVERIFY(!list->filterChips().at(0)->isSelected());

        // The choice outlives the screen.
        QVERIFY(s.open<WarehousesScreen>(QStringLiteral("/warehouses")));
        // The screen is opened again after another one was shown, and the pointer is taken anew.
        // The filter must still be the draft one without any press.
        list = s.open<StockTransfersScreen>(QStringLiteral("/warehouses/transfers"));
        QVERIFY(list);
        QTRY_COMPARE(list->transfers().size(), size_t(1));
        QVERIFY(list->filterChips().at(1)->isSelected());

        QTest::mouseClick(list->filterChips().at(4), Qt::LeftButton);
        QTRY_VERIFY(list->showsEmptyState());
        QCOMPARE(list->emptyState()->titleText()->text(), QStringLiteral("No transfers yet"));
        QTest::mouseClick(list->filterChips().at(0), Qt::LeftButton);
        QTRY_COMPARE(list->transfers().size(), size_t(3));

        // A card opens its transfer.
        test::settle(2);
        // Card 1 is "t-mid", the second newest. The press is placed near the card's top left
        // corner, where QTest would otherwise press its centre.
        QTest::mouseClick(list->cards().at(1)->card(), Qt::LeftButton, {}, QPoint(30, 15));
        StockTransferDetailScreen *detail = nullptr;
        QTRY_VERIFY((detail = s.current<StockTransferDetailScreen>()) != nullptr);
        QCOMPARE(detail->transferId(), QStringLiteral("t-mid"));
    }
};

// A class with Q_OBJECT in a .cpp file has its meta-object code written to a .moc file of the same
// name. It is included after the class, because that code needs the full definition.
VELMORA_TEST_MAIN(StockTransferScreensTest)
#include "tst_stock_transfer_screens.moc"
