#pragma once

// What the category form reads from its fields, and how a category is named in its choices.

#include "core/db/tables/categories_table.h"

#include <QString>

#include <optional>

namespace velmora {

struct CategoryValues {
    QString name;
    std::optional<QString> nameAr;
    qint64 sortOrder = 0;
};

struct CategoryForm {
    // Trimmed name; trimmed Arabic name, none when empty; the trimmed sort order read as a whole
    // number, 0 when it is not one (letters, a decimal point, too large).
    static CategoryValues values(const QString &name, const QString &nameAr, const QString &sortOrder);
    // The Arabic name in a right-to-left layout when it has one, else the name.
    static QString displayName(const Category &category, bool rtl);
};

} // namespace velmora
