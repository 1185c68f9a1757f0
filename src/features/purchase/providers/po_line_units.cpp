/*
 * Does the arithmetic and text reading behind a purchase line: which units it can be entered in,
 * its tax, and the finished line. The unit options are read from the repositories in a coroutine;
 * the rest are plain functions without shared state. A chosen option travels in the draft to
 * composePoLine, which copies its factor into the line.
 */
#include "features/purchase/providers/po_line_units.h"

#include "core/utils/money.h"
#include "core/utils/number_text.h"
#include "features/units/data/unit_conversion_repository.h"
#include "features/units/data/unit_repository.h"

#include <cmath>

namespace velmora {

QCoro::Task<std::vector<PoUnitOption>> loadPoUnitOptions(std::shared_ptr<UnitRepository> units,
                                                         std::shared_ptr<UnitConversionRepository> conversions,
                                                         QString productUnitId)
{
    std::vector<PoUnitOption> options;
    if (!units || productUnitId.isEmpty())
        co_return options;
    auto readingBase = units->getById(productUnitId);
    const std::optional<Unit> base = co_await readingBase;
    if (!base)
        co_return options;
    options.push_back({base->id, base->name, 1.0, true});
    if (!conversions)
        co_return options;
    auto readingConversions = conversions->getForUnit(productUnitId);
    const std::vector<UnitConversion> rows = co_await readingConversions;
    for (const UnitConversion &row : rows) {
        const bool fromBase = row.fromUnitId == productUnitId;
        const QString otherId = fromBase ? row.toUnitId : row.fromUnitId;
        double factor = row.conversionFactor;
        // The factor is turned round here: 0.25 becomes 4, while 0 or a negative value becomes 1
        // and is never divided by.
        if (!fromBase)
            factor = row.conversionFactor > 0 ? 1.0 / row.conversionFactor : 1.0;
        auto readingOther = units->getById(otherId);
        const std::optional<Unit> other = co_await readingOther;
        if (!other)
            continue;
        options.push_back({other->id, other->name, factor, false});
    }
    co_return options;
}

QString poUnitFactorText(double factor)
{
    // Infinity equals its own floor, so the finite test is what keeps it from the cast to qint64,
    // which is undefined for it.
    if (std::floor(factor) == factor && std::isfinite(factor))
        return QStringLiteral("x") + QString::number(qint64(factor));
    return QStringLiteral("x") + QString::number(factor, 'f', 2);
}

double poLineTaxAmount(double ratePercent, double quantity, double unitPrice, int scale)
{
    if (ratePercent == 0 || quantity == 0 || unitPrice == 0)
        return 0.0;
    try {
        // Both steps before the percentage work at the widest scale, so rounding waits for the
        // end: 3 at 9.99 is 29.97, 15 percent of it 4.4955, stored as 4.50.
        return Money::fromDouble(unitPrice, Money::kMaxScale).times(quantity, Money::kMaxScale).percent(ratePercent, scale).toDouble();
    } catch (const std::exception &) {
        // Out of the money type's range: nobody can pay such a line, and the store refuses nothing
        // on tax, so the field is left for the user to fill.
        return 0.0;
    }
}

double poSheetNumber(const QString &text)
{
    return NumberText::decimal(text).value_or(0.0);
}

std::optional<PurchaseOrderItemInput> composePoLine(const PoLineDraft &draft)
{
    const double quantity = poSheetNumber(draft.quantity);
    const double unitPrice = poSheetNumber(draft.unitPrice);
    // An unreadable text has become 0 by now, so a blank quantity refuses the line while a blank
    // price makes a line priced at 0.
    if (quantity < 1 || unitPrice < 0)
        return std::nullopt;
    PurchaseOrderItemInput line;
    line.productId = draft.product.id;
    if (draft.variant) {
        line.variantId = draft.variant->id;
        line.variantName = draft.variant->name;
    }
    line.quantity = quantity;
    line.unitPrice = unitPrice;
    line.tax = poSheetNumber(draft.tax);
    line.discount = poSheetNumber(draft.discount);
    if (draft.unit) {
        line.unitName = draft.unit->unitName;
        // For the base unit, unitId and conversionFactor keep the values a new line starts with.
        if (!draft.unit->isBase) {
            line.unitId = draft.unit->unitId;
            line.conversionFactor = draft.unit->factor;
        }
    }
    return line;
}

QString poQuantityText(double quantity)
{
    // Whole numbers use fixed notation so that a large one is not written with an exponent; others
    // keep up to 12 significant digits, which shows 0.1 + 0.2 as 0.3.
    if (std::floor(quantity) == quantity && std::isfinite(quantity))
        return QString::number(quantity, 'f', 1);
    return QString::number(quantity, 'g', 12);
}

} // namespace velmora
