#pragma once

// The brand list: a search, the active brands, and the sheet that adds or edits one. It reads the
// list through its providers and writes through the brand store.

#include "features/brands/data/brand_repository.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class AdaptiveItemGridBase;
class PageAppBar;
class ProviderScope;
class VEmptyState;
class VFloatingButton;
class VListStates;
class VSearchBar;

class BrandListScreen : public QWidget {
    Q_OBJECT
public:
    explicit BrandListScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    VSearchBar *searchBar() const { return _search; }
    VFloatingButton *addButton() const { return _add; }
    VListStates *states() const { return _states; }
    AdaptiveItemGridBase *list() const;
    // The brands the list shows now, in order.
    std::vector<Brand> shownBrands() const;

private:
    QWidget *_buildBrandTile(const Brand &brand, QWidget *parent);
    QCoro::Task<void> _confirmDelete(Brand brand);
    void _showAddEditSheet(std::optional<Brand> brand = std::nullopt);
    void _retranslate();
    void _refresh();
    std::shared_ptr<BrandRepository> _repository() const;

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    VSearchBar *_search = nullptr;
    VListStates *_states = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VEmptyState *_empty = nullptr;
    VFloatingButton *_add = nullptr;
};

} // namespace velmora
