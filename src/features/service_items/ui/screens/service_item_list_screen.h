#pragma once

// The service items: a search and the list, each row leading to its edit screen.

#include "core/db/tables/products_table.h"
#include "shared/widgets/master_grid_frame.h"

#include <vector>

namespace velmora {

class VListStates;
class VSearchBar;

class ServiceItemListScreen : public MasterGridFrame {
    Q_OBJECT
public:
    explicit ServiceItemListScreen(QWidget *parent = nullptr);

    VSearchBar *searchBar() const { return _list.search; }
    VListStates *states() const { return _list.states; }
    AdaptiveItemGridBase *list() const { return _list.grid; }
    std::vector<Product> shownItems() const { return _list.items<Product>(); }

protected:
    void retranslate() override;
    void refresh() override;
    void openAddSheet() override;

private:
    QWidget *_buildTile(const Product &item, QWidget *parent);

    MasterGridList _list;
};

} // namespace velmora
