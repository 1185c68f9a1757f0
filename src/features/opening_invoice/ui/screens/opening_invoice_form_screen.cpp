#include "features/opening_invoice/ui/screens/opening_invoice_form_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/utils/number_text.h"
#include "features/currency/data/currency_repository.h"
#include "features/opening_invoice/providers/opening_invoice_providers.h"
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

constexpr MaterialIcon kCode{0xe86f};
constexpr MaterialIcon kEvent{0xe878};

const ScreenRegistration openingFormScreens{
    {"/opening-inventory/new", [](const RouteMatch &) -> QWidget * { return new OpeningInvoiceFormScreen; }},
};

// Only digits and ".", as the form's number fields take them.
void digitsOnly(VTextField *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field->editor()))
        VNumberFilter::apply(edit, VNumberShape::decimal);
}

QString plainNumber(double value)
{
    return value > 0 ? QString::number(value, 'f', QLocale::FloatingPointShortest) : QString();
}

QList<VDropdownItem> warehouseItems(const OpeningLineCard::Choices &warehouses)
{
    QList<VDropdownItem> items;
    for (const auto &[id, name] : warehouses)
        items << VDropdownItem{name, id};
    return items;
}

bool holds(const OpeningLineCard::Choices &choices, const QString &id)
{
    return std::any_of(choices.begin(), choices.end(), [&](const auto &c) { return c.first == id; });
}

} // namespace

double openingFormNumber(const QString &text)
{
    return NumberText::decimal(text).value_or(0.0);
}

QString openingRateText(double rate)
{
    if (std::isfinite(rate) && rate == std::floor(rate) && std::abs(rate) < 1e15)
        return QString::number(qint64(rate));
    return QString::number(rate, 'f', QLocale::FloatingPointShortest);
}

// ---- OpeningLineCard ----

