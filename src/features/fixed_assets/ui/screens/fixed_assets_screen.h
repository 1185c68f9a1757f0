#pragma once

// The fixed-asset register: the summary, a search, a status filter and the asset cards. A card
// opens the asset's figures in a sheet from which it is edited, disposed or deleted; assets are
// added and edited in a sheet of their own. Everything is read from the fixed-asset providers and
// written through the fixed-asset repository.

#include "features/fixed_assets/ui/widgets/fixed_asset_card.h"
#include "shared/widgets/master_list_frame.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class FixedAssetFormSheet;
class FixedAssetRepository;
class VButton;
class VSearchBar;
class VText;

class FixedAssetsScreen : public MasterListFrame {
    Q_OBJECT
public:
    explicit FixedAssetsScreen(QWidget *parent = nullptr);
    ~FixedAssetsScreen() override;

    QList<FixedAssetCard *> cards() const { return _cards; }
    VSearchBar *searchBar() const { return _search; }
    VButton *filterButton() const { return _filter; }
    bool showsSummary() const;
    QStringList summaryTexts() const;

    FixedAssetFormSheet *showAddEditSheet(std::optional<FixedAssetModel> asset = std::nullopt);
    FixedAssetDetailSheet *showDetailSheet(FixedAssetModel asset);
    // What the filter menu's entries do; none: every status.
    void chooseFilter(std::optional<AssetStatus> status);
    QCoro::Task<void> confirmDispose(FixedAssetModel asset);
    QCoro::Task<void> confirmDelete(FixedAssetModel asset);

    struct AskedAction;

protected:
    void retranslate() override;
    void refresh() override;
    void openAddSheet() override;

private:
    QCoro::Task<void> _openFilterMenu();
    // Asks to confirm, then closes the asset's sheet and runs the action on the asset `id`; a failure
    // is logged.
    QCoro::Task<void> _confirmAndRun(const AskedAction &action, QString id);

    VButton *_filter = nullptr;
    QWidget *_summary = nullptr;
    QList<std::pair<VText *, VText *>> _chips;
    VSearchBar *_search = nullptr;
    QList<FixedAssetCard *> _cards;
};

} // namespace velmora
