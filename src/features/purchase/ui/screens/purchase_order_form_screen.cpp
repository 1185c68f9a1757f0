/*
 * Registers and runs the form that creates a purchase order or edits an existing one, depending on
 * whether the route carries an id. The constructor builds the page, and an edit then reads the
 * stored order once and copies it into the fields and the line notifier. Supplier, dates and notes
 * live in this screen, while the lines live in the line editor and the total comes from the items
 * notifier. Pickers and the scanner are coroutines that change a field or the lines after their
 * dialog answers, so each checks that the screen still exists before touching it. Saving checks
 * the draft, writes it through the repository, then refreshes the list and closes the form.
 */
#include "features/purchase/ui/screens/purchase_order_form_screen.h"

#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/scanner/scan_one_code.h"
#include "core/scanner/scanner_service.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase/providers/purchase_order_providers.h"
#include "features/purchase/ui/widgets/po_form_parts.h"
#include "features/purchase/ui/widgets/po_form_sections.h"
#include "features/purchase/ui/widgets/po_item_sheet.h"
#include "features/purchase/ui/widgets/purchase_line_editor.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "features/units/data/unit_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/after_first_show.h"
#include "shared/widgets/fill_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Both paths build the same screen; only the edit path passes an id, and that id alone switches
// the title, the initial read and the choice between update and create. The widget is returned
// without a parent.
const ScreenRegistration purchaseOrderFormScreens{
    {"/purchase-orders/new", [](const RouteMatch &) -> QWidget * { return new PurchaseOrderFormScreen; }},
    {"/purchase-orders/edit/:id",
     [](const RouteMatch &m) -> QWidget * { return new PurchaseOrderFormScreen(m.pathParameter(QStringLiteral("id"))); }},
};

// The order date picker gets both bounds. The expected date picker shares only the last one and
// takes its first day from expectedPickerFirst().
const QDate kFirstDay(2020, 1, 1);
const QDate kLastDay(2030, 1, 1);

// Builds one tappable date row: icon, caption above value, calendar icon. The caption and value
// come in without a parent and are given to the box here, so the box deletes them; the caller may
// keep the value pointer to change its text, but only as long as the row lives.
QWidget *captionedRow(MaterialIcon icon, VText *caption, VText *value, std::function<void()> onTap, const KitColors &k)
{
    auto *box = new TapBox(std::move(onTap));
    box->setColors(Qt::transparent, Qt::transparent);
    box->row()->setSpacing(12);
    box->row()->addWidget(new MaterialIconView(icon, 20, k.primary, box));
    auto *texts = columnIn(nullptr, {}, 2);
    caption->setParent(box);
    value->setParent(box);
    texts->addWidget(caption);
    texts->addWidget(value);
    box->row()->addLayout(texts, 1);
    box->row()->addWidget(new MaterialIconView(MaterialIcon::calendarToday, 18, k.muted, box));
    return box;
}

} // namespace

