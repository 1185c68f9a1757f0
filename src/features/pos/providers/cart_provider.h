#pragma once

// The cart of the sale being made at the counter. The state is one immutable value replaced as a
// whole by every operation, so a watcher hears of each operation once and never sees half of one.
// Totals are worked out from the lines whenever they are asked for; nothing is cached.

#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"
#include "features/tax/data/tax_repository.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// The answer of an add. Refused adds leave the cart as it was. tooLarge: the line, or the cart's
// total with it, would be an amount beyond what the till holds.
enum class CartAddResult { added, outOfStock, maxStockReached, tooLarge };

// The fields CartItem::copyWith may replace; an absent one keeps the line's value (so a present
// optional field cannot be cleared this way).
struct CartItemChanges {
    std::optional<Money> price;
    std::optional<double> quantity;
    std::optional<Money> discount;
    std::optional<bool> taxInclusive;
    std::optional<double> maxStock;
    std::optional<QString> unitId;
    std::optional<QString> unitName;
    std::optional<double> conversionFactor;
    std::optional<QString> warehouseId;
};

// One line of the cart. Its prices are money with the places the product's columns hold, so a
// change of the base currency's places (the currency list arriving after the first add) loses
// nothing; the line's amounts take them to the cart's scale at unitPrice and friends and round
// each product once.
struct CartItem {
    QString productId;
    std::optional<QString> variantId;       // absent for a plain product
    std::optional<QString> variantServerId; // absent for a plain product, or while the server lacks the variant
    QString productName;                    // as it was when the line was made
    std::optional<QString> variantName;
    Money price;               // selling price of one unit of the line
    Money purchasePrice;       // cost of one unit
    double quantity = 1.0;     // in the line's unit
    double taxRate = 0.0;      // percent; 0 for a line made while tax was off
    Money discount;            // an amount per unit, never a percentage
    bool taxInclusive = false;  // whether price contains the tax
    std::optional<QString> image;
    // The stock of the product or variant when the line was made or last raised by an add.
    double maxStock = 0.0;
    std::optional<QString> unitId;   // absent while the line is in the product's base unit
    std::optional<QString> unitName; // absent while the line is in the product's base unit
    double conversionFactor = 1.0;   // base units in one unit of the line
    std::optional<QString> warehouseId; // where the line's stock is taken from, once chosen
    // The base currency's decimal places: the line's amounts are rounded to them.
    int scale = Money::kDefaultScale;
    // The price and the discount of one base unit, which a line in a larger (or smaller) unit is
    // priced from; none: the line's own over its factor.
    std::optional<Money> basePrice;
    std::optional<Money> baseDiscount;

    // The line's identity in the cart: the product id, or product id + "_" + variant id.
    QString cartKey() const;
    // The product's name, or product name + " - " + variant name.
    QString displayName() const;
    Money unitPrice() const { return price.rounded(scale); }
    Money unitDiscount() const { return discount.rounded(scale); }
    Money unitCost() const { return purchasePrice.rounded(scale); }
    // (price − discount) × quantity, rounded once.
    Money lineNet() const;
    // discount × quantity, rounded once: the line's discount total.
    Money lineDiscount() const { return unitDiscount().times(quantity); }
    // purchasePrice × base quantity, rounded once: what the line cost the shop.
    Money lineCost() const { return unitCost().times(baseQuantity()); }
    // The tax of the whole line, worked out from the unrounded net and rounded by itself.
    Money lineTax() const;
    // What the line costs the customer: with inclusive prices the net amount (which holds the
    // tax), otherwise the net amount plus the tax.
    Money lineGross() const;
    // The stock the line takes: its quantity in base units. Its price is never scaled.
    double baseQuantity() const { return quantity * conversionFactor; }

    CartItem copyWith(const CartItemChanges &changes) const;

    bool operator==(const CartItem &) const = default;
};

struct CartState {
    // In the order the lines were first added; raising a line's quantity does not move it.
    std::vector<CartItem> items;
    // The base currency's decimal places, which every line takes (none set: two).
    int scale = Money::kDefaultScale;

