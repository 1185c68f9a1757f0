/*
 * Runs a two-page sheet that turns a product into one purchase line. The search page follows a
 * live product query; a picked row or a preselected product goes through _selectProduct, an
 * existing line through _restoreExistingItem, and both lead to the compose page. _confirm reads
 * the fields, builds the line and finishes the modal layer, whose result show and showFor return.
 * The loads are coroutines that can outlast a selection or the sheet itself, so they check a
 * QPointer after waiting, and _unitGeneration tells a unit load whether its product is still the
 * chosen one.
 */
#include "features/purchase/ui/widgets/po_item_sheet.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase/providers/shown_product_name.h"
#include "features/purchase/ui/widgets/po_item_card.h"
#include "features/purchase/ui/widgets/purchase_variant_picker.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "features/units/data/unit_conversion_repository.h"
#include "features/units/data/unit_l10n.h"
#include "features/units/data/unit_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {
// Writes a dot and two digits without grouping, whatever the system locale: 12.5 becomes 12.50 and
// 1234 becomes 1234.00. Fields filled with this text are read back as numbers later.
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// Freeing a list this long (the whole catalogue of an empty search) takes several frames.
constexpr size_t kFreedAtOnce = 2'000;
} // namespace

PoItemSheet::PoItemSheet(std::shared_ptr<ProductRepository> products, std::optional<Product> preselectedProduct,
                         std::optional<PurchaseOrderItemInput> existingItem, bool rtl, QWidget *parent)
    : QWidget(parent), _repository(std::move(products)), _rtl(rtl)
{
    setObjectName(QStringLiteral("poItemSheet"));
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // The Arabic literals are UTF-8 and must go through fromUtf8; read as Latin-1, each byte would
    // become a character of its own.
    const auto text = [rtl](const char *english, const char *arabic) -> QString {
        return rtl ? QString::fromUtf8(arabic) : QString::fromLatin1(english);
    };
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();

    auto *column = columnIn(this, QMargins(16, 4, 16, 12), 10);
    _title = new VText(existingItem ? text("Edit", "تعديل") : text("Add Item", "إضافة عنصر"),
                       texts.titleMedium.withWeight(700).withColor(k.text), this);
    _title->setObjectName(QStringLiteral("poItemSheetTitle"));
    column->addWidget(_title);

    _pages = new QStackedWidget(this);
    column->addWidget(_pages, 1);

    // Searching.
    _searchPage = new QWidget(_pages);
    auto *searchColumn = columnIn(_searchPage, {}, 8);
    _search = new VSearchBar(whileAlive(this, [this](const QString &q) {
        _setSearch(q);
    }), {.hint = text("Search", "بحث")}, _searchPage);
    _search->setObjectName(QStringLiteral("poItemSearch"));
    searchColumn->addWidget(_search);
    // Page 0 is the busy ring, shown until the first rows arrive; _showProducts then switches
    // between the empty text and the list. The ring must stay the first page added, since the
    // constructor picks it by index.
    _results = new QStackedWidget(_searchPage);
    auto *ringBox = new QWidget(_results);
    auto *ringLayout = new QVBoxLayout(ringBox);
    _ring = new BusyRing(28, ringBox);
    ringLayout->addWidget(_ring, 0, Qt::AlignCenter);
    _results->addWidget(ringBox);
    _empty = new VText(text("No products found", "لا توجد منتجات"), texts.bodyMedium.withColor(k.muted), _results);
    _empty->setObjectName(QStringLiteral("poItemNoProducts"));
    _empty->setAlignment(Qt::AlignCenter);
    _results->addWidget(_empty);
    _list = new ReturnPickList(_results);
    _list->setObjectName(QStringLiteral("poItemProducts"));
    // Every row has an icon, a title, a price line and a stock: one height, measured once.
    _list->setUniformItemSizes(true);
    _results->addWidget(_list);
    connect(_list, &ReturnPickList::picked, this, whileAlive(this, [this](int index) {
        if (index >= 0 && index < int(_products->size()))
            _selectProduct((*_products)[size_t(index)]);
    }));
    searchColumn->addWidget(_results, 1);
    _pages->addWidget(_searchPage);

    // Composing.
    _composePage = new QWidget(_pages);
    auto *scroll = new QScrollArea(_composePage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget;
    auto *formColumn = columnIn(form, {}, 10);
    auto *productRow = new QWidget;
    auto *productLayout = rowIn(productRow, {}, 10);
    productLayout->addWidget(new MaterialIconView(MaterialIcon::inventory2, 22, k.primary, productRow));
    _productTitle = new VText(QString(), texts.titleSmall.withWeight(600).withColor(k.text), productRow);
    _productTitle->setObjectName(QStringLiteral("poItemProduct"));
    productLayout->addWidget(_productTitle, 1);
    _clearProduct = new VIconButton(VIconData::close, whileAlive(this, [this] {
        _clearSelectedProduct();
    }), {}, productRow);
    _clearProduct->setObjectName(QStringLiteral("poItemClearProduct"));
    productLayout->addWidget(_clearProduct);
    formColumn->addWidget(new VCard(productRow, {.padding = QMargins(12, 8, 12, 8)}, form));

    _unitRing = new BusyRing(20, form);
    formColumn->addWidget(_unitRing, 0, Qt::AlignHCenter);
    _unitLabel = new VText(text("Unit", "الوحدة"), texts.labelMedium.withColor(k.muted), form);
    formColumn->addWidget(_unitLabel);
    _unitField = new VDropdownField({.onChanged = whileAlive(this, [this](const QVariant &value) {
                                        _chooseUnit(value.toString());
                                    })},
                                    form);
    _unitField->setObjectName(QStringLiteral("poItemUnit"));
    formColumn->addWidget(_unitField);

    // The line's figures, one under the other; `start` is what a new line shows (empty: nothing).
    const auto figure = [form, formColumn](const QString &label, const char *name, VKeyboardType keyboard,
                                           std::function<void(const QString &)> onChanged, const QString &start, NumberField number) {
        auto *field = new VTextField({.label = label, .onChanged = std::move(onChanged), .keyboardType = keyboard, .number = number}, form);
        field->setObjectName(QLatin1String(name));
        if (!start.isEmpty())
            field->setText(start);
        formColumn->addWidget(field);
        return field;
    };
    const auto taxFollows = whileAlive(this, [this](const QString &) { _taxFollow(); });
    // A line's quantity, its unit cost and its tax and discount as amounts: what its total can hold.
    const int scale = Formatters::amountDecimals();
    _quantity = figure(text("Quantity", "الكمية"), "poItemQuantity", VKeyboardType::decimal, taxFollows, QStringLiteral("1"),
                       NumberField::quantity());
    _price = figure(text("Purchase Price", "سعر الشراء"), "poItemPrice", VKeyboardType::decimal, taxFollows, QString(),
                    NumberField::finePrice(scale));
    // This callback must run for typing only: if the text written by _taxFollow came through here
    // too, the rate would be dropped after the first computed amount.
    _tax = figure(text("Tax", "الضريبة"), "poItemTax", VKeyboardType::signedDecimal, whileAlive(this, [this](const QString &) {
                      // A tax the user typed is theirs: it no longer follows the rate.
                      _followedTaxRate.reset();
                  }),
                  QStringLiteral("0"), NumberField::signedAmount(scale));
    _discount = figure(text("Discount", "الخصم"), "poItemDiscount", VKeyboardType::signedDecimal, {}, QStringLiteral("0"),
                       NumberField::signedAmount(scale));
    formColumn->addStretch(1);
    scroll->setWidget(form);
    auto *composeColumn = columnIn(_composePage, {}, 8);
    composeColumn->addWidget(scroll, 1);
    _confirmButton = new VButton(text("Confirm", "تأكيد"), whileAlive(this, [this] {
        _confirm();
    }), {.size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check}, _composePage);
    _confirmButton->setObjectName(QStringLiteral("poItemConfirm"));
    composeColumn->addWidget(_confirmButton);
    _pages->addWidget(_composePage);

    _pages->setCurrentWidget(_searchPage);
    _results->setCurrentIndex(0);
    // Started only now because an answer writes to _list and _results, which have to exist by
    // then.
    _watchProducts();

    // After the first frame, so a variant chooser opens over a sheet already on screen.
    if (preselectedProduct) {
        // A preselected product wins over an existing line when both are given. The lambda holds
        // its own copy, since the constructor's arguments are gone when the timer fires.
        QTimer::singleShot(0, this, whileAlive(this, [this, product = *preselectedProduct] {
            _selectProduct(product);
        }));
    } else if (existingItem) {
        QTimer::singleShot(0, this, whileAlive(this, [this, line = *existingItem] {
            _restoreExistingItem(line);
        }));
    }
}

PoItemSheet::~PoItemSheet() = default;

void PoItemSheet::_setSearch(QString text)
{
    // _clearSelectedProduct sets this flag and empties the field, and the empty text that follows
    // must not start a new query. After a search for tea, clearing the pick leaves an empty field
    // over the tea results. Text that is not empty uses up the flag too, but is searched as usual.
    if (_keepSearchOnce) {
        _keepSearchOnce = false;
        if (text.isEmpty())
            return;
    }
    // The same text is skipped only once rows have arrived; before that it starts the query again,
    // so a first query that failed can be retried.
    if (text == _searchText && _productsArrived)
        return;
    _searchText = std::move(text);
    _watchProducts();
}

void PoItemSheet::_watchProducts()
{
    // The old watch is closed before the new one opens, and the callback keeps a copy of the text
    // it was opened for. A late answer for an earlier text fails the comparison with _searchText
    // and is dropped instead of replacing newer rows.
    _subscription.close();
    if (!_repository)
        return;
    const QString searched = _searchText;
    try {
        _subscription = _repository->watchAll(
            searched.isEmpty() ? std::nullopt : std::optional<QString>(searched),
            whileAlive(this, [this, searched](std::vector<Product> rows) {
                if (_searchText == searched) {
                    _listedSearch = searched;
                    _showProducts(std::move(rows));
                }
            }),
            [](std::exception_ptr error) { debugLog(QStringLiteral("PoItemSheet"), exceptionText(error)); });
    } catch (...) {
        debugLog(QStringLiteral("PoItemSheet"), exceptionText(std::current_exception()));
    }
}

void PoItemSheet::_showProducts(std::vector<Product> rows)
{
    auto shown = std::make_shared<const std::vector<Product>>(std::move(rows));
    // Going from 5000 rows to 40 parks the 5000; going from 40 to 12 lets the 40 go and keeps the
    // 5000 parked; when 5000 arrive again, the parked ones are released. The old list is
    // dereferenced without a check, so _products must point to a list before the first call.
    std::shared_ptr<const std::vector<Product>> before = std::exchange(_products, shown);
    // A long list narrowed by a keystroke is kept until the sheet closes or the next long list
    // arrives (an answer slow in itself), rather than freed while the user types.
    if (shown->size() > kFreedAtOnce)
        _parked.reset();
    else if (before->size() > kFreedAtOnce)
        _parked = std::move(before);
    _productsArrived = true;
    const QString price = _rtl ? QStringLiteral("سعر الشراء") : QStringLiteral("Purchase Price");
    const QString stock = _rtl ? QStringLiteral("المخزون") : QStringLiteral("Stock");
    // A search can match most of the catalogue: rows are formatted as the list draws them.
    _list->setRowSource(int(shown->size()), [shown, price, stock, rtl = _rtl](int i) {
        // The lambda shares ownership of its rows, so i stays valid for them even after _products
        // points to a newer list.
        const Product &p = (*shown)[size_t(i)];
        return ReturnPickRow{.title = shownProductName(p, rtl),
                             .subtitle = price + QStringLiteral(": ") + Formatters::amount(p.purchasePrice),
                             .index = i,
                             .trailing = stock + QStringLiteral(": ") + poQuantityText(p.quantity),
                             .avatar = ReturnPickIcon{MaterialIcon::inventory2}};
    });
    _results->setCurrentWidget(shown->empty() ? static_cast<QWidget *>(_empty) : _list);
}

// Nothing in the sheet changes until the last wait is over, so a dismissed variant picker leaves
// it as it was. The product is taken by value because the list it came from may be replaced during
// a wait.
QCoro::Task<void> PoItemSheet::_selectProduct(Product product)
{
    QPointer<PoItemSheet> self(this);
    bool withVariants = product.hasVariants;
    // A product not flagged as having variants is still looked up, so stored variants bring up the
    // picker even with the flag off. A failed lookup is logged and counts as no variants.
    if (!withVariants) {
        ProviderScope *scope = ProviderScope::of(this);
        std::shared_ptr<ProductVariantRepository> variants = scope ? scope->read(productVariantRepositoryProvider) : nullptr;
        if (variants) {
            try {
                auto reading = variants->getByProduct(product.id);
                withVariants = !(co_await reading).empty();
            } catch (...) {
                debugLog(QStringLiteral("PoItemSheet"), exceptionText(std::current_exception()));
            }
            if (!self)
                co_return;
        }
    }
    std::optional<ProductVariant> chosen;
    if (withVariants) {
        auto choosing = showPurchaseVariantPicker(self, product);
        chosen = co_await choosing;
        if (!self || !chosen)
            co_return;
    }
    // Raising the number makes a unit load still running for the earlier product drop its options.
    // The old units are cleared along with it, so a confirm before the new ones arrive cannot
    // carry the earlier product's unit.
    ++_unitGeneration;
    _product = product;
    _variant = chosen;
    _unitOptions.clear();
    _selectedUnit.reset();
    _loadingUnits = false;
    if (chosen)
        _setPriceAndTax(chosen->purchasePrice, chosen->tax);
    else
        _setPriceAndTax(product.purchasePrice, product.tax);
    _showComposing();
    if (product.multiUnitEnabled && product.unitId && !product.unitId->isEmpty())
        _loadAvailableUnits(product, _unitGeneration);
}

void PoItemSheet::_setPriceAndTax(double unitPrice, double taxRate)
{
    // The price is written before the rate is set, so a recalculation it triggers may still use an
    // earlier rate; the explicit _taxFollow afterwards settles the amount with the new one.
    _price->setText(twoDecimals(unitPrice));
    _followedTaxRate = taxRate;
    _taxFollow();
}

void PoItemSheet::_taxFollow()
{
    // No rate means that the tax was typed, was restored from a line or has no product behind it
    // yet; the field is then left alone.
    if (!_followedTaxRate)
        return;
    const double amount = poLineTaxAmount(*_followedTaxRate, poSheetNumber(_quantity->text()), poSheetNumber(_price->text()),
                                          Formatters::amountDecimals());
    _tax->setText(twoDecimals(amount));
}

QCoro::Task<void> PoItemSheet::_loadAvailableUnits(Product product, quint64 generation)
{
    QPointer<PoItemSheet> self(this);
    ProviderScope *scope = ProviderScope::of(this);
    // This exit has to come before _loadingUnits is set; after it, the ring would stay visible
    // with no load to end it.
    if (!scope || !product.unitId)
        co_return;
    _loadingUnits = true;
    _showUnits();
    std::vector<PoUnitOption> options;
    try {
        auto loading = loadPoUnitOptions(scope->read(unitRepositoryProvider), scope->read(unitConversionRepositoryProvider), *product.unitId);
        options = co_await loading;
    } catch (...) {
        debugLog(QStringLiteral("PoItemSheet"), exceptionText(std::current_exception()));
    }
    // Options of a product no longer selected are dropped.
    if (!self || self->_unitGeneration != generation)
        co_return;
    // Also reached with an empty list when the load failed, so the ring still goes away and no
    // unit is selected. A dropped load leaves _loadingUnits alone, because that flag then belongs
    // to the newer selection.
    self->_unitOptions = std::move(options);
    if (self->_unitOptions.empty())
        self->_selectedUnit.reset();
    else
        self->_selectedUnit = self->_unitOptions.front();
    self->_loadingUnits = false;
    self->_showUnits();
}

QCoro::Task<void> PoItemSheet::_restoreExistingItem(PurchaseOrderItemInput line)
{
    QPointer<PoItemSheet> self(this);
    if (!_repository)
        co_return;
    std::optional<Product> product;
    std::optional<ProductVariant> variant;
    try {
        auto reading = _repository->getById(line.productId);
        product = co_await reading;
        // A product that is gone, like a read that fails, leaves the sheet on the search page,
        // where another can be picked.
        if (!self || !product)
            co_return;
        if (line.variantId) {
            ProviderScope *scope = ProviderScope::of(self);
            std::shared_ptr<ProductVariantRepository> variants = scope ? scope->read(productVariantRepositoryProvider) : nullptr;
            if (variants) {
                auto readingVariant = variants->getById(*line.variantId);
                variant = co_await readingVariant;
            }
        }
    } catch (...) {
        debugLog(QStringLiteral("PoItemSheet"), exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    const quint64 generation = ++_unitGeneration;
    _product = product;
    _variant = variant;
    // The rate is dropped before the texts are written, so that filling in quantity and price does
    // not recompute the tax. The saved amount stands, and it also stays put when the user edits
    // the quantity later.
    _followedTaxRate.reset();
    _quantity->setText(poQuantityText(line.quantity));
    _price->setText(twoDecimals(line.unitPrice));
    _tax->setText(twoDecimals(line.tax));
    _discount->setText(twoDecimals(line.discount));
    _unitOptions.clear();
    _selectedUnit.reset();
    _loadingUnits = false;
    _showComposing();
    if (!product->multiUnitEnabled || !product->unitId || product->unitId->isEmpty())
        co_return;
    auto loading = _loadAvailableUnits(*product, generation);
    co_await loading;
    // The product may have been cleared or changed during the wait, so the number is compared
    // again before the line's own unit replaces the first option, which the loader has selected.
    if (!self || self->_unitGeneration != generation || !line.unitId)
        co_return;
    // The line's own unit comes first, then the first option, then a unit rebuilt from the line.
    // With the options piece and box, a saved box is selected and a saved crate falls back to
    // piece; with no options at all, crate is rebuilt with the line's name and factor, or an empty
    // name and 1.0 where those are absent. In that last case the dropdown is hidden, yet _confirm
    // still passes the unit on.
    std::optional<PoUnitOption> selected;
    for (const PoUnitOption &option : self->_unitOptions)
        if (option.unitId == *line.unitId) {
            selected = option;
            break;
        }
    if (!selected && !self->_unitOptions.empty())
        selected = self->_unitOptions.front();
    if (!selected)
        selected = PoUnitOption{*line.unitId, line.unitName.value_or(QString()), line.conversionFactor.value_or(1.0), false};
    self->_selectedUnit = selected;
    self->_showUnits();
}

// An id that is not among the options leaves the selection as it was. Only the unit changes here;
// the price and tax texts stay.
void PoItemSheet::_chooseUnit(const QString &unitId)
{
    for (const PoUnitOption &option : _unitOptions)
        if (option.unitId == unitId) {
            _selectedUnit = option;
            return;
        }
}

void PoItemSheet::_clearSelectedProduct()
{
    ++_unitGeneration;
    _product.reset();
    _variant.reset();
    _unitOptions.clear();
    _selectedUnit.reset();
    _loadingUnits = false;
    _followedTaxRate.reset();
    // The list keeps its last search while the field starts empty again.
    _keepSearchOnce = _search->hasText();
    // The flag is set before the text is emptied, so it is ready when the field reports the
    // change. It is set only if there was text, because an already empty field has no change to
    // report and the flag would linger to swallow a later empty search.
    _search->controller()->setText(QString());
    _pages->setCurrentWidget(_searchPage);
}

void PoItemSheet::_showComposing()
{
    if (!_product)
        return;
    const QString name = shownProductName(*_product, _rtl);
    _productTitle->setText(_variant ? name + QStringLiteral(" - ") + _variant->name : name);
    _showUnits();
    _pages->setCurrentWidget(_composePage);
}

void PoItemSheet::_showUnits()
{
    _unitRing->setVisible(_loadingUnits);
    // A single option is no choice: it stays in _selectedUnit but is not shown. While units load,
    // only the ring is visible.
    const bool choice = !_loadingUnits && _unitOptions.size() > 1;
    _unitLabel->setVisible(choice);
    _unitField->setVisible(choice);
    if (!choice)
        return;
    QList<VDropdownItem> items;
    for (const PoUnitOption &option : _unitOptions) {
        QString label = localizedUnitName(_rtl, option.unitName);
        if (!option.isBase)
            label += QStringLiteral("  ") + poUnitFactorText(option.factor);
        items << VDropdownItem{label, option.unitId};
    }
    // The items go in before the value, which has to name one of them.
    _unitField->setItems(items);
    if (_selectedUnit)
        _unitField->setValue(_selectedUnit->unitId);
}

void PoItemSheet::_confirm()
{
    // A figure that does not read as one says why at its field; no line is made with it as 0.
    if (!_product || !VTextField::validateAll(this))
        return;
    // Even after the fields pass, composePoLine can return no line; the sheet then stays open.
    const std::optional<PurchaseOrderItemInput> line = composePoLine(
        {*_product, _variant, _quantity->text(), _price->text(), _tax->text(), _discount->text(), _selectedUnit});
    if (!line)
        return;
    // The value must be a PurchaseOrderItemInput, the type that resultOf asks for in show and
    // showFor. Outside a modal layer nothing happens.
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(*line);
}

PoItemSheet *PoItemSheetExports::open(QWidget *context, std::shared_ptr<ProductRepository> products,
                                      std::optional<PurchaseOrderItemInput> existingItem, std::optional<Product> preselectedProduct)
{
    // The constructor takes the product before the line, the other way round from open. The
    // direction is read from the context because the sheet has no parent yet.
    auto *sheet = new PoItemSheet(std::move(products), std::move(preselectedProduct), std::move(existingItem),
                                  ResponsiveContext(context).isRtl());
    VBottomSheet::open(context, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95, .dragHandle = true});
    return sheet;
}

QCoro::Task<std::optional<PurchaseOrderItemInput>> PoItemSheetExports::show(QWidget *context, std::shared_ptr<ProductRepository> products,
                                                                            std::optional<PurchaseOrderItemInput> existingItem)
{
    return VModalLayer::resultOf<PurchaseOrderItemInput>(open(context, std::move(products), std::move(existingItem)));
}

QCoro::Task<std::optional<PurchaseOrderItemInput>> PoItemSheetExports::showFor(QWidget *context, std::shared_ptr<ProductRepository> products,
                                                                               Product preselectedProduct)
{
    return VModalLayer::resultOf<PurchaseOrderItemInput>(open(context, std::move(products), std::nullopt, std::move(preselectedProduct)));
}

QWidget *PoItemSheetExports::buildItemCard(PurchaseOrderItemInput line, std::function<void()> onEdit, std::function<void()> onDelete,
                                          QWidget *parent)
{
    return new PoItemCard(std::move(line), std::move(onEdit), std::move(onDelete), parent);
}

} // namespace velmora