PurchaseOrderFormScreen::PurchaseOrderFormScreen(std::optional<QString> id, QWidget *parent)
    : DocumentFrame(QString(), {.plainScroll = true}, parent), _id(std::move(id))
{
    setObjectName(QStringLiteral("purchaseOrderForm"));
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    // A new order starts at the current moment, taken from the scope's clock so that the date
    // follows a replaced clock; without a scope the system time is used. An edit overwrites this
    // once the stored order is read.
    _orderDate = scope() ? scope()->read(clockProvider)->now() : QDateTime::currentDateTime();

    appBar()->setTitle(_id ? ctx.text(QStringLiteral("Edit Purchase Order"), QStringLiteral("تعديل أمر الشراء"))
                           : ctx.text(QStringLiteral("New Purchase Order"), QStringLiteral("أمر شراء جديد")));
    const QString scanTip = ctx.text(QStringLiteral("Scan Barcode"), QStringLiteral("مسح الباركود"));
    auto *scan = new VIconButton(VIconData::barcode, whileAlive(this, [this] { _scanBarcode(); }), {.tooltip = scanTip}, appBar());
    scan->setObjectName(QStringLiteral("poFormScan"));
    appBar()->addTrailing(scan);
    QWidget *content = this->content();
    QVBoxLayout *column = this->column();

    // Supplier.
    column->addWidget(new VText(ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")), texts.labelLarge.withColor(k.muted), content));
    // The supplier text stays empty here, as _showHeader fills it with either the name or the
    // prompt.
    _supplierBox = new TapBox(whileAlive(this, [this] { _selectSupplier(); }), content);
    _supplierBox->setObjectName(QStringLiteral("poFormSupplier"));
    _supplierBox->row()->setSpacing(10);
    _supplierBox->row()->addWidget(new MaterialIconView(MaterialIcon::store, 20, k.primary, _supplierBox));
    _supplierText = new VText(QString(), texts.bodyLarge, _supplierBox);
    _supplierBox->row()->addWidget(_supplierText, 1);
    // The trailing icon depends on the layout direction, because a right chevron would point
    // backwards in a right-to-left page.
    _supplierBox->row()->addWidget(
        new MaterialIconView(ctx.isRtl() ? MaterialIcon(0xe5cb) : MaterialIcon::chevronRight, 20, k.muted, _supplierBox));
    column->addWidget(_supplierBox);

    // Dates.
    auto *dates = new QWidget;
    auto *datesColumn = columnIn(dates, {}, 4);
    // Created without a parent because captionedRow hands it to its box; the member only observes
    // it so that _showHeader can rewrite the text.
    _orderDateText = new VText(QString(), texts.bodyLarge.withWeight(600).withColor(k.text));
    _orderDateText->setObjectName(QStringLiteral("poFormDate"));
    datesColumn->addWidget(captionedRow(MaterialIcon::calendarToday,
                                        new VText(ctx.text(QStringLiteral("Date"), QStringLiteral("التاريخ")), texts.labelSmall.withColor(k.muted)),
                                        _orderDateText,
                                        whileAlive(this, [this] { _pickDate(); }),
                                        k));
    datesColumn->addWidget(fillLine(dates, k.border));
    _expectedDateText = new VText(QString(), texts.bodyLarge.withWeight(600).withColor(k.text));
    _expectedDateText->setObjectName(QStringLiteral("poFormExpectedDate"));
    datesColumn->addWidget(captionedRow(MaterialIcon::calendarToday,
                                        new VText(ctx.text(QStringLiteral("Expected Delivery Date"), QStringLiteral("تاريخ التسليم المتوقع")),
                                                  texts.labelSmall.withColor(k.muted)),
                                        _expectedDateText,
                                        whileAlive(this, [this] { _pickExpectedDate(); }),
                                        k));
    column->addWidget(new VCard(dates, {.padding = QMargins(8, 6, 8, 6)}, content));

    // Notes.
    _notesController = new VTextController(QString(), this);
    _notes = new VTextField({.label = ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), .controller = _notesController, .maxLines = 3},
                            content);
    _notes->setObjectName(QStringLiteral("poFormNotes"));
    column->addWidget(new VCard(_notes, {.padding = QMargins(14, 12, 14, 12)}, content));

    // Lines.
    auto *header = rowIn(nullptr, {}, 8);
    header->addWidget(new MaterialIconView(MaterialIcon::inventory2, 20, k.primary, content));
    // Empty until _showLines writes the title together with the line count.
    _itemsHeader = new VText(QString(), texts.titleSmall.withWeight(700).withColor(k.text), content);
    _itemsHeader->setObjectName(QStringLiteral("poFormItemsHeader"));
    header->addWidget(_itemsHeader, 1);
    auto *scanLines = new VIconButton(VIconData::barcode, whileAlive(this, [this] { _scanBarcode(); }), {.tooltip = scanTip}, content);
    header->addWidget(scanLines);
    // The handler captures the screen and looks up _lineEditor when tapped, which is why the
    // button can be built before the editor exists.
    auto *add = new VButton(ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")), whileAlive(this, [this] { _lineEditor->add(); }),
                            {.variant = VButtonVariant::ghost, .icon = MaterialIcon::add}, content);
    add->setObjectName(QStringLiteral("poFormAddItem"));
    header->addWidget(add);
    column->addLayout(header);

    // The editor draws a card for a line through the block callback and reports changes through
    // the changed callback. A card's buttons keep the index they were built with: a card built for
    // index 2 edits or removes whatever stands at 2 when tapped, so cards must be rebuilt when
    // lines shift.
    _lineEditor = new PurchaseLineEditor(
        scope(),
        {.block =
             [this](int i, const PurchaseOrderItemInput &line, QWidget *parent) {
                 return PoItemSheetExports::buildItemCard(line, whileAlive(this, [this, i] { _lineEditor->edit(i); }),
                                                          whileAlive(this, [this, i] { _lineEditor->remove(i); }), parent);
             },
         .empty = poEmptyLinesCard(content),
         .changed = whileAlive(this, [this](const std::vector<PurchaseOrderItemInput> &lines) { _showLines(lines); })},
        content);
    column->addWidget(_lineEditor);

    // Stores the amount label in _total. This has to happen before _showLines first runs, since
    // that method writes to the label without a null check.
    column->addWidget(poTotalCard(&_total, content));

    _saveButton = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] { _save(); }),
                              {.size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::save}, content);
    _saveButton->setObjectName(QStringLiteral("poFormSave"));
    column->addWidget(_saveButton);
    column->addStretch(1);

    // The labels were built empty, so the first texts come from here: the supplier prompt, the
    // initial order date and a dash for the expected date.
    _showHeader();
    // Started last, when the editor, the items header and the total label are all in place, so a
    // change reported from here on finds everything that _showLines touches.
    _lineEditor->start();
    // Only an edit has something to read, and the read waits for the first show instead of running
    // inside the constructor.
    if (_id)
        onFirstShow(this, [this] { _loadExisting(); });
}