    // Exact sums of the lines' amounts, each rounded once on its line.
    Money subtotal() const;      // lineNet
    Money totalTax() const;      // lineTax
    Money totalDiscount() const; // lineDiscount
    Money grandTotal() const;    // lineGross, never below 0
    double itemCount() const;     // the quantities, not the number of lines
    bool isEmpty() const { return items.empty(); }
    // Whether every line's amounts and the cart's totals are amounts Money holds; the notifier
    // publishes no cart that fails this, so the totals above never throw for one it published.
    bool holdsItsTotals() const;

    CartState copyWith(std::vector<CartItem> newItems) const { return CartState{std::move(newItems), scale}; }

    bool operator==(const CartState &) const = default;
};

// Holds the cart, and the two tax flags that decide how new lines are priced. Every operation is
// synchronous; one naming a key no line has leaves the lines as they are.
class CartNotifier : public StateNotifier<CartState> {
public:
    CartNotifier();

    // One unit of a product without variants that has stock.
    CartAddResult addProduct(const Product &product);
    // One unit of a variant of the product; variantServerId, when the caller knows it, wins over
    // the variant row's own server id.
    CartAddResult addVariant(const ProductVariant &variant, const Product &product,
                             std::optional<QString> variantServerId = std::nullopt);
    // 0 or less removes the line; otherwise the quantity is kept between 0.01 and the line's
    // stock (a line that knows no stock takes it as given), and never above the largest quantity
    // a field takes. False, and the cart as it was, when the line's total or the cart's would be
    // beyond what the till holds.
    bool updateQuantity(const QString &cartKey, double quantity);
    // The unit changes what the sale takes from stock and what one of the line costs: its price
    // and discount become those of one base unit times the unit's factor (the cashier may change
    // the price afterwards). The quantity stays.
    void updateUnit(const QString &cartKey, const QString &unitId, const QString &unitName, double conversionFactor);
    // An amount per unit, taken as given: the caller bounds it. False, and the cart as it was,
    // when the totals would be beyond what the till holds.
    bool updateItemDiscount(const QString &cartKey, Money discount);
    void updateItemWarehouse(const QString &cartKey, const QString &warehouseId);
    void removeItem(const QString &cartKey);
    void clear();

    // Stores both flags and marks every line inclusive or not. A line's tax rate stays: the flags
    // decide the rate of lines made afterwards only.
    void applyTaxSettings(bool taxEnabled, bool taxInclusive);
    // The flags of the default tax configuration (the first marked default): with none, tax
    // applies and prices exclude it; otherwise tax applies while it is active, and prices include
    // it when it is active and inclusive.
    void applyTaxConfigs(const std::vector<TaxConfig> &configs);
    // The base currency's decimal places: new lines take them, and the lines already in the cart
    // are rounded to them from now on.
    void applyScale(int scale);

    bool taxEnabled() const { return _taxEnabled; }
    bool taxInclusive() const { return _taxInclusive; }

protected:
    // Every operation publishes, even one that leaves an equal cart.
    bool updateShouldNotify(const CartState &, const CartState &) const override { return true; }

private:
    static Money _perUnitDiscount(const QString &discountType, Money price, double value);
    CartAddResult _add(const QString &key, double stock, const std::function<CartItem()> &makeLine);
    // One of what is sold (a product or one of its variants) at its own price, tax, discount and
    // stock, under the cart's tax flags and scale; the caller names it.
    template <typename Sold> CartItem _newLine(const Sold &sold) const;
    bool _replaceLine(const QString &cartKey, const std::function<CartItem(const CartItem &)> &change);
    // Publishes the cart unless its totals are beyond what Money holds; false then.
    bool _publishHeld(CartState next);

    bool _taxEnabled = true;
    bool _taxInclusive = false;
};

// Made once for the scope and never dropped, so the cart survives leaving the sale screen. It
// follows the tax configurations from the first read on.
std::shared_ptr<CartNotifier> createCartNotifier(Ref &ref);

inline const StateNotifierProvider<CartNotifier> cartProvider{"cartProvider", &createCartNotifier};

} // namespace velmora