OpeningLineCard::OpeningLineCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("openingLine"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    QPointer<OpeningLineCard> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    auto *productRow = new QHBoxLayout;
    productRow->setSpacing(8);
    auto *productColumn = new QVBoxLayout;
    productColumn->setSpacing(2);
    _product = new VDropdownField({.label = QStringLiteral("المنتج"), .onChanged = [self](const QVariant &value) {
                                       if (self && value.isValid())
                                           self->chooseProduct(value.toString());
                                   }},
                                  this);
    _product->setObjectName(QStringLiteral("openingLineProduct"));
    productColumn->addWidget(_product);
    _productsLoading = new QProgressBar(this);
    _productsLoading->setRange(0, 0);
    _productsLoading->setTextVisible(false);
    _productsLoading->setFixedHeight(3);
    productColumn->addWidget(_productsLoading);
    _productsError = new VText(QString(), texts.bodySmall.withColor(k.danger), this);
    _productsError->hide();
    productColumn->addWidget(_productsError);
    productRow->addLayout(productColumn, 1);
    _delete = new VIconButton(VIconData::trash, [self] {
        if (self)
            Q_EMIT self->removeRequested();
    }, {.tooltip = QStringLiteral("حذف"), .color = kit::withOpacity(k.danger, 0.7)}, this);
    _delete->setObjectName(QStringLiteral("openingLineDelete"));
    productRow->addWidget(_delete, 0, Qt::AlignBottom);
    column->addLayout(productRow);

    auto *amounts = new QHBoxLayout;
    amounts->setSpacing(10);
    _quantity = new VTextField({.label = QStringLiteral("الكمية"),
                                .onChanged = [self](const QString &text) {
                                    if (!self)
                                        return;
                                    self->_line.quantity = openingFormNumber(text);
                                    Q_EMIT self->changed();
                                },
                                .keyboardType = VKeyboardType::number},
                               this);
    _quantity->setObjectName(QStringLiteral("openingLineQuantity"));
    digitsOnly(_quantity);
    amounts->addWidget(_quantity, 1);
    _unitCost = new VTextField({.label = QStringLiteral("تكلفة الوحدة"),
                                .onChanged = [self](const QString &text) {
                                    if (!self)
                                        return;
                                    self->_line.unitCost = openingFormNumber(text);
                                    Q_EMIT self->changed();
                                },
                                .keyboardType = VKeyboardType::number},
                               this);
    _unitCost->setObjectName(QStringLiteral("openingLineUnitCost"));
    digitsOnly(_unitCost);
    amounts->addWidget(_unitCost, 1);
    column->addLayout(amounts);

    _warehouse = new VDropdownField({.label = ctx.text(QStringLiteral("Select warehouse"), QStringLiteral("اختر المستودع")),
                                     .labelIcon = MaterialIcon::warehouse,
                                     .onChanged = [self](const QVariant &value) {
                                         if (self && value.isValid())
                                             self->_line.warehouseId = value.toString();
                                     }},
                                    this);
    _warehouse->setObjectName(QStringLiteral("openingLineWarehouse"));
    _warehouse->hide();
    column->addWidget(_warehouse);

    _batch = new VTextField({.label = ctx.text(QStringLiteral("Batch Number"), QStringLiteral("رقم الدفعة")),
                             .prefixIcon = kCode,
                             .onChanged = [self](const QString &text) {
                                 if (!self)
                                     return;
                                 const QString trimmed = text.trimmed();
                                 self->_line.batchNumber = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
                             }},
                            this);
    _batch->setObjectName(QStringLiteral("openingLineBatch"));
    column->addWidget(_batch);

    auto *dates = new QHBoxLayout;
    dates->setSpacing(10);
    _expiry = new DatePickField({.label = ctx.text(QStringLiteral("Expiry Date"), QStringLiteral("تاريخ الانتهاء")),
                                 .emptyText = ctx.text(QStringLiteral("No Expiry"), QStringLiteral("بدون تاريخ انتهاء")),
                                 .icon = kEvent,
                                 .first = [] { return QDate::currentDate().addDays(-365); },
                                 .last = [] { return QDate::currentDate().addDays(3650); },
                                 .initialForNone = [] { return QDate::currentDate().addDays(30); },
                                 .onPicked = [self](QDate day) {
                                     if (!self)
                                         return;
                                     self->_line.expiryDate = day;
                                     Q_EMIT self->changed();
                                 }},
                                this);
    _expiry->setObjectName(QStringLiteral("openingLineExpiry"));
    dates->addWidget(_expiry, 1);
    _manufacture = new DatePickField({.label = ctx.text(QStringLiteral("Manufacture Date"), QStringLiteral("تاريخ الإنتاج")),
                                      .emptyText = QStringLiteral("—"),
                                      .icon = kEvent,
                                      .first = [] { return QDate::currentDate().addDays(-3650); },
                                      .last = [] { return QDate::currentDate(); },
                                      .initialForNone = [] { return QDate::currentDate(); },
                                      .onPicked = [self](QDate day) {
                                          if (!self)
                                              return;
                                          self->_line.manufactureDate = day;
                                          Q_EMIT self->changed();
                                      }},
                                     this);
    _manufacture->setObjectName(QStringLiteral("openingLineManufacture"));
    dates->addWidget(_manufacture, 1);
    column->addLayout(dates);
}

bool OpeningLineCard::showsDelete() const
{
    return !_delete->isHidden();
}

bool OpeningLineCard::showsProductsLoading() const
{
    return !_productsLoading->isHidden();
}

void OpeningLineCard::setProducts(const StreamSnapshot<std::vector<Product>> &products)
{
    _productsLoading->setVisible(products.isLoading());
    _productsError->setVisible(products.error.has_value());
    _productsError->setText(products.error.value_or(QString()));
    if (!products.data)
        return;
    _products = *products.data;
    QList<VDropdownItem> items;
    for (const Product &p : _products)
        items << VDropdownItem{p.name, p.id};
    _product->setItems(items);
    _product->setValue(_line.productId ? QVariant(*_line.productId) : QVariant());
}

