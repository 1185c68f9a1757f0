#pragma once

// The brand list: a search, the active brands, and the sheet that adds or edits one. It reads the
// list through its providers and writes through the brand store.

#include "features/brands/data/brand_repository.h"
#include "shared/widgets/one_list_grid_frame.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace velmora {

class BrandListScreen : public OneListGridFrame {
    Q_OBJECT
public:
    explicit BrandListScreen(QWidget *parent = nullptr);

    // The brands the list shows now, in order.
    std::vector<Brand> shownBrands() const { return _list.items<Brand>(); }

protected:
    void refresh() override;
    void openAddSheet() override { _showAddEditSheet(); }

private:
    QWidget *_buildBrandTile(const Brand &brand, QWidget *parent);
    void _showAddEditSheet(std::optional<Brand> brand = std::nullopt);
};

} // namespace velmora