PurchaseOrderFormScreen::~PurchaseOrderFormScreen() = default;

// Rewrites the supplier and date labels from the fields. The labels do not follow the fields by
// themselves, so code that changes the supplier or a date must call this afterwards. Text and
// style are set together in both branches; otherwise a chosen value would keep the faint hint
// colour of the placeholder.
void PurchaseOrderFormScreen::_showHeader()
{
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    if (_supplierName) {
        _supplierText->setText(*_supplierName);
        _supplierText->setTextStyle(texts.bodyLarge.withColor(k.text));
    } else {
        _supplierText->setText(ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")));
        _supplierText->setTextStyle(texts.bodyLarge.withColor(k.hint));
    }
    _orderDateText->setText(Formatters::date(_orderDate));
    if (_expectedDate) {
        _expectedDateText->setText(Formatters::date(*_expectedDate));
        _expectedDateText->setTextStyle(texts.bodyLarge.withWeight(600).withColor(k.text));
    } else {
        _expectedDateText->setText(QStringLiteral("—"));
        _expectedDateText->setTextStyle(texts.bodyLarge.withColor(k.hint));
    }
}

// Shows the count and the total after a change of the lines. The count comes from the argument, so
// three lines give "Items (3)", but the total comes from the items notifier, which must therefore
// already hold the same lines when this is called. Without a scope the total is shown as zero.
void PurchaseOrderFormScreen::_showLines(const std::vector<PurchaseOrderItemInput> &lines)
{
    const ResponsiveContext ctx(this);
    _itemsHeader->setText(ctx.text(QStringLiteral("Items"), QStringLiteral("عناصر الطلب")) + QStringLiteral(" (")
                          + QString::number(lines.size()) + QStringLiteral(")"));
    std::shared_ptr<PoItemsNotifier> items = scope() ? scope()->notifier(poItemsProvider) : nullptr;
    _total->setText(Formatters::amount(items ? items->totalAmount() : 0.0));
}

// Sets id and name together and redraws, so the name on screen belongs to the id that _save will
// send.
void PurchaseOrderFormScreen::_setSupplier(QString id, std::optional<QString> name)
{
    _supplierId = std::move(id);
    _supplierName = std::move(name);
    _showHeader();
}

// Reads the order, its supplier and the unit and variant names into locals, and only then fills
// the form. A failed read is logged and leaves the fields as they were, never half filled. Does
// nothing for a new order.
QCoro::Task<void> PurchaseOrderFormScreen::_loadExisting()
{
    if (_loaded || !_id || !scope())
        co_return;
    // Set before the first co_await, so a second call made while the read is running returns at
    // once.
    _loaded = true;
    // The coroutine can outlive the widget while it waits. This pointer turns null when the screen
    // is destroyed, and the repositories below are held in locals so that the reads need no member
    // of the screen.
    QPointer<PurchaseOrderFormScreen> self(this);
    const QString id = *_id;
    std::shared_ptr<PurchaseOrderRepository> orders = scope()->read(purchaseOrderRepositoryProvider);
    std::shared_ptr<ContactRepository> contacts = scope()->read(contactRepositoryProvider);
    std::shared_ptr<UnitRepository> units = scope()->read(unitRepositoryProvider);
    std::shared_ptr<ProductVariantRepository> variants = scope()->read(productVariantRepositoryProvider);
    std::optional<PurchaseOrderWithItems> loaded;
    std::optional<Contact> supplier;
    std::vector<PurchaseOrderItemInput> lines;
    try {
        auto reading = orders->getWithItems(id);
        loaded = co_await reading;
        if (!self || !loaded)
            co_return;
        // The order keeps naming its supplier while the supplier's delete waits for the server.
        auto readingSupplier = contacts->getNamedById(loaded->order.supplierId);
        supplier = co_await readingSupplier;
        if (!self)
            co_return;
        for (const PurchaseOrderItem &row : loaded->items) {
            PurchaseOrderItemInput line{.productId = row.productId,
                                        .variantId = row.variantId,
                                        .quantity = row.quantity,
                                        .unitPrice = row.unitPrice,
                                        .tax = row.tax,
                                        .discount = row.discount,
                                        .unitId = row.unitId,
                                        .conversionFactor = row.conversionFactor};
            // The row gives only the ids of its unit and variant, so their names are looked up one
            // by one. An id whose record is gone leaves the name unset and the line is still kept.
            if (row.unitId) {
                auto readingUnit = units->getById(*row.unitId);
                if (const std::optional<Unit> unit = co_await readingUnit)
                    line.unitName = unit->name;
            }
            if (row.variantId) {
                auto readingVariant = variants->getById(*row.variantId);
                if (const std::optional<ProductVariant> variant = co_await readingVariant)
                    line.variantName = variant->name;
            }
            // Checked for each row, so closing the form stops the remaining lookups instead of
            // reading a long order to its end.
            if (!self)
                co_return;
            lines.push_back(std::move(line));
        }
    } catch (...) {
        debugLog(QStringLiteral("PurchaseOrderFormScreen"), exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    self->_supplierId = loaded->order.supplierId;
    // The id is kept even when no contact was found; the header then shows the prompt, while the
    // order still has its supplier for saving.
    self->_supplierName = supplier ? std::optional<QString>(supplier->name) : std::nullopt;
    self->_orderDate = loaded->order.date;
    self->_expectedDate = loaded->order.expectedDate;
    // Missing notes become an empty text, which _save turns back into no notes, so an untouched
    // field survives the round trip.
    self->_notesController->setText(loaded->order.notes.value_or(QString()));
    self->_showHeader();
    // The lines go to the shared notifier, the one _showLines takes its total from, and replace
    // what it held.
    self->scope()->notifier(poItemsProvider)->setItems(std::move(lines));
}

// Closing the picker without a choice gives no contact and leaves the current supplier unchanged.
QCoro::Task<void> PurchaseOrderFormScreen::_selectSupplier()
{
    if (!scope())
        co_return;
    QPointer<PurchaseOrderFormScreen> self(this);
    auto picking = pickPurchaseSupplier(this);
    const std::optional<Contact> chosen = co_await picking;
    if (self && chosen)
        self->_setSupplier(chosen->id, chosen->name);
}

QCoro::Task<void> PurchaseOrderFormScreen::_pickDate()
{
    QPointer<PurchaseOrderFormScreen> self(this);
    auto picking = PurchaseDateDialog::show(this, _orderDate.date(), kFirstDay, kLastDay,
                                            ResponsiveContext(this).text(QStringLiteral("Date"), QStringLiteral("التاريخ")));
    const std::optional<QDate> day = co_await picking;
    if (!self || !day)
        co_return;
    // Only the day changes and the time of day is kept: 5 March 14:30 with 8 March picked becomes
    // 8 March 14:30.
    self->_orderDate = QDateTime(*day, self->_orderDate.time());
    self->_showHeader();
}

// Opens the picker on the date already chosen, or else a week after the order date: an order of 28
// March starts at 4 April. This is only a suggestion; _expectedDate stays unset until a day is
// picked.
QDate PurchaseOrderFormScreen::expectedPickerInitial() const
{
    return _expectedDate ? _expectedDate->date() : _orderDate.date().addDays(7);
}

QCoro::Task<void> PurchaseOrderFormScreen::_pickExpectedDate()
{
    QPointer<PurchaseOrderFormScreen> self(this);
    auto picking = PurchaseDateDialog::show(
        this, expectedPickerInitial(), expectedPickerFirst(), kLastDay,
        ResponsiveContext(this).text(QStringLiteral("Expected Delivery Date"), QStringLiteral("تاريخ التسليم المتوقع")));
    const std::optional<QDate> day = co_await picking;
    if (!self || !day)
        co_return;
    // Stored at midnight, unlike the order date, which carries a time of day.
    self->_expectedDate = QDateTime(*day, QTime(0, 0));
    self->_showHeader();
}

// Both barcode buttons end here. An empty code ends the scan quietly, with no message; any other
// code goes on to _addScanned.
QCoro::Task<void> PurchaseOrderFormScreen::_scanBarcode()
{
    QPointer<PurchaseOrderFormScreen> self(this);
    auto scanning = scanOneCode(this);
    const QString code = co_await scanning;
    if (code.isEmpty() || !self)
        co_return;
    auto adding = self->_addScanned(code);
    co_await adding;
}

// Finds the product for a code and hands it to the line editor. The result is true only when a
// product was passed on; it is false without a scope, when the screen has closed, or when nothing
// was found.
QCoro::Task<bool> PurchaseOrderFormScreen::_addScanned(QString code)
{
    if (!scope())
        co_return false;
    QPointer<PurchaseOrderFormScreen> self(this);
    std::optional<Product> product;
    try {
        auto finding = scope()->read(scannerServiceProvider)->findProduct(code);
        product = co_await finding;
    } catch (...) {
        // A failed search is only logged. The product stays unset, so the user gets the same
        // "Product not found" message as for an unknown code.
        debugLog(QStringLiteral("PurchaseOrderFormScreen"), exceptionText(std::current_exception()));
    }
    if (!self)
        co_return false;
    if (!product) {
        self->_toast(ResponsiveContext(self).text(QStringLiteral("Product not found"), QStringLiteral("المنتج غير موجود")), false);
        co_return false;
    }
    self->_lineEditor->add(*product);
    co_return true;
}

// Checks the draft, writes it and closes the form. On failure the form stays open with its
// content, so the user can correct it and save again.
QCoro::Task<void> PurchaseOrderFormScreen::_save()
{
    if (_saving || !scope())
        co_return;
    const ResponsiveContext ctx(this);
    // The draft check learns only whether a supplier and at least one line are there. A message
    // from it stops the save before the busy state is set and before *_supplierId is read below.
    if (const std::optional<QString> gap = purchaseDraftGap(ctx, _supplierId.has_value(), !lines().empty())) {
        _toast(*gap, false);
        co_return;
    }
    QPointer<PurchaseOrderFormScreen> self(this);
    // Blocks a second save while the first is waiting, so a double tap cannot create two orders.
    // Every early return before this point leaves it false.
    _saving = true;
    _saveButton->setLoading(true);
    // Kept exactly as typed: only an empty text means no notes.
    const QString typed = _notesController->text();
    const std::optional<QString> notes = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
    std::shared_ptr<PurchaseOrderRepository> orders = scope()->read(purchaseOrderRepositoryProvider);
    // The error is kept as text and shown after the try block, once it is known that the screen
    // still exists to show it.
    std::optional<QString> failure;
    try {
        if (_id) {
            auto updating = orders->update(*_id, *_supplierId, _orderDate, _expectedDate, lines(), notes);
            co_await updating;
        } else {
            auto creating = orders->create(*_supplierId, _orderDate, _expectedDate, lines(), notes);
            co_await creating;
        }
    } catch (const PurchaseOrderValidationException &e) {
        // A validation message is shown in its own words; other errors get the "Error: " prefix in
        // front of their text.
        failure = e.message();
    } catch (...) {
        failure = QString(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ")
                          + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Reset before the failure is examined, so both outcomes release the button and a failed save
    // can be repeated.
    self->_saving = false;
    self->_saveButton->setLoading(false);
    if (failure) {
        self->_toast(*failure, false);
        co_return;
    }
    const ResponsiveContext after(self);
    self->_toast(after.text(QStringLiteral("Purchase order saved successfully"), QStringLiteral("تم حفظ أمر الشراء بنجاح")), true);
    // The list is invalidated only after a successful write, so that it is read again with the
    // saved order.
    self->scope()->invalidate(purchaseOrderListProvider);
    // Closing comes last because the steps above still use the screen. If the router has nothing
    // to go back to, the form stays open.
    if (std::shared_ptr<AppRouter> router = AppRouter::of(self); router && router->canPop())
        router->pop();
}

// Removes earlier toasts first, so repeated failures replace one another instead of piling up.
void PurchaseOrderFormScreen::_toast(const QString &message, bool ok)
{
    VToast::removeAll(this);
    VToast::show(this, message, {.durationMs = 2600, .kind = ok ? VToastKind::ok : VToastKind::danger});
}

// This and the next four methods return the text of the label itself, placeholders included: with
// no supplier chosen it is the prompt, and with no expected date it is the dash.
QString PurchaseOrderFormScreen::supplierText() const
{
    return _supplierText->text();
}

QString PurchaseOrderFormScreen::orderDateText() const
{
    return _orderDateText->text();
}

QString PurchaseOrderFormScreen::expectedDateText() const
{
    return _expectedDateText->text();
}

QString PurchaseOrderFormScreen::itemsHeaderText() const
{
    return _itemsHeader->text();
}

QString PurchaseOrderFormScreen::totalText() const
{
    return _total->text();
}

// The list belongs to the editor and is passed on by reference, so a caller that needs it beyond
// the next change has to copy it.
const std::vector<PurchaseOrderItemInput> &PurchaseOrderFormScreen::lines() const
{
    return _lineEditor->lines();
}

QList<QWidget *> PurchaseOrderFormScreen::lineCards() const
{
    return _lineEditor->blocks();
}

bool PurchaseOrderFormScreen::showsEmptyLinesCard() const
{
    return _lineEditor->showsEmpty();
}

} // namespace velmora