void OpeningLineCard::chooseProduct(const QString &productId)
{
    const auto found = std::find_if(_products.begin(), _products.end(), [&](const Product &p) { return p.id == productId; });
    if (found == _products.end())
        return;
    _line.productId = found->id;
    _line.productName = found->name;
    if (_line.unitCost == 0) {
        _line.unitCost = found->purchasePrice;
        // The field shows the cost the line now carries.
        _unitCost->setText(plainNumber(_line.unitCost));
    }
    _product->setValue(found->id);
    Q_EMIT changed();
}

void OpeningLineCard::setRemovable(bool removable)
{
    _delete->setVisible(removable);
}

void OpeningLineCard::setWarehouses(const std::optional<Choices> &warehouses, const std::optional<QString> &formDefault)
{
    _warehouses = warehouses;
    _formDefault = formDefault;
    _warehouseShown = warehouses.has_value();
    _warehouse->setVisible(_warehouseShown);
    if (_warehouseShown) {
        _warehouse->setItems(warehouseItems(*warehouses));
        _showWarehouseValue();
    }
}

void OpeningLineCard::_showWarehouseValue()
{
    const std::optional<QString> shown = _line.warehouseId ? _line.warehouseId : _formDefault;
    _warehouse->setValue(shown && _warehouses && holds(*_warehouses, *shown) ? QVariant(*shown) : QVariant());
}

void OpeningLineCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors &k = ResponsiveContext(this).theme()->kit;
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::card, AppCorner::card);
    p.fillPath(card, k.card);
    p.setPen(QPen(k.border, 1.0));
    p.drawPath(card);
}

// ---- OpeningInvoiceFormScreen ----

