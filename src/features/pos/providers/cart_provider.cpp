#include "features/pos/providers/cart_provider.h"

#include "features/currency/data/base_currency_scale.h"
#include "features/currency/data/currency_repository.h"

#include "core/platform/debug_log.h"
#include "core/utils/number_text.h"

#include <algorithm>

namespace velmora {

namespace {

const QString kPercentDiscount = QStringLiteral("percent");

} // namespace

// ---- CartItem ----

QString CartItem::cartKey() const
{
    if (!variantId)
        return productId;
    return productId + QLatin1Char('_') + *variantId;
}

QString CartItem::displayName() const
{
    if (!variantName)
        return productName;
    return productName + QStringLiteral(" - ") + *variantName;
}

namespace {

// The net of a line before rounding, for the tax: a price at the cart's scale times a quantity of a
// few decimals is exact at the finest scale, so the line's tax is rounded once, from the true net.
// A net too large to hold at that scale (beyond a thousand million) is taken at the cart's own.
Money exactNet(const CartItem &item)
{
    const Money unitNet = item.unitPrice() - item.unitDiscount();
    try {
        return unitNet.times(item.quantity, Money::kMaxScale);
    } catch (const MoneyRangeError &) {
        return unitNet.times(item.quantity);
    }
}

} // namespace

Money CartItem::lineNet() const
{
    return (unitPrice() - unitDiscount()).times(quantity);
}

Money CartItem::lineTax() const
{
    if (taxRate <= 0)
        return Money::zero(scale);
    const Money net = exactNet(*this);
    return taxInclusive ? net.includedTax(taxRate, scale) : net.percent(taxRate, scale);
}

Money CartItem::lineGross() const
{
    return taxInclusive ? lineNet() : lineNet() + lineTax();
}

CartItem CartItem::copyWith(const CartItemChanges &changes) const
{
    CartItem next = *this;
    if (changes.price)
        next.price = *changes.price;
    if (changes.quantity)
        next.quantity = *changes.quantity;
    if (changes.discount)
        next.discount = *changes.discount;
    if (changes.taxInclusive)
        next.taxInclusive = *changes.taxInclusive;
    if (changes.maxStock)
        next.maxStock = *changes.maxStock;
    if (changes.unitId)
        next.unitId = changes.unitId;
    if (changes.unitName)
        next.unitName = changes.unitName;
    if (changes.conversionFactor)
        next.conversionFactor = *changes.conversionFactor;
    if (changes.warehouseId)
        next.warehouseId = changes.warehouseId;
    return next;
}

// ---- CartState ----

namespace {

// One of a line's amounts summed over the cart, exactly, at the cart's scale.
Money sumOfLines(const CartState &cart, Money (CartItem::*amount)() const)
{
    Money sum = Money::zero(cart.scale);
    for (const auto &item : cart.items)
        sum += (item.*amount)();
    return sum;
}

} // namespace

Money CartState::subtotal() const
{
    return sumOfLines(*this, &CartItem::lineNet);
}

Money CartState::totalTax() const
{
    return sumOfLines(*this, &CartItem::lineTax);
}

Money CartState::totalDiscount() const
{
    return sumOfLines(*this, &CartItem::lineDiscount);
}

Money CartState::grandTotal() const
{
    const Money sum = sumOfLines(*this, &CartItem::lineGross);
    return sum.isNegative() ? Money::zero(scale) : sum;
}

bool CartState::holdsItsTotals() const
{
    try {
        for (const CartItem &item : items) {
            (void)item.lineGross();
            (void)item.lineDiscount();
        }
        (void)subtotal();
        (void)totalTax();
        (void)totalDiscount();
        (void)grandTotal();
    } catch (const MoneyRangeError &) {
        return false;
    }
    return true;
}

double CartState::itemCount() const
{
    double sum = 0.0;
    for (const auto &item : items)
        sum += item.quantity;
    return sum;
}

// ---- CartNotifier ----

CartNotifier::CartNotifier() : StateNotifier<CartState>(CartState{}) {}

Money CartNotifier::_perUnitDiscount(const QString &discountType, Money price, double value)
{
    if (!(value > 0))
        return Money::zero(price.scale());
    Money amount;
    if (discountType == kPercentDiscount) {
        // Kept fine: the line rounds the discount once, to the cart's scale.
        try {
            amount = price.percent(value, Money::kMaxScale);
        } catch (const MoneyRangeError &) {
            amount = price.percent(value);
        }
    } else {
        amount = Money::fromDoubleKeepingPlaces(value);
    }
    return amount > price ? price : amount;
}

bool CartNotifier::_publishHeld(CartState next)
{
    if (!next.holdsItsTotals())
        return false;
    setState(std::move(next));
    return true;
}

CartAddResult CartNotifier::_add(const QString &key, double stock, const std::function<CartItem()> &makeLine)
{
    if (stock <= 0)
        return CartAddResult::outOfStock;
    std::vector<CartItem> items = state().items;
    const auto line = std::find_if(items.begin(), items.end(), [&](const CartItem &i) { return i.cartKey() == key; });
    if (line == items.end()) {
        try {
            items.push_back(makeLine());
        } catch (const MoneyRangeError &) {
            return CartAddResult::tooLarge;
        }
    } else {
        // Counted in the line's own unit, as the cap of updateQuantity is: a line in a larger unit
        // can pass the stock here, and the checkout's stock check, which counts base units,
        // refuses the sale.
        if (line->quantity >= std::min(stock, NumberText::kMaxQuantity))
            return CartAddResult::maxStockReached;
        *line = line->copyWith({.quantity = line->quantity + 1, .maxStock = stock});
    }
    if (!_publishHeld(state().copyWith(std::move(items))))
        return CartAddResult::tooLarge;
    return CartAddResult::added;
}

template <typename Sold> CartItem CartNotifier::_newLine(const Sold &sold) const
{
    CartItem item;
    item.price = Money::fromDoubleKeepingPlaces(sold.sellingPrice);
    item.purchasePrice = Money::fromDoubleKeepingPlaces(sold.purchasePrice);
    item.quantity = 1;
    item.taxRate = _taxEnabled ? sold.tax : 0.0;
    item.discount = _perUnitDiscount(sold.discountType, item.price, sold.discount);
    item.taxInclusive = _taxInclusive;
    item.maxStock = sold.quantity;
    item.conversionFactor = 1;
    item.scale = state().scale;
    item.basePrice = item.price;
    item.baseDiscount = item.discount;
    return item;
}

CartAddResult CartNotifier::addProduct(const Product &product)
{
    // A product with variants is sold one variant at a time.
    if (product.hasVariants)
        return CartAddResult::outOfStock;
    return _add(product.id, product.quantity, [&] {
        CartItem item = _newLine(product);
        item.productId = product.id;
        item.productName = product.name;
        item.image = product.image;
        return item;
    });
}

CartAddResult CartNotifier::addVariant(const ProductVariant &variant, const Product &product,
                                       std::optional<QString> variantServerId)
{
    const QString key = product.id + QLatin1Char('_') + variant.id;
    return _add(key, variant.quantity, [&] {
        CartItem item = _newLine(variant);
        item.productId = product.id;
        item.variantId = variant.id;
        item.variantServerId = variantServerId ? variantServerId : variant.serverId;
        item.productName = product.name;
        item.variantName = variant.name;
        item.image = variant.image ? variant.image : product.image;
        return item;
    });
}

bool CartNotifier::_replaceLine(const QString &cartKey, const std::function<CartItem(const CartItem &)> &change)
{
    std::vector<CartItem> items = state().items;
    for (auto &item : items) {
        if (item.cartKey() == cartKey)
            item = change(item);
    }
    return _publishHeld(state().copyWith(std::move(items)));
}

bool CartNotifier::updateQuantity(const QString &cartKey, double quantity)
{
    if (quantity <= 0) {
        removeItem(cartKey);
        return true;
    }
    return _replaceLine(cartKey, [quantity](const CartItem &item) {
        double next = std::min(quantity, NumberText::kMaxQuantity);
        // A stock below one hundredth leaves no valid range; the line then takes the whole stock.
        if (item.maxStock > 0)
            next = std::min(std::max(next, 0.01), item.maxStock);
        return item.copyWith({.quantity = next});
    });
}

void CartNotifier::updateUnit(const QString &cartKey, const QString &unitId, const QString &unitName,
                              double conversionFactor)
{
    (void)_replaceLine(cartKey, [&](const CartItem &item) {
        // A box of twelve sells at twelve pieces' price: the factor scales the stock the sale
        // takes and the cost it books, so the price must follow, or revenue is booked for one
        // piece against the cost of twelve.
        const double from = item.conversionFactor > 0 ? item.conversionFactor : 1.0;
        const double to = conversionFactor > 0 ? conversionFactor : 1.0;
        const Money price = item.basePrice.value_or(item.price.dividedBy(from, Money::kMaxScale));
        const Money discount = item.baseDiscount.value_or(item.discount.dividedBy(from, Money::kMaxScale));
        // Kept fine, as a percent discount is: the line rounds its amounts once, to the cart's scale.
        CartItem next = item.copyWith({.price = price.times(to, Money::kMaxScale),
                                       .discount = discount.times(to, Money::kMaxScale),
                                       .unitId = unitId,
                                       .unitName = unitName,
                                       .conversionFactor = conversionFactor});
        next.basePrice = price;
        next.baseDiscount = discount;
        return next;
    });
}

bool CartNotifier::updateItemDiscount(const QString &cartKey, Money discount)
{
    return _replaceLine(cartKey, [discount](const CartItem &item) {
        CartItem next = item.copyWith({.discount = discount});
        // A discount given on a box is the box's: another unit takes its share of it.
        if (item.conversionFactor > 0)
            next.baseDiscount = discount.dividedBy(item.conversionFactor, Money::kMaxScale);
        return next;
    });
}

void CartNotifier::updateItemWarehouse(const QString &cartKey, const QString &warehouseId)
{
    (void)_replaceLine(cartKey, [&](const CartItem &item) { return item.copyWith({.warehouseId = warehouseId}); });
}

void CartNotifier::removeItem(const QString &cartKey)
{
    std::vector<CartItem> items;
    for (const auto &item : state().items) {
        if (item.cartKey() != cartKey)
            items.push_back(item);
    }
    setState(state().copyWith(std::move(items)));
}

void CartNotifier::clear()
{
    setState(CartState{{}, state().scale});
}

void CartNotifier::applyScale(int scale)
{
    if (scale == state().scale)
        return;
    std::vector<CartItem> items = state().items;
    for (auto &item : items)
        item.scale = scale;
    if (!_publishHeld(CartState{std::move(items), scale}))
        debugLog(QStringLiteral("Cart"), QStringLiteral("the cart's total cannot be held at the new places; its lines keep theirs"));
}

void CartNotifier::applyTaxSettings(bool taxEnabled, bool taxInclusive)
{
    _taxEnabled = taxEnabled;
    _taxInclusive = taxInclusive;
    if (state().isEmpty())
        return;
    std::vector<CartItem> items;
    items.reserve(state().items.size());
    for (const auto &item : state().items)
        items.push_back(item.copyWith({.taxInclusive = taxInclusive}));
    // Tax added on top of prices can take a cart already near the largest amount past it: the
    // lines then stay as they were priced, and new lines follow the new flags.
    if (!_publishHeld(state().copyWith(std::move(items))))
        debugLog(QStringLiteral("Cart"), QStringLiteral("the tax settings would take the cart's total past the largest amount; its lines keep theirs"));
}

void CartNotifier::applyTaxConfigs(const std::vector<TaxConfig> &configs)
{
    const auto def = std::find_if(configs.begin(), configs.end(), [](const TaxConfig &c) { return c.isDefault; });
    if (def == configs.end()) {
        applyTaxSettings(true, false);
        return;
    }
    applyTaxSettings(def->isActive, def->isActive && def->type == TaxType::inclusive);
}

std::shared_ptr<CartNotifier> createCartNotifier(Ref &ref)
{
    auto notifier = std::make_shared<CartNotifier>();
    notifier->applyTaxConfigs(ref.read(taxRepositoryProvider));
    notifier->applyScale(baseCurrencyScale(ref.read(currencyRepositoryProvider)));
    std::weak_ptr<CartNotifier> weak = notifier;
    ref.listen(currencyRepositoryProvider,
               [weak](const std::optional<std::vector<CurrencyItem>> &, const std::vector<CurrencyItem> &next) {
                   if (auto cart = weak.lock())
                       cart->applyScale(baseCurrencyScale(next));
               });
    ref.listen(taxRepositoryProvider,
               [weak](const std::optional<std::vector<TaxConfig>> &, const std::vector<TaxConfig> &next) {
                   if (auto cart = weak.lock())
                       cart->applyTaxConfigs(next);
               });
    return notifier;
}

} // namespace velmora
