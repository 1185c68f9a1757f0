/*
 * Builds the entry form for one opening document and stores what was entered. The constructor
 * makes the widgets, adds a first line, then watches the warehouses, currencies and products and
 * shows what they hold now. _warehouses and _currencies have a value only while there are at least
 * two entries to choose from, and the layout, the getters and save() go by that. A change in the
 * lines runs _refresh(), which recomputes the total and the state of the save button. save()
 * checks the fields, gathers the lines that count, awaits the repository and closes the form with
 * the new id.
 */
#include "features/opening_invoice/ui/screens/opening_invoice_form_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/utils/entered_text.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/currency/data/currency_repository.h"
#include "features/opening_invoice/providers/opening_invoice_providers.h"
#include "features/opening_invoice/ui/widgets/opening_form_choices.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "features/products/providers/product_providers.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmora {

namespace {

// A namespace-scope object, so the route is registered during static initialization. The match is
// ignored, since a new document takes nothing from the path.
const ScreenRegistration openingFormScreens{
    {"/opening-inventory/new", [](const RouteMatch &) -> QWidget * { return new OpeningInvoiceFormScreen; }},
};

} // namespace

// ---- OpeningInvoiceFormScreen ----

OpeningInvoiceFormScreen::OpeningInvoiceFormScreen(QWidget *parent)
    : DocumentFrame(QStringLiteral("فاتورة شراء أول المدة"), {.spacing = 12, .top = 12, .bottom = 12}, parent),
      _documentDate(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("openingInvoiceForm"));
    setLayoutDirection(Qt::RightToLeft);
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    _save = new VButton(QStringLiteral("حفظ"), whileAlive(this, [this] { save(); }),
                        {.variant = VButtonVariant::primary, .size = VButtonSize::sm, .icon = MaterialIcon::save}, appBar());
    _save->setObjectName(QStringLiteral("openingFormSave"));
    appBar()->addTrailing(_save);

    QWidget *form = content();
    form->setObjectName(QStringLiteral("openingFormBody"));
    QVBoxLayout *column = this->column();
    const int inset = int(ctx.contentPadding());

    // The bounds are functions, so the last day can be worked out from the clock when it is asked
    // for: on 10 March it is 11 March. A picked day is stored at midnight, while an untouched date
    // keeps the time at which the form was opened.
    _date = new DatePickField({.label = QStringLiteral("التاريخ"),
                               .icon = MaterialIcon::calendarToday,
                               .first = [] { return QDate(2015, 1, 1); },
                               .last = [] { return QDateTime::currentDateTime().addDays(1).date(); },
                               .onPicked = whileAlive(this, [this](QDate day) { _documentDate = QDateTime(day, QTime(0, 0)); })},
                              form);
    _date->setObjectName(QStringLiteral("openingFormDate"));
    _date->setDate(_documentDate.date());
    column->addWidget(_date);

    _description = new VTextField({.label = QStringLiteral("ملاحظات / وصف"), .maxLines = 2}, form);
    _description->setObjectName(QStringLiteral("openingFormDescription"));
    column->addWidget(_description);

    // The warehouse callback uses _lines, which is created further down, so no warehouse may be
    // picked before the constructor has got that far.
    _choices = new OpeningFormChoices(
        {.warehouse = whileAlive(this,
                                 [this](const QString &id) {
                                     _defaultWarehouse = id;
                                     for (OpeningLineCard *line : _lines->cards())
                                         line->setWarehouses(_warehouses, _defaultWarehouse);
                                 }),
         .currency = whileAlive(this,
                                [this](const QString &id) {
                                    // _showRate() dereferences both _currencies and _currency, so
                                    // a pick that arrives while no list is offered is dropped, and
                                    // the id is set before the rate is looked up.
                                    if (!_currencies)
                                        return;
                                    _currency = id;
                                    _showRate();
                                })},
        form);
    _choiceCard = new VCard(_choices, {.padding = QMargins(14, 12, 14, 12)}, form);
    _choiceCard->setObjectName(QStringLiteral("openingFormChoices"));
    column->addWidget(_choiceCard);

    auto *heading = new QHBoxLayout;
    heading->addWidget(new VText(QStringLiteral("البنود"), texts.titleMedium.withWeight(700).withColor(k.text), form), 1);
    _addLine = new VButton(QStringLiteral("إضافة بند"), whileAlive(this, [this] {
        addLine();
    }), {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::add}, form);
    _addLine->setObjectName(QStringLiteral("openingFormAddLine"));
    heading->addWidget(_addLine);
    column->addLayout(heading);

    // The form keeps its last line: a document is entered on at least one.
    _lines = new LineCardColumn<OpeningLineCard>({.spacing = 10, .keeps = 1, .changed = whileAlive(this, [this] { _refresh(); })}, form);
    column->addWidget(_lines);
    column->addSpacing(80);
    column->addStretch(1);

    QHBoxLayout *bottomRow = addActionBar(QStringLiteral("openingFormTotalBar"), QMargins(inset, 12, inset, 14));
    QWidget *bottom = actionBar();
    bottomRow->addWidget(new VText(QStringLiteral("إجمالي القيمة"), texts.titleSmall.withColor(k.text), bottom), 1);
    // Only a starting text; the _refresh() at the end of the constructor replaces it with the
    // computed total.
    _total = new VText(QStringLiteral("0"), texts.titleLarge.withWeight(800).withColor(k.primary), bottom);
    _total->setObjectName(QStringLiteral("openingFormTotal"));
    bottomRow->addWidget(_total);
    bottom->show();

    // Added before the warehouses are known, so this line starts without them and gets them from
    // _showWarehouses() below.
    addLine();

    // Without a scope the form still stands, with one line and no choices, but save() returns at
    // once. The calls after the watches fill the form from the current values, so it does not
    // depend on a watch reporting immediately.
    if (scope()) {
        scope()->watch(this, warehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>(whileAlive(this, [this](const auto &) {
                          _showWarehouses();
                      })));
        scope()->watch(this, currencyRepositoryProvider, whileAlive(this, [this](const std::vector<CurrencyItem> &) { _showCurrencies(); }));
        scope()->watch(this, productListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Product>> &products) {
            for (OpeningLineCard *line : _lines->cards())
                line->setProducts(products);
        }));
        _showWarehouses();
        _showCurrencies();
        const StreamSnapshot<std::vector<Product>> products = scope()->read(productListProvider);
        for (OpeningLineCard *line : _lines->cards())
            line->setProducts(products);
    }
    // Needed here as well for a form without a scope: neither _showWarehouses() nor
    // _showCurrencies() has run then, and the empty card would stay visible.
    _layoutChoiceCard();
    _refresh();
}

