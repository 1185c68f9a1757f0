#pragma once

// The sale screen's grid list held a page at a time (see RowPages): the window a delivery brings
// and the pages read as the cards scroll into view.

#include "features/pos/data/pos_repository.h"
#include "shared/filters/row_pages.h"

namespace velmora {

class PosProductPages : public RowPages<Product, PosProductQuery> {
public:
    using RowPages::RowPages;

    void setWindow(PosProductWindow window)
    {
        RowPages::setWindow(std::move(window.query), window.count, std::move(window.rows));
    }
    std::vector<Product> heldProducts() const { return heldRows(); }
};

} // namespace velmora
