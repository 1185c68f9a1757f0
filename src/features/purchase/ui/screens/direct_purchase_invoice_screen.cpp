/*
 * Builds the form for a purchase invoice entered directly and sends it to the invoice service. The
 * lines live in the line editor, whose change hook recomputes the totals, as an edit of the
 * payment box does. Warehouses and currencies arrive through scope watches, and their card shows
 * when there is more than one of either. Creating checks the draft, copies it into locals and
 * waits for the service; success clears the shared lines and leaves the page, failure keeps the
 * form as entered. Coroutines that wait hold the screen through a QPointer, since it can be closed
 * meanwhile.
 */
#include "features/purchase/ui/screens/direct_purchase_invoice_screen.h"

#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/purchase_invoice_colors.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_repository.h"
#include "features/products/data/product_repository.h"
#include "features/purchase/data/direct_purchase_invoice_form.h"
#include "features/purchase/providers/purchase_order_providers.h"
#include "features/purchase/ui/widgets/po_form_parts.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "features/purchase/ui/widgets/purchase_line_editor.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

const ScreenRegistration directPurchaseInvoiceScreens{
    {"/purchase-invoices/new", [](const RouteMatch &) -> QWidget * { return new DirectPurchaseInvoiceScreen; }},
};

constexpr int kToastMs = 2600;

} // namespace

DirectPurchaseInvoiceScreen::DirectPurchaseInvoiceScreen(QWidget *parent)
    : DocumentFrame(QString(), {.plainScroll = true, .top = 12, .bottom = 24}, parent), _notes(new VTextController(QString(), this)),
      _paid(new VTextController(QStringLiteral("0"), this)), _rate(new VTextController(QStringLiteral("1"), this))
{
    setObjectName(QStringLiteral("directPurchaseInvoice"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    appBar()->setTitle(ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")));
    QWidget *form = content();
    QVBoxLayout *column = this->column();
    column->setContentsMargins(16, 12, 16, 24);

    _supplierBox = new DirectInvoiceSupplierBox(whileAlive(this, [this] { _pickSupplier(); }), form);
    column->addWidget(new VCard(_supplierBox, {}, form));

    // These callbacks use _lineEditor, which is created further down. That works because they read
    // the member when they run, so they must not be called while the constructor is still above
    // that point.
    _choices = new DirectInvoiceChoiceBox(_rate,
                                          whileAlive(this, [this](const QVariant &value) {
                                              _warehouseId = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
                                              _lineEditor->rebuild();
                                          }),
                                          whileAlive(this, [this](const QVariant &value) {
                                              if (!_currencies || _currencies->empty())
                                                  return;
                                              const QString id = value.toString();
                                              const CurrencyItem *found = &_currencies->front();
                                              for (const CurrencyItem &c : *_currencies)
                                                  if (c.id == id)
                                                      found = &c;
                                              _currencyId = id;
                                              // Choosing a currency replaces the rate text with
                                              // that currency's own rate, including a rate the
                                              // user has typed.
                                              _rate->setText(directInvoiceRateText(found->exchangeRate));
                                          }),
                                          form);
    _choiceCard = new VCard(_choices, {}, form);
    // Hidden until _showChoices finds something to choose between; with one warehouse and one
    // currency it stays hidden.
    _choiceCard->hide();
    column->addWidget(_choiceCard);

    // Lines.
    {
        auto *head = new QHBoxLayout;
        head->addWidget(new VText(ctx.text(QStringLiteral("Products"), QStringLiteral("المنتجات")), theme->textTheme.titleSmall.withWeight(700).withColor(theme->kit.text), form), 1);
        _addItem = new VButton(ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")), whileAlive(this, [this] {
            _lineEditor->add();
        }), {.variant = VButtonVariant::outlined, .icon = MaterialIcon::add}, form);
        _addItem->setObjectName(QStringLiteral("addInvoiceItem"));
        head->addWidget(_addItem);
        column->addLayout(head);
        auto *none = new VText(ctx.text(QStringLiteral("No items"), QStringLiteral("لا توجد بنود")),
                               theme->textTheme.bodyMedium.withColor(theme->kit.muted));
        none->setAlignment(Qt::AlignHCenter);
        // The editor owns the list of lines and asks _lineBlock for the widget of each. The
        // accessors further down cast its blocks back to DirectInvoiceLineBlock, so that is the
        // type the block hook has to return.
        _lineEditor = new PurchaseLineEditor(scope(),
                                             {.block = [this](int i, const PurchaseOrderItemInput &line, QWidget *parent) { return _lineBlock(i, line, parent); },
                                              .empty = new VCard(none, {}, form),
                                              .changed = whileAlive(this, [this](const auto &) { _updateTotals(); }),
                                              .keepsPlacement = true,
                                              .spacing = 8},
                                             form);
        column->addWidget(_lineEditor);
    }

    _totalsBox = new DirectInvoiceTotalsBox(form);
    column->addWidget(new VCard(_totalsBox, {}, form));

    _payment = new DirectInvoicePaymentBox(_paid, whileAlive(this, [this] { _updateTotals(); }), form);
    column->addWidget(new VCard(_payment, {}, form));

    // Notes.
    {
        _notesField = new VTextField({.label = ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), .controller = _notes, .maxLines = 3}, form);
        _notesField->setObjectName(QStringLiteral("directNotes"));
        column->addWidget(new VCard(_notesField, {}, form));
    }

    _create = new VButton(ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")), whileAlive(this, [this] {
        _create_();
    }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::save}, form);
    _create->setObjectName(QStringLiteral("createDirectInvoice"));
    column->addWidget(_create);
    column->addStretch(1);

    // The editor starts and the watches begin after all the boxes exist, because their callbacks
    // reach into the totals, payment and choice widgets. Both watch callbacks ignore the value
    // handed to them and read the provider again. Without a scope the form is still built, but no
    // warehouses or currencies are loaded.
    if (scope()) {
        _lineEditor->start();
        scope()->watch(this, warehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>(whileAlive(this, [this](const auto &) {
                          _readWarehouses();
                      })));
        scope()->watch(this, currencyRepositoryProvider, std::function<void(const std::vector<CurrencyItem> &)>(whileAlive(this, [this](const auto &) {
                          _readCurrencies();
                      })));
    }
    _lineEditor->rebuild();
}

