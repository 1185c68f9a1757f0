#include "features/tax/data/tax_repository.h"

#include "core/platform/debug_log.h"

namespace velmora {

QString taxTypeText(TaxType type)
{
    return type == TaxType::inclusive ? QStringLiteral("TaxType.inclusive") : QStringLiteral("TaxType.exclusive");
}

TaxConfig TaxConfig::_fromDb(const TaxConfiguration &row)
{
    TaxConfig config;
    config.id = row.id;
    config.name = row.name;
    config.nameAr = row.nameAr;
    config.rate = row.rate;
    config.type = row.isInclusive ? TaxType::inclusive : TaxType::exclusive;
    config.isDefault = row.isDefault;
    config.isActive = row.isActive;
    return config;
}

TaxRepository::TaxRepository(std::shared_ptr<AppDatabase> db)
    : StateNotifier<std::vector<TaxConfig>>(std::vector<TaxConfig>{})
    , _db(std::move(db))
{
    // The watch delivers on the UI thread; the subscription ends with dispose(), so no delivery
    // reaches a repository that has gone.
    auto query = _db->select(_db->taxConfigurations());
    _watch = query.watch(
        [this](std::vector<TaxConfiguration> rows) {
            std::vector<TaxConfig> configs;
            configs.reserve(rows.size());
            for (const auto &row : rows)
                configs.push_back(TaxConfig::_fromDb(row));
            setState(std::move(configs));
        },
        [](std::exception_ptr error) {
            // The list stays as it was: prices keep following the last taxes read.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                debugLog(QStringLiteral("TaxRepo"), QStringLiteral("tax list query failed: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                debugLog(QStringLiteral("TaxRepo"), QStringLiteral("tax list query failed"));
            }
        });
}

void TaxRepository::dispose()
{
    _watch.close();
    StateNotifier::dispose();
}

} // namespace velmora