OpeningInvoiceFormScreen::~OpeningInvoiceFormScreen() = default;

// Asks isHidden() and not isVisible(): the latter is also false while the form itself has not been
// shown yet, although the card is on offer.
VCard *OpeningInvoiceFormScreen::warehouseCurrencyCard() const
{
    return _choiceCard->isHidden() ? nullptr : _choiceCard;
}

// The dropdown exists from the start; it is withheld here while fewer than two warehouses are
// loaded.
VDropdownField *OpeningInvoiceFormScreen::warehouseField() const
{
    return _warehouses ? _choices->warehouseField() : nullptr;
}

VDropdownField *OpeningInvoiceFormScreen::currencyField() const
{
    return _currencies ? _choices->currencyField() : nullptr;
}

VTextField *OpeningInvoiceFormScreen::rateField() const
{
    return _currencies ? _choices->rateField() : nullptr;
}

// Runs at the start and on each report of the warehouses. With no data or a single warehouse the
// choice is withdrawn, but _defaultWarehouse is kept, so a list that shrinks to one and grows
// again shows the earlier pick if it is still there.
void OpeningInvoiceFormScreen::_showWarehouses()
{
    const WarehousesSnapshot snapshot = scope()->read(warehousesStreamProvider);
    if (!snapshot.data || snapshot.data->size() < 2) {
        _warehouses.reset();
    } else {
        const QString language = ResponsiveContext(this).l10n()->languageCode();
        OpeningLineCard::Choices list;
        for (const Warehouse &w : *snapshot.data)
            list.emplace_back(w.id, localizedWarehouseName(w.name, language));
        _warehouses = std::move(list);
        // The default is worked out once, from the first list with a choice in it; later reports
        // must not replace what the user has picked since. The device's own warehouse wins if the
        // list holds it, then the first one marked as default, then the first in the list, which
        // exists because the size is at least two.
        if (!_warehouseDefaultApplied) {
            _warehouseDefaultApplied = true;
            const std::optional<QString> device = scope()->read(defaultDeviceWarehouseProvider);
            if (device && openingChoicesHold(*_warehouses, *device)) {
                _defaultWarehouse = *device;
            } else {
                const auto marked = std::find_if(snapshot.data->begin(), snapshot.data->end(),
                                                 [](const Warehouse &w) { return w.isDefault; });
                _defaultWarehouse = marked != snapshot.data->end() ? marked->id : snapshot.data->front().id;
            }
        }
        _choices->warehouseField()->setItems(openingWarehouseItems(*_warehouses));
        // An id that is not in the new list gives an invalid QVariant, so the dropdown is not set
        // to a value that no item carries.
        _choices->warehouseField()->setValue(_defaultWarehouse && openingChoicesHold(*_warehouses, *_defaultWarehouse) ? QVariant(*_defaultWarehouse)
                                                                                          : QVariant());
    }
    // Lines already entered follow the new list too. While there is no choice they get neither a
    // list nor a default.
    for (OpeningLineCard *line : _lines->cards())
        line->setWarehouses(_warehouses, _warehouses ? _defaultWarehouse : std::nullopt);
    _layoutChoiceCard();
}