DirectPurchaseInvoiceScreen::~DirectPurchaseInvoiceScreen() = default;

bool DirectPurchaseInvoiceScreen::showsWarehouseCurrencyCard() const
{
    // isVisibleTo answers for the card relative to this screen, so the result is right even before
    // the screen itself is shown; isVisible would be false then.
    return _choiceCard->isVisibleTo(this);
}

// Keeps the warehouse list when there are at least two, and picks a starting one the first time
// that happens. The device's own warehouse wins, then the first one marked as default, then the
// first in the list: with A, B (default) and C, a device set to C gives C, an unset device gives
// B, and with no default either it gives A.
void DirectPurchaseInvoiceScreen::_readWarehouses()
{
    const WarehousesSnapshot snapshot = scope()->read(warehousesStreamProvider);
    if (snapshot.data && snapshot.data->size() > 1)
        _warehouses = *snapshot.data;
    else
        _warehouses.reset();
    // The flag limits the automatic pick to one time, so a later snapshot of the warehouses does
    // not undo what the user chose.
    if (_warehouses && !_warehouseChosen) {
        _warehouseChosen = true;
        const std::optional<QString> device = scope()->read(defaultDeviceWarehouseProvider);
        const Warehouse *pick = nullptr;
        for (const Warehouse &w : *_warehouses)
            if (device && w.id == *device)
                pick = &w;
        if (!pick)
            for (const Warehouse &w : *_warehouses)
                if (!pick && w.isDefault)
                    pick = &w;
        if (!pick)
            pick = &_warehouses->front();
        _warehouseId = pick->id;
    }
    _showChoices();
    // The line blocks are given the warehouse list and the chosen id when they are built, so they
    // have to be built again after either changes.
    _lineEditor->rebuild();
}

