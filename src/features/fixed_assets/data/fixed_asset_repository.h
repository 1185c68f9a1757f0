#pragma once

// The fixed-asset register: each asset with its purchase data and its depreciation, and the
// changes queued for the server's asset endpoints (nothing is sent directly).
//
// Depreciation to date and the status are worked out once, when an asset is made here; after
// that the stored figures change only by a disposal or by the server's figures in a pull. What is
// shown beside them (book value, percentage, annual depreciation, remaining life) is derived from
// the stored row each time. The amounts among them are exact money, the stored figures read at
// the places they have (six at the most); nothing else is rounded here.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

struct FixedAsset;
class SyncQueueDao;

enum class DepreciationMethod { straightLine, decliningBalance };
enum class AssetStatus { active, fullyDepreciated, disposed };

// "straight_line" / "declining_balance"; any other stored text reads as straight line.
QString depreciationMethodText(DepreciationMethod method);
DepreciationMethod depreciationMethodFrom(const QString &text);
// "active" / "fully_depreciated" / "disposed"; any other stored text reads as active.
QString assetStatusText(AssetStatus status);
AssetStatus assetStatusFrom(const QString &text);

struct FixedAssetModel {
    QString id;
    QString name;
    std::optional<QString> nameAr;
    QDateTime purchaseDate;
    double purchasePrice = 0.0;
    double salvageValue = 0.0;
    int usefulLifeMonths = 60;
    DepreciationMethod depreciationMethod = DepreciationMethod::straightLine;
    double currentValue = 0.0;
    double accumulatedDepreciation = 0.0;
    AssetStatus status = AssetStatus::active;
    std::optional<QString> location;
    std::optional<QString> notes;

    static FixedAssetModel fromDbRow(const FixedAsset &row);

    // Purchase price less accumulated depreciation, kept between 0 and the price (the stored current
    // value is not read).
    Money bookValue() const;
    // Accumulated depreciation as a percentage of the price, 0 to 100; 0 for a price not above 0.
    double depreciationPercentage() const;
    double annualDepreciation() const;
    // From the stored current value at 12 ÷ useful life months a year.
    double annualDepreciationDecliningBalance() const;
    // Whole years left, rounded up, of the useful life less the 30-day months gone by `now`.
    int remainingUsefulLifeYears(const QDateTime &now) const;

    bool operator==(const FixedAssetModel &) const = default;
};

struct FixedAssetSummary {
    int totalAssets = 0;  // every asset, disposed ones too
    int activeAssets = 0;
    Money totalBookValue;    // of the assets not disposed, summed exactly
    Money totalDepreciation; // of the assets not disposed, summed exactly

    bool operator==(const FixedAssetSummary &) const = default;
};

// What a new asset is made of.
struct NewFixedAsset {
    DepreciationMethod depreciationMethod = DepreciationMethod::straightLine;
    std::optional<QString> location;
    QString name;
    std::optional<QString> nameAr;
    std::optional<QString> notes;
    QDateTime purchaseDate;
    double purchasePrice = 0.0;
    double salvageValue = 0.0;
    int usefulLifeMonths = 60;
};

// What an edit changes: the purchase date and price are fixed once the asset exists. An absent
// Arabic name, location or notes leaves the stored one.
struct FixedAssetChanges {
    DepreciationMethod depreciationMethod = DepreciationMethod::straightLine;
    std::optional<QString> location;
    QString name;
    std::optional<QString> nameAr;
    std::optional<QString> notes;
    double salvageValue = 0.0;
    int usefulLifeMonths = 60;
};

// Figures from which no depreciation can be worked out; nothing was written.
// what() is "FixedAssetValidationException: " + message.
class FixedAssetValidationException : public std::runtime_error {
public:
    explicit FixedAssetValidationException(QString message);
    const QString &message() const { return _message; }

    static QString salvageAbovePriceText() { return QStringLiteral("Salvage value cannot exceed the purchase price"); }
    static QString usefulLifeText() { return QStringLiteral("Useful life must be at least one month"); }

private:
    QString _message;
};

class FixedAssetRepository : public SourcedRepository {
public:
    static inline const QString entityType = QStringLiteral("fixed_asset");


    FixedAssetRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);

    // Works out the depreciation to date (30-day months since the purchase), stores the asset and
    // queues its create; yields the local id. Refuses a salvage value above the price and a useful
    // life under one month.
    QCoro::Task<QString> create(NewFixedAsset asset);
    // Writes the changes without recomputing any figure, and queues them (also for an id no row
    // has: the call then names the local id).
    QCoro::Task<void> update(QString id, FixedAssetChanges changes);
    // Marks the asset disposed, figures unchanged, and queues the disposal.
    QCoro::Task<void> disposeAsset(QString id);
    // Removes the asset. The server is told only when it has the asset; one it never had takes back
    // its queued create, or, while that create is being sent, stays hidden until its delete,
    // queued behind the create, has been accepted.
    QCoro::Task<void> deleteAsset(QString id);

    // By name; narrowed to a status and to a text found (LIKE) in the name, Arabic name, code or
    // location. Delivered now and after every change.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, std::optional<AssetStatus> status,
                                             std::function<void(std::vector<FixedAssetModel>)> onRows,
                                             WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchSummary(std::function<void(FixedAssetSummary)> onSummary,
                                                 WatchErrorHandler onError = {}) const;

    static FixedAssetSummary summarize(const std::vector<FixedAssetModel> &assets);
};

std::shared_ptr<FixedAssetRepository> makeFixedAssetRepository(Ref &ref);

inline const Provider<std::shared_ptr<FixedAssetRepository>> fixedAssetRepositoryProvider{"fixedAssetRepositoryProvider",
                                                                                         &makeFixedAssetRepository};

} // namespace velmora