// Collects the active currencies and the first active one marked as base; an inactive base is
// passed over. Two active currencies are offered, while one active and one inactive count as no
// choice.
void OpeningInvoiceFormScreen::_showCurrencies()
{
    std::vector<std::tuple<QString, QString, double>> active;
    std::optional<QString> base;
    for (const CurrencyItem &c : scope()->read(currencyRepositoryProvider)) {
        if (!c.isActive)
            continue;
        active.emplace_back(c.id, c.code + QStringLiteral(" — ") + c.name, c.exchangeRate);
        if (c.isBase && !base)
            base = c.id;
    }
    if (active.size() < 2) {
        _currencies.reset();
    } else {
        _currencies = std::move(active);
        // Like the warehouse default, this is applied once. The rate is written here only on that
        // first occasion, so a later report of the currencies does not overwrite a rate typed by
        // hand. _currencies must already be set, because _showRate() searches it.
        if (!_currencyDefaultApplied) {
            _currencyDefaultApplied = true;
            _currency = base ? *base : std::get<0>(_currencies->front());
            _showRate();
        }
        QList<VDropdownItem> items;
        bool listed = false;
        for (const auto &[id, label, rate] : *_currencies) {
            items << VDropdownItem{label, id};
            listed = listed || (_currency && id == *_currency);
        }
        // The items are replaced on every report so that names and additions show, and the
        // selection is then put back if its currency is still listed.
        _choices->currencyField()->setItems(items);
        _choices->currencyField()->setValue(listed ? QVariant(*_currency) : QVariant());
    }
    _layoutChoiceCard();
}

// Both _currencies and _currency must hold a value; the two callers see to that. If the id is not
// in the list, the field keeps its text.
void OpeningInvoiceFormScreen::_showRate()
{
    for (const auto &[id, label, rate] : *_currencies) {
        if (id == *_currency)
            _choices->rateField()->setText(openingRateText(rate));
    }
}

// Must run after either list appears or goes, since visibility follows from whether the two
// optionals are set. With neither, the whole card is hidden and not just its fields.
void OpeningInvoiceFormScreen::_layoutChoiceCard()
{
    _choices->offer(_warehouses.has_value(), _currencies.has_value());
    _choiceCard->setVisible(_warehouses.has_value() || _currencies.has_value());
}

// The card gets its warehouses and products before it joins the column. Later changes reach it
// through the loops over cards() in the watches.
OpeningLineCard *OpeningInvoiceFormScreen::addLine()
{
    auto *line = new OpeningLineCard(_lines);
    line->setWarehouses(_warehouses, _warehouses ? _defaultWarehouse : std::nullopt);
    if (scope())
        line->setProducts(scope()->read(productListProvider));
    return _lines->add(line);
}

// Adds up each card, including those that save() would skip, in Money, and converts to double only
// at the end. One line out of range makes the whole total 0, not just its own share.
double OpeningInvoiceFormScreen::total() const
{
    Money sum = Money::zero(0);
    try {
        for (const OpeningLineCard *line : _lines->cards())
            sum += openingLineCost(line->line().quantity, line->line().unitCost);
    } catch (const MoneyRangeError &) {
        // A figure no document can hold: the store refuses it when saved.
        return 0.0;
    }
    return sum.toDouble();
}

QString OpeningInvoiceFormScreen::totalText() const
{
    return _total->text();
}

// One line that counts is enough, as save() leaves out the others. A line that counts must have a
// product id, because save() dereferences it unchecked. The _saving test also stops a second save
// while the first is awaited.
bool OpeningInvoiceFormScreen::canSave() const
{
    const QList<OpeningLineCard *> &lines = _lines->cards();
    return !_saving && std::any_of(lines.begin(), lines.end(), [](const OpeningLineCard *l) { return l->line().counts(); });
}