// Works like _readWarehouses, on active currencies: two or more are needed for a choice, and the
// base currency is preferred over the first in the list.
void DirectPurchaseInvoiceScreen::_readCurrencies()
{
    std::vector<CurrencyItem> active;
    for (const CurrencyItem &c : scope()->read(currencyRepositoryProvider))
        if (c.isActive)
            active.push_back(c);
    if (active.size() > 1)
        _currencies = std::move(active);
    else
        _currencies.reset();
    // The starting currency and its rate are written once. Later changes to the currency list
    // refresh the dropdown but leave a typed rate alone.
    if (_currencies && !_currencyChosen) {
        _currencyChosen = true;
        // The pointer is taken from _currencies and not from active, whose contents have been
        // moved out by now.
        const CurrencyItem *pick = &_currencies->front();
        for (const CurrencyItem &c : *_currencies)
            if (c.isBase) {
                pick = &c;
                break;
            }
        _currencyId = pick->id;
        _rate->setText(directInvoiceRateText(pick->exchangeRate));
    }
    _showChoices();
}

// Brings the card in line with the current lists and chosen ids. A part whose list is absent is
// hidden, and the card goes when both are.
void DirectPurchaseInvoiceScreen::_showChoices()
{
    const ResponsiveContext ctx(this);
    const QString language = ctx.l10n()->languageCode();
    if (_warehouses) {
        QList<VDropdownItem> items;
        for (const Warehouse &w : *_warehouses)
            items.push_back({localizedWarehouseName(w.name, language), w.id});
        _choices->warehouseField()->setItems(items);
        _choices->warehouseField()->setValue(_warehouseId ? QVariant(*_warehouseId) : QVariant());
    }
    _choices->warehouseField()->setVisible(_warehouses.has_value());
    if (_currencies) {
        QList<VDropdownItem> items;
        for (const CurrencyItem &c : *_currencies)
            items.push_back({c.code + QStringLiteral(" — ") + c.name, c.id});
        _choices->currencyField()->setItems(items);
        _choices->currencyField()->setValue(_currencyId ? QVariant(*_currencyId) : QVariant());
    }
    _choices->currencyRow()->setVisible(_currencies.has_value());
    _choiceCard->setVisible(_warehouses || _currencies);
}

QWidget *DirectPurchaseInvoiceScreen::_lineBlock(int i, const PurchaseOrderItemInput &line, QWidget *parent)
{
    // The hooks carry the line's index, not the line, and fetch the current line when they run. An
    // edit made through one hook is therefore kept by the next, instead of being overwritten from
    // an old copy.
    DirectInvoiceLineBlock::Hooks hooks;
    hooks.edit = whileAlive(this, [this, i] { _lineEditor->edit(i); });
    hooks.remove = whileAlive(this, [this, i] { _lineEditor->remove(i); });
    hooks.warehouse = whileAlive(this, [this, i](const QString &id) {
        // The list may have become shorter since this block was built, so the index is checked
        // before use.
        if (i < int(lines().size()))
            _lineEditor->update(i, lines()[size_t(i)].copyWith(id));
    });
    hooks.batch = whileAlive(this, [this, i](const QString &text) {
        if (i >= int(lines().size()))
            return;
        // The field being typed in must not be built again.
        PurchaseOrderItemInput next = lines()[size_t(i)];
        // Emptying the field writes an empty batch number, so a batch typed by mistake can be
        // cleared.
        next.batchNumber = text.trimmed();
        _lineEditor->update(i, next, true);
    });
    hooks.pickDate = whileAlive(this, [this, i](bool expiry) { _pickDate(i, expiry); });
    return new DirectInvoiceLineBlock(line, _warehouses, _warehouseId, std::move(hooks), parent);
}

// The reference points into the editor's own list. Read it anew after an update or a wait instead
// of holding on to it.
const std::vector<PurchaseOrderItemInput> &DirectPurchaseInvoiceScreen::lines() const
{
    return _lineEditor->lines();
}

// Blocks without a warehouse field are skipped, so a position in this list need not be the line's
// index. The batch fields and cards below are added for each block without such a test.
QList<VDropdownField *> DirectPurchaseInvoiceScreen::lineWarehouseFields() const
{
    QList<VDropdownField *> fields;
    for (QWidget *block : _lineEditor->blocks())
        if (VDropdownField *field = static_cast<DirectInvoiceLineBlock *>(block)->warehouseField())
            fields << field;
    return fields;
}

