#pragma once

// A product's name as the purchase documents' lines show it: in the program's language, the Arabic
// name in Arabic where the product has one, as the other documents' lines do.

#include "core/db/tables/products_table.h"

#include <QString>

namespace velmora {

inline QString shownProductName(const Product &product, bool arabic)
{
    if (arabic && product.nameAr && !product.nameAr->trimmed().isEmpty())
        return *product.nameAr;
    return product.name;
}

} // namespace velmora
