#pragma once

// The units a cart line may be sold in: the product's base unit and every unit a conversion links
// it to, each with the number of base units one of it holds.

#include "core/db/app_database.h"
#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "features/units/data/unit_conversion_repository.h"
#include "features/units/data/unit_repository.h"
#include "shared/filters/notifier_family.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace velmora {

struct UnitOption {
    double factor = 1.0; // base units in one of this unit
    QString unitId;
    QString unitName;

    bool operator==(const UnitOption &) const = default;
};

// The base unit first, then one option per conversion of it in the order the conversions are
// read; empty for a product that is missing, not sold in several units, or whose base unit is
// missing. A conversion whose other unit is missing gives no option, nor does one from the base
// unit whose factor is not above 0.
QCoro::Task<std::vector<UnitOption>> readProductUnitOptions(std::shared_ptr<AppDatabase> db,
                                                            std::shared_ptr<UnitRepository> units,
                                                            std::shared_ptr<UnitConversionRepository> conversions,
                                                            QString productId);

using UnitOptionsSnapshot = StreamSnapshot<std::vector<UnitOption>>;

// Reads the options once, when made.
class ProductUnitsNotifier : public StateNotifier<UnitOptionsSnapshot> {
public:
    explicit ProductUnitsNotifier(QCoro::Task<std::vector<UnitOption>> reading);
    ~ProductUnitsNotifier() override;
    void dispose() override;

private:
    friend QCoro::Task<void> runProductUnits(ProductUnitsNotifier *self, std::shared_ptr<bool> alive,
                                             QCoro::Task<std::vector<UnitOption>> reading);
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// By product local id. Each product's list is read once and kept for the life of the scope, so a
// change to its units reaches the cart only with a new scope.
inline const NotifierProviderFamily<ProductUnitsNotifier> _productAvailableUnitsProvider{
    "_productAvailableUnitsProvider", [](Ref &ref, QString productId) {
        return std::make_shared<ProductUnitsNotifier>(readProductUnitOptions(
            ref.read(appDatabaseProvider), ref.read(unitRepositoryProvider), ref.read(unitConversionRepositoryProvider),
            std::move(productId)));
    }};

} // namespace velmora
