#pragma once

// The business's taxes as the program works with them: every row of tax_configurations, kept in
// memory and replaced whenever the table changes, so the cart always prices by the current taxes.

#include "core/db/app_database.h"
#include "core/db/tables/tax_configurations_table.h"
#include "core/platform/provider_scope.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// Whether prices already contain the tax or the tax is added on top.
enum class TaxType { inclusive, exclusive };

// "TaxType.inclusive", "TaxType.exclusive".
QString taxTypeText(TaxType type);

// One tax configuration in memory.
struct TaxConfig {
    QString id;
    QString name;
    std::optional<QString> nameAr;
    double rate = 0.0; // percent: 15 means 15 %
    TaxType type = TaxType::exclusive;
    bool isDefault = false;
    bool isActive = true;

    bool operator==(const TaxConfig &) const = default;

private:
    friend class TaxRepository;
    // The row's inclusive flag alone decides the type; its type column (the kind of tax, "vat")
    // says nothing about pricing.
    static TaxConfig _fromDb(const TaxConfiguration &row);
};

// Its state is the list of every tax configuration in the order the table gives them (no ordering
// of its own), empty until the first read arrives.
class TaxRepository : public StateNotifier<std::vector<TaxConfig>> {
public:
    explicit TaxRepository(std::shared_ptr<AppDatabase> db);

    void dispose() override;

private:
    std::shared_ptr<AppDatabase> _db;
    WatchSubscription _watch;
};

inline const StateNotifierProvider<TaxRepository> taxRepositoryProvider{
    "taxRepositoryProvider",
    [](Ref &ref) { return std::make_shared<TaxRepository>(ref.read(appDatabaseProvider)); }};

} // namespace velmora
