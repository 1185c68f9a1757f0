#pragma once

// What the category form reads from its fields and offers as parents.

#include "core/db/tables/categories_table.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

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
    // The categories a category may be placed under: the list without the one edited and all the
    // categories below it, in the list's order. While adding, `editingId` is none.
    static std::vector<Category> parentChoices(const std::vector<Category> &list, const std::optional<QString> &editingId,
                                               const QSet<QString> &below);
    // The Arabic name in a right-to-left layout when it has one, else the name.
    static QString displayName(const Category &category, bool rtl);
};

} // namespace velmora
