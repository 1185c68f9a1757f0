#pragma once

// The service items: a search and the list, each row leading to its edit screen.

#include "core/db/tables/products_table.h"
#include "shared/widgets/one_list_grid_frame.h"

#include <vector>

namespace velmora {

class ServiceItemListScreen : public OneListGridFrame {
    Q_OBJECT
public:
    explicit ServiceItemListScreen(QWidget *parent = nullptr);

    std::vector<Product> shownItems() const { return _list.items<Product>(); }

protected:
    void refresh() override;
    void openAddSheet() override;

private:
    QWidget *_buildTile(const Product &item, QWidget *parent);
};

} // namespace velmora