QList<VTextField *> DirectPurchaseInvoiceScreen::lineBatchFields() const
{
    QList<VTextField *> fields;
    for (QWidget *block : _lineEditor->blocks())
        fields << static_cast<DirectInvoiceLineBlock *>(block)->batchField();
    return fields;
}

QList<QWidget *> DirectPurchaseInvoiceScreen::lineCards() const
{
    QList<QWidget *> cards;
    for (QWidget *block : _lineEditor->blocks())
        cards << static_cast<DirectInvoiceLineBlock *>(block)->card();
    return cards;
}

// Recomputes all shown amounts from the lines and the paid text. It runs after a line change and
// from the payment box's callback, and it keeps the formatted texts in _totalTexts as well as in
// the box.
void DirectPurchaseInvoiceScreen::_updateTotals()
{
    const DirectInvoiceTotals totals = directInvoiceTotals(lines());
    _totalTexts = {invoiceAmountText(totals.subtotal), invoiceAmountText(totals.tax), invoiceAmountText(totals.discount),
                   invoiceAmountText(totals.grandTotal)};
    _totalsBox->setTotals(_totalTexts);
    const ResponsiveContext ctx(this);
    _payment->remaining()->setText(ctx.text(QStringLiteral("Remaining Amount"), QStringLiteral("المبلغ المتبقي")) + QStringLiteral(": ")
                        + invoiceAmountText(directInvoiceRemaining(totals, directInvoiceAmount(_paid->text()))));
}

QString DirectPurchaseInvoiceScreen::remainingText() const
{
    return _payment->remaining()->text();
}

void DirectPurchaseInvoiceScreen::_setSupplier(QString id, QString name)
{
    _supplierId = id;
    _supplierName = name;
    _supplierBox->setSupplierName(name);
}

// Closing the picker without a choice leaves the earlier supplier in place. The screen may be gone
// when the picker answers, hence the test of self before it is touched.
QCoro::Task<void> DirectPurchaseInvoiceScreen::_pickSupplier()
{
    QPointer<DirectPurchaseInvoiceScreen> self(this);
    auto asking = pickPurchaseSupplier(this);
    const std::optional<Contact> picked = co_await asking;
    if (self && picked)
        self->_setSupplier(picked->id, picked->name);
}

QCoro::Task<void> DirectPurchaseInvoiceScreen::_editLine(int index)
{
    return _lineEditor->edit(index);
}

// Asks for a line's expiry or manufacture date and writes it into the line. An expiry may lie from
// 365 days back to 3650 days ahead and starts 30 days ahead, so on 1 March the picker opens at 31
// March. A manufacture date may lie up to 3650 days back but not after today. A date already on
// the line is the starting point in both cases.
QCoro::Task<void> DirectPurchaseInvoiceScreen::_pickDate(int index, bool expiry)
{
    if (index < 0 || index >= int(lines().size()))
        co_return;
    QPointer<DirectPurchaseInvoiceScreen> self(this);
    const QDate today = (scope() ? scope()->read(clockProvider)->now() : QDateTime::currentDateTime()).date();
    const PurchaseOrderItemInput &line = lines()[size_t(index)];
    QDate initial, first, last;
    if (expiry) {
        initial = line.expiryDate ? line.expiryDate->date() : today.addDays(30);
        first = today.addDays(-365);
        last = today.addDays(3650);
    } else {
        initial = line.manufactureDate ? line.manufactureDate->date() : today;
        first = today.addDays(-3650);
        last = today;
    }
    auto *content = new DirectInvoiceDatePicker(initial, first, last, this);
    auto answer = VDialog::show<QDate>(this, content, {.maxWidth = 420});
    const std::optional<QDate> day = co_await answer;
    // The index is tested a second time because lines can be removed while the dialog is open. The
    // line is also fetched again below, as the reference taken before the wait may no longer be
    // valid.
    if (!self || !day || index >= int(self->lines().size()))
        co_return;
    const QDateTime chosen(*day, QTime(0, 0));
    const PurchaseOrderItemInput &current = self->lines()[size_t(index)];
    // copyWith takes its values by position: the third is the expiry date and the fourth the
    // manufacture date, stored as midnight of the chosen day.
    self->_lineEditor->update(index, expiry ? current.copyWith(std::nullopt, std::nullopt, chosen)
                                            : current.copyWith(std::nullopt, std::nullopt, std::nullopt, chosen));
}

