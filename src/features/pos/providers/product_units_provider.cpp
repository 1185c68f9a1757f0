/*
 * Reads the units offered for a product, each with a factor relative to the base unit's 1.0, and
 * publishes them once through a notifier. The reading goes from the product to its base unit, then
 * over that unit's conversions, looking up the unit at the other end of each. The notifier's
 * constructor hands the reading to a second coroutine, which sets the options or an error text as
 * the state.
 */
#include "features/pos/providers/product_units_provider.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <exception>

namespace velmora {

QCoro::Task<std::vector<UnitOption>> readProductUnitOptions(std::shared_ptr<AppDatabase> db,
                                                            std::shared_ptr<UnitRepository> units,
                                                            std::shared_ptr<UnitConversionRepository> conversions,
                                                            QString productId)
{
    auto &p = db->products();
    auto query = db->select(p);
    query.where(p.id.equals(productId));
    auto reading = query.getSingleOrNull();
    const std::optional<Product> product = co_await reading;
    // A product without usable multi-unit settings gives an empty list, not an error.
    if (!product || !product->multiUnitEnabled || !product->unitId || product->unitId->isEmpty())
        co_return {};
    const QString baseId = *product->unitId;
    auto readingBase = units->getById(baseId);
    const std::optional<Unit> base = co_await readingBase;
    if (!base)
        co_return {};
    std::vector<UnitOption> options{{1.0, base->id, base->name}};
    auto readingConversions = conversions->getForUnit(baseId);
    const std::vector<UnitConversion> links = co_await readingConversions;
    for (const UnitConversion &link : links) {
        QString otherId;
        double factor = 1.0;
        // A link stored from the base unit gives its factor as it is, one stored towards it the
        // inverse: 12 stays 12, while 4 becomes 0.25.
        if (link.fromUnitId == baseId) {
            // A unit of no size (or less) would let a line take nothing from stock whatever its
            // quantity: it is not offered.
            if (!(link.conversionFactor > 0)) {
                // The negated test also catches NaN, which a plain "not above zero" comparison
                // would let through.
                debugLog(QStringLiteral("ProductUnits"), QStringLiteral("conversion to ") + link.toUnitId +
                                                             QStringLiteral(" has no usable factor; skipped"));
                continue;
            }
            otherId = link.toUnitId;
            factor = link.conversionFactor;
        } else {
            otherId = link.fromUnitId;
            factor = link.conversionFactor > 0 ? 1.0 / link.conversionFactor : 1.0;
        }
        auto readingOther = units->getById(otherId);
        const std::optional<Unit> other = co_await readingOther;
        if (other)
            options.push_back({factor, other->id, other->name});
    }
    co_return options;
}

QCoro::Task<void> runProductUnits(ProductUnitsNotifier *self, std::shared_ptr<bool> alive,
                                  QCoro::Task<std::vector<UnitOption>> reading)
{
    UnitOptionsSnapshot next;
    try {
        next.data = co_await reading;
    } catch (...) {
        next.error = exceptionText(std::current_exception());
        debugLog(QStringLiteral("ProductUnits"), QStringLiteral("could not read the units: ") + *next.error);
    }
    // The notifier may be gone when the read ends. This coroutine shares ownership of the flag, so
    // it can test it without touching self.
    if (*alive)
        self->setState(std::move(next));
}

ProductUnitsNotifier::ProductUnitsNotifier(QCoro::Task<std::vector<UnitOption>> reading)
    : StateNotifier<UnitOptionsSnapshot>(UnitOptionsSnapshot{})
{
    runProductUnits(this, _alive, std::move(reading));
}

ProductUnitsNotifier::~ProductUnitsNotifier()
{
    *_alive = false;
}

void ProductUnitsNotifier::dispose()
{
    *_alive = false;
    // The flag falls before the base class is disposed, so a read that ends later cannot set a
    // state on a disposed notifier.
    StateNotifier<UnitOptionsSnapshot>::dispose();
}

} // namespace velmora