OpeningInvoiceFormScreen::OpeningInvoiceFormScreen(QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _documentDate(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("openingInvoiceForm"));
    setLayoutDirection(Qt::RightToLeft);
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    QPointer<OpeningInvoiceFormScreen> self(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QStringLiteral("فاتورة شراء أول المدة"), this);
    _save = new VButton(QStringLiteral("حفظ"), [self] {
        if (self)
            self->save();
    }, {.variant = VButtonVariant::primary, .size = VButtonSize::sm, .icon = MaterialIcon::save}, _bar);
    _save->setObjectName(QStringLiteral("openingFormSave"));
    _bar->addTrailing(_save);
    layout->addWidget(_bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *form = new QWidget(scroll);
    form->setObjectName(QStringLiteral("openingFormBody"));
    auto *column = new QVBoxLayout(form);
    const int inset = int(ctx.contentPadding());
    column->setContentsMargins(inset, 12, inset, 12);
    column->setSpacing(12);
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);

    _date = new DatePickField({.label = QStringLiteral("التاريخ"),
                               .icon = MaterialIcon::calendarToday,
                               .first = [] { return QDate(2015, 1, 1); },
                               .last = [] { return QDateTime::currentDateTime().addDays(1).date(); },
                               .onPicked = [self](QDate day) {
                                   if (self)
                                       self->_documentDate = QDateTime(day, QTime(0, 0));
                               }},
                              form);
    _date->setObjectName(QStringLiteral("openingFormDate"));
    _date->setDate(_documentDate.date());
    column->addWidget(_date);

    _description = new VTextField({.label = QStringLiteral("ملاحظات / وصف"), .maxLines = 2}, form);
    _description->setObjectName(QStringLiteral("openingFormDescription"));
    column->addWidget(_description);

    auto *choices = new QWidget;
    auto *choiceColumn = new QVBoxLayout(choices);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->setSpacing(0);
    _warehouse = new VDropdownField({.label = ctx.text(QStringLiteral("Select warehouse"), QStringLiteral("اختر المستودع")),
                                     .labelIcon = MaterialIcon::warehouse,
                                     .onChanged = [self](const QVariant &value) {
                                         if (!self || !value.isValid())
                                             return;
                                         self->_defaultWarehouse = value.toString();
                                         for (OpeningLineCard *line : self->_lines)
                                             line->setWarehouses(self->_warehouses, self->_defaultWarehouse);
                                     }},
                                    choices);
    _warehouse->setObjectName(QStringLiteral("openingFormWarehouse"));
    choiceColumn->addWidget(_warehouse);
    _choiceGap = new QWidget(choices);
    _choiceGap->setFixedHeight(10);
    choiceColumn->addWidget(_choiceGap);
    _currencyRow = new QWidget(choices);
    auto *currencyRow = new QHBoxLayout(_currencyRow);
    currencyRow->setContentsMargins(0, 0, 0, 0);
    currencyRow->setSpacing(10);
    _currencyBox = new VDropdownField({.label = ctx.text(QStringLiteral("Currency"), QStringLiteral("العملات")),
                                       .onChanged = [self](const QVariant &value) {
                                           if (!self || !value.isValid() || !self->_currencies)
                                               return;
                                           self->_currency = value.toString();
                                           for (const auto &[id, label, rate] : *self->_currencies) {
                                               if (id == *self->_currency)
                                                   self->_rate->setText(openingRateText(rate));
                                           }
                                       }},
                                      _currencyRow);
    _currencyBox->setObjectName(QStringLiteral("openingFormCurrency"));
    currencyRow->addWidget(_currencyBox, 3);
    _rate = new VTextField({.label = ctx.text(QStringLiteral("Exchange rate"), QStringLiteral("سعر الصرف")),
                            .keyboardType = VKeyboardType::decimal},
                           _currencyRow);
    _rate->setObjectName(QStringLiteral("openingFormRate"));
    _rate->setText(QStringLiteral("1"));
    digitsOnly(_rate);
    _rate->editor()->setLayoutDirection(Qt::LeftToRight);
    if (auto *edit = qobject_cast<QLineEdit *>(_rate->editor()))
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    currencyRow->addWidget(_rate, 2, Qt::AlignTop);
    choiceColumn->addWidget(_currencyRow);
    _choiceCard = new VCard(choices, {.padding = QMargins(14, 12, 14, 12)}, form);
    _choiceCard->setObjectName(QStringLiteral("openingFormChoices"));
    column->addWidget(_choiceCard);

    auto *heading = new QHBoxLayout;
    heading->addWidget(new VText(QStringLiteral("البنود"), texts.titleMedium.withWeight(700).withColor(k.text), form), 1);
    _addLine = new VButton(QStringLiteral("إضافة بند"), [self] {
        if (self)
            self->addLine();
    }, {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::add}, form);
    _addLine->setObjectName(QStringLiteral("openingFormAddLine"));
    heading->addWidget(_addLine);
    column->addLayout(heading);

    _lineList = new QWidget(form);
    _lineLayout = new QVBoxLayout(_lineList);
    _lineLayout->setContentsMargins(0, 0, 0, 0);
    _lineLayout->setSpacing(10);
    column->addWidget(_lineList);
    column->addSpacing(80);
    column->addStretch(1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("openingFormTotalBar"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(inset, 12, inset, 14);
    bottomRow->addWidget(new VText(QStringLiteral("إجمالي القيمة"), texts.titleSmall.withColor(k.text), bottom), 1);
    _total = new VText(QStringLiteral("0"), texts.titleLarge.withWeight(800).withColor(k.primary), bottom);
    _total->setObjectName(QStringLiteral("openingFormTotal"));
    bottomRow->addWidget(_total);
    layout->addWidget(bottom);

    addLine();

    if (_scope) {
        _scope->watch(this, warehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>([self](const auto &) {
                          if (self)
                              self->_showWarehouses();
                      }));
        _scope->watch(this, currencyRepositoryProvider, [self](const std::vector<CurrencyItem> &) {
            if (self)
                self->_showCurrencies();
        });
        _scope->watch(this, productListProvider, [self](const StreamSnapshot<std::vector<Product>> &products) {
            if (!self)
                return;
            for (OpeningLineCard *line : self->_lines)
                line->setProducts(products);
        });
        _showWarehouses();
        _showCurrencies();
        const StreamSnapshot<std::vector<Product>> products = _scope->read(productListProvider);
        for (OpeningLineCard *line : _lines)
            line->setProducts(products);
    }
    _layoutChoiceCard();
    _refresh();
}

OpeningInvoiceFormScreen::~OpeningInvoiceFormScreen() = default;

VCard *OpeningInvoiceFormScreen::warehouseCurrencyCard() const
{
    return _choiceCard->isHidden() ? nullptr : _choiceCard;
}

VDropdownField *OpeningInvoiceFormScreen::warehouseField() const
{
    return _warehouses ? _warehouse : nullptr;
}

VDropdownField *OpeningInvoiceFormScreen::currencyField() const
{
    return _currencies ? _currencyBox : nullptr;
}

VTextField *OpeningInvoiceFormScreen::rateField() const
{
    return _currencies ? _rate : nullptr;
}

void OpeningInvoiceFormScreen::_showWarehouses()
{
    const WarehousesSnapshot snapshot = _scope->read(warehousesStreamProvider);
    if (!snapshot.data || snapshot.data->size() < 2) {
        _warehouses.reset();
    } else {
        const QString language = ResponsiveContext(this).l10n()->languageCode();
        OpeningLineCard::Choices list;
        for (const Warehouse &w : *snapshot.data)
            list.emplace_back(w.id, localizedWarehouseName(w.name, language));
        _warehouses = std::move(list);
        if (!_warehouseDefaultApplied) {
            _warehouseDefaultApplied = true;
            const std::optional<QString> device = _scope->read(defaultDeviceWarehouseProvider);
            if (device && holds(*_warehouses, *device)) {
                _defaultWarehouse = *device;
            } else {
                const auto marked = std::find_if(snapshot.data->begin(), snapshot.data->end(),
                                                 [](const Warehouse &w) { return w.isDefault; });
                _defaultWarehouse = marked != snapshot.data->end() ? marked->id : snapshot.data->front().id;
            }
        }
        _warehouse->setItems(warehouseItems(*_warehouses));
        _warehouse->setValue(_defaultWarehouse && holds(*_warehouses, *_defaultWarehouse) ? QVariant(*_defaultWarehouse)
                                                                                          : QVariant());
    }
    for (OpeningLineCard *line : _lines)
        line->setWarehouses(_warehouses, _warehouses ? _defaultWarehouse : std::nullopt);
    _layoutChoiceCard();
}

void OpeningInvoiceFormScreen::_showCurrencies()
{
    std::vector<std::tuple<QString, QString, double>> active;
    std::optional<QString> base;
    for (const CurrencyItem &c : _scope->read(currencyRepositoryProvider)) {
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
        if (!_currencyDefaultApplied) {
            _currencyDefaultApplied = true;
            _currency = base ? *base : std::get<0>(_currencies->front());
            for (const auto &[id, label, rate] : *_currencies) {
                if (id == *_currency)
                    _rate->setText(openingRateText(rate));
            }
        }
        QList<VDropdownItem> items;
        bool listed = false;
        for (const auto &[id, label, rate] : *_currencies) {
            items << VDropdownItem{label, id};
            listed = listed || (_currency && id == *_currency);
        }
        _currencyBox->setItems(items);
        _currencyBox->setValue(listed ? QVariant(*_currency) : QVariant());
    }
    _layoutChoiceCard();
}

void OpeningInvoiceFormScreen::_layoutChoiceCard()
{
    _warehouse->setVisible(_warehouses.has_value());
    _currencyRow->setVisible(_currencies.has_value());
    _choiceGap->setVisible(_warehouses.has_value() && _currencies.has_value());
    _choiceCard->setVisible(_warehouses.has_value() || _currencies.has_value());
}

OpeningLineCard *OpeningInvoiceFormScreen::addLine()
{
    auto *line = new OpeningLineCard(_lineList);
    QPointer<OpeningInvoiceFormScreen> self(this);
    QPointer<OpeningLineCard> card(line);
    connect(line, &OpeningLineCard::changed, this, [self] {
        if (self)
            self->_refresh();
    });
    connect(line, &OpeningLineCard::removeRequested, this, [self, card] {
        if (self && card)
            self->removeLine(card);
    });
    line->setWarehouses(_warehouses, _warehouses ? _defaultWarehouse : std::nullopt);
    if (_scope)
        line->setProducts(_scope->read(productListProvider));
    _lines << line;
    _lineLayout->addWidget(line);
    _refresh();
    return line;
}

void OpeningInvoiceFormScreen::removeLine(OpeningLineCard *line)
{
    if (_lines.size() < 2 || !_lines.removeOne(line))
        return;
    _lineLayout->removeWidget(line);
    line->hide();
    line->deleteLater();
    _refresh();
}

double OpeningInvoiceFormScreen::total() const
{
    Money sum = Money::zero(0);
    try {
        for (const OpeningLineCard *line : _lines)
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

bool OpeningInvoiceFormScreen::canSave() const
{
    return !_saving && std::any_of(_lines.begin(), _lines.end(), [](const OpeningLineCard *l) { return l->line().counts(); });
}

void OpeningInvoiceFormScreen::_refresh()
{
    const bool removable = _lines.size() > 1;
    for (OpeningLineCard *line : _lines)
        line->setRemovable(removable);
    _total->setText(openingNumberText(total()));
    _save->setEnabled(canSave());
    _save->setLoading(_saving);
}

QCoro::Task<void> OpeningInvoiceFormScreen::save()
{
    if (!canSave() || !_scope)
        co_return;
    QPointer<OpeningInvoiceFormScreen> self(this);
    QPointer<QWidget> where(window());
    const ResponsiveContext ctx(this);
    std::optional<double> rate;
    if (_currency && _currencies) {
        const std::optional<double> read = NumberText::decimal(_rate->text());
        const double typed = read.value_or(0.0);
        if (!read || typed <= 0) {
            VToast::show(where, ctx.text(QStringLiteral("Rate must be greater than zero"), QStringLiteral("يجب أن يكون سعر الصرف أكبر من صفر")),
                         {.kind = VToastKind::danger});
            co_return;
        }
        rate = typed;
    }
    std::vector<OpeningInvoiceLineInput> inputs;
    for (const OpeningLineCard *card : _lines) {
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
    const QString description = _description->text().trimmed();
    std::shared_ptr<OpeningInvoiceRepository> repository = _scope->read(openingInvoiceRepositoryProvider);
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    _saving = true;
    _refresh();
    std::optional<QString> created;
    QString failure;
    try {
        auto creating = repository->create(_documentDate, description.isEmpty() ? std::nullopt : std::optional<QString>(description),
                                           std::move(inputs), _currencies ? _currency : std::nullopt, rate,
                                           _warehouses ? _defaultWarehouse : std::nullopt);
        created = co_await creating;
    } catch (const OpeningInvoiceValidationException &e) {
        failure = e.message();
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    self->_saving = false;
    self->_refresh();
    if (created) {
        VToast::show(where, QStringLiteral("تم إنشاء فاتورة أول المدة (مسودّة)"), {.durationMs = 4000, .kind = VToastKind::ok});
        if (router)
            router->pop(QVariant(*created));
        co_return;
    }
    VToast::show(where, QStringLiteral("فشل الحفظ: ") + failure, {.kind = VToastKind::danger});
}

} // namespace velmora