// Call this after any change to the lines or to _saving. With two cards both can be removed; with
// one it cannot, in step with the column's own minimum of one.
void OpeningInvoiceFormScreen::_refresh()
{
    const bool removable = _lines->cards().size() > 1;
    for (OpeningLineCard *line : _lines->cards())
        line->setRemovable(removable);
    _total->setText(openingNumberText(total()));
    _save->setEnabled(canSave());
    _save->setLoading(_saving);
}

QCoro::Task<void> OpeningInvoiceFormScreen::save()
{
    if (!canSave() || !scope())
        co_return;
    // The form can be closed while the store is working, so the coroutine watches it through a
    // QPointer. The window is held separately, because the messages are shown on it and not on the
    // form.
    QPointer<OpeningInvoiceFormScreen> self(this);
    QPointer<QWidget> where(window());
    const ResponsiveContext ctx(this);
    // A quantity or cost that does not read whole, or a fraction of a unit, says why at its field;
    // nothing is saved with it taken as 0.
    if (!VTextField::validateAll(this)) {
        VToast::show(where, ctx.text(QStringLiteral("Correct the marked fields"), QStringLiteral("صحّح الحقول المعلَّمة")),
                     {.kind = VToastKind::danger});
        co_return;
    }
    // Stays empty when no currency is offered or chosen. Otherwise text that cannot be read is
    // refused just like zero: 0.5 passes, while an empty field or 0 stops the save with a message.
    std::optional<double> rate;
    if (_currency && _currencies) {
        const std::optional<double> read = NumberText::decimal(_choices->rateField()->text());
        const double typed = read.value_or(0.0);
        if (!read || typed <= 0) {
            VToast::show(where, ctx.text(QStringLiteral("Rate must be greater than zero"), QStringLiteral("يجب أن يكون سعر الصرف أكبر من صفر")),
                         {.kind = VToastKind::danger});
            co_return;
        }
        rate = typed;
    }
    // Cards that do not count are skipped silently: three cards with one left blank give two
    // inputs.
    std::vector<OpeningInvoiceLineInput> inputs;
    for (const OpeningLineCard *card : _lines->cards()) {
        const OpeningFormLine &l = card->line();
        if (!l.counts())
            continue;
        inputs.push_back({.productId = *l.productId,
                          .productName = l.productName,
                          .quantity = l.quantity,
                          .unitCost = l.unitCost,
                          .warehouseId = l.warehouseId,
                          .batchNumber = l.batchNumber,
                          .expiryDate = l.expiryDate,
                          .manufactureDate = l.manufactureDate});
    }
    // Both are fetched before the await, while the form certainly exists, and the shared pointers
    // keep them alive until the coroutine ends.
    std::shared_ptr<OpeningInvoiceRepository> repository = scope()->read(openingInvoiceRepositoryProvider);
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    // Set before the await and followed by _refresh(), so the button is disabled and shows loading
    // for the whole wait.
    _saving = true;
    _refresh();
    std::optional<QString> created;
    QString failure;
    try {
        // Currency and warehouse are passed on only while a choice is offered, so an id kept from
        // an earlier, longer list does not reach the document.
        auto creating = repository->create(_documentDate, enteredText(_description->text()),
                                           std::move(inputs), _currencies ? _currency : std::nullopt, rate,
                                           _warehouses ? _defaultWarehouse : std::nullopt);
        created = co_await creating;
    } catch (const OpeningInvoiceValidationException &e) {
        failure = e.message();
    } catch (...) {
        // Catches everything else, so that control reaches the reset of _saving below. An
        // exception leaving here would keep the button disabled for good.
        failure = exceptionText(std::current_exception());
    }
    // No member may be touched before this test. If the form has gone, the coroutine ends without
    // a message, even when the document was stored.
    if (!self)
        co_return;
    self->_saving = false;
    self->_refresh();
    // Closing the form may destroy it, so only locals are used from here on. The id goes back to
    // whoever opened the form as the result of the route.
    if (created) {
        VToast::show(where, QStringLiteral("تم إنشاء فاتورة أول المدة (مسودّة)"), {.durationMs = 4000, .kind = VToastKind::ok});
        if (router)
            router->pop(QVariant(*created));
        co_return;
    }
    // The form stays open with its entries, and since _saving is false again the user can retry.
    VToast::show(where, QStringLiteral("فشل الحفظ: ") + failure, {.kind = VToastKind::danger});
}

} // namespace velmora
