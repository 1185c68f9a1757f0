#pragma once

// What the purchase line sheet works out without drawing anything: the units a product may be
// bought in, the tax amount a catalogue rate gives a line, and the line the sheet's texts make.

#include "core/db/tables/products_table.h"
#include "features/purchase/data/purchase_order_repository.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class UnitConversionRepository;
class UnitRepository;

// One unit a line may be entered in.
struct PoUnitOption {
    QString unitId;
    QString unitName;
    double factor = 1.0; // base units in one of this unit; 1 for the product's own unit
    bool isBase = false;

    bool operator==(const PoUnitOption &) const = default;
};

// The product's own unit first (none at all when that unit is missing), then one option per
// conversion that names it, in the order they are read. A conversion stored from the product's
// unit keeps its factor; one stored into it gives 1 ÷ factor, or 1 when the factor is not above 0,
// so a bad row never makes a line worth nothing or infinity. A conversion whose other unit is
// missing gives no option.
QCoro::Task<std::vector<PoUnitOption>> loadPoUnitOptions(std::shared_ptr<UnitRepository> units,
                                                         std::shared_ptr<UnitConversionRepository> conversions,
                                                         QString productUnitId);

// "x12" for a whole factor, "x0.50" otherwise.
QString poUnitFactorText(double factor);

// The catalogue keeps tax as a percent, a line as an amount of the whole line:
// rate × quantity × unit price ÷ 100, rounded once to the currency's places (two unless given).
double poLineTaxAmount(double ratePercent, double quantity, double unitPrice, int scale = 2);

// A text as the sheet reads a number: blanks trimmed; anything that is not a number counts as 0.
double poSheetNumber(const QString &text);

// What the sheet's fields hold when Confirm is pressed.
struct PoLineDraft {
    Product product;
    std::optional<ProductVariant> variant;
    QString quantity;
    QString unitPrice;
    QString tax;
    QString discount;
    std::optional<PoUnitOption> unit;
};

// The line a draft makes, or none when the quantity is below 1 or the unit price below 0. Tax and
// discount are taken as they are. The base unit gives its name but neither unit id nor factor.
std::optional<PurchaseOrderItemInput> composePoLine(const PoLineDraft &draft);

// A quantity as the purchase screens write it: always with a fractional part ("2.0", "2.5").
QString poQuantityText(double quantity);

} // namespace velmora