// Checks the draft, sends it and reports the outcome. The checks that can end it early come before
// _saving is set, so a refused draft leaves the button ready for another press.
QCoro::Task<void> DirectPurchaseInvoiceScreen::_create_()
{
    // A second press while the first request is still waiting is ignored, which prevents a second
    // invoice from the same form.
    if (_saving)
        co_return;
    QPointer<DirectPurchaseInvoiceScreen> self(this);
    const ResponsiveContext ctx(this);
    if (_currencies && !_choices->rateField()->validate())
        co_return;
    // The supplier id is dereferenced further down without another test, so a draft without a
    // supplier has to be stopped here.
    if (const std::optional<QString> gap = purchaseDraftGap(ctx, _supplierId.has_value(), !lines().empty())) {
        _snack(*gap, false);
        co_return;
    }
    _saving = true;
    _create->setLoading(true);
    // What the service needs is copied into locals before the wait. They live in the coroutine's
    // frame, so they stay valid if the screen is destroyed while the request runs.
    const std::vector<PurchaseInvoiceLineItem> invoiceLines = directInvoiceLines(lines());
    // _warehouseId can still hold an earlier pick after the list has shrunk to one, so the id is
    // sent only while there is a list to choose from. The currency below follows the same rule.
    const std::optional<QString> warehouse = _warehouses ? _warehouseId : std::nullopt;
    const std::optional<QString> currency = _currencies ? _currencyId : std::nullopt;
    const std::optional<double> rate = directInvoiceNumber(_rate->text());
    const double paid = directInvoiceAmount(_paid->text());
    const std::optional<QVariant> method = _payment->methodField()->value();
    const QString paymentMethod = method ? method->toString() : QStringLiteral("cash");
    const std::optional<QString> notes = _notes->text().isEmpty() ? std::nullopt : std::optional<QString>(_notes->text());
    std::shared_ptr<PurchaseInvoiceService> service = scope() ? scope()->read(purchaseInvoiceServiceProvider) : nullptr;
    std::optional<QString> failure;
    bool refused = false;
    // The handlers record the failure in locals and touch no member, because the screen may
    // already be gone. A missing service is thrown as an ordinary error so that it takes the same
    // path as other failures.
    try {
        if (!service)
            throw std::runtime_error("no purchase invoice service");
        auto creating = service->createDirectInvoice(currency, rate, warehouse, invoiceLines, notes, paid, paymentMethod, *_supplierId);
        co_await creating;
    } catch (const PurchaseInvoiceException &e) {
        failure = e.message();
        // A refusal by the service carries a message shown as it is; other failures get the word
        // for error in front.
        refused = true;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // From here on members are used, so this test has to come first.
    if (!self)
        co_return;
    self->_saving = false;
    self->_create->setLoading(false);
    const ResponsiveContext now(self);
    if (!failure) {
        self->_snack(now.text(QStringLiteral("Purchase invoice created successfully"), QStringLiteral("تم إنشاء فاتورة المشتريات بنجاح")), true);
        // The lines are held by a provider the purchase order screen also uses, so they are
        // emptied here to keep them from turning up in the next document.
        if (self->scope())
            self->scope()->notifier(poItemsProvider)->clear();
        // Leaves the page when there is one to go back to; otherwise the screen stays open with
        // its lines cleared.
        if (auto router = AppRouter::of(self); router && router->canPop())
            router->pop();
        co_return;
    }
    self->_snack(refused ? *failure : QString(now.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + *failure), false);
}

void DirectPurchaseInvoiceScreen::_snack(const QString &message, bool ok)
{
    // Earlier messages are removed first, so repeated failed attempts do not pile up and the
    // latest result is the one on view.
    VToast::removeAll(this);
    VToast::show(this, message, {.durationMs = kToastMs, .kind = ok ? VToastKind::ok : VToastKind::danger});
}

} // namespace velmora
