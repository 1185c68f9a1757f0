#pragma once

// The business's taxes as the program works with them: every row of tax_configurations, kept in
// memory and replaced whenever the table changes, so the cart always prices by the current taxes.
// Its writes keep at most one default tax: making one the default first clears the flag on every
// other row. Each write stores its rows and its queue entry in one transaction and completes once
// both are stored; a failure reaches the caller.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/tax_configurations_table.h"
#include "core/db/query_executor.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>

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
class SyncQueueDao;

class TaxRepository : public StateNotifier<std::vector<TaxConfig>> {
public:
    using QueueReader = RepositorySources::QueueReader;

    TaxRepository(std::shared_ptr<AppDatabase> db, QueueReader queue);

    // Stores a new active VAT (the only default when the flag is set) and queues its create;
    // yields the local id of the stored row.
    QCoro::Task<QString> add(bool isDefault, QString name, std::optional<QString> nameAr, double rate, TaxType type);
    // Writes the name, rate, type and default flag, and the Arabic name when given. A default saved
    // with the flag off is no longer the default, and no other row becomes it.
    QCoro::Task<void> update(QString id, bool isDefault, QString name, std::optional<QString> nameAr, double rate,
                             TaxType type);
    QCoro::Task<void> setDefault(QString id);
    // Flips the active flag; the default flag stays, so an inactive tax can remain the default.
    QCoro::Task<void> toggleActive(QString id);

    void dispose() override;

private:
    RepositorySources _sources;
    WatchSubscription _watch;
};

std::shared_ptr<TaxRepository> makeTaxRepository(Ref &ref);

inline const StateNotifierProvider<TaxRepository> taxRepositoryProvider{"taxRepositoryProvider", &makeTaxRepository};

} // namespace velmora
