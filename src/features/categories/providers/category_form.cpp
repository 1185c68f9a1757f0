/*
 * Turns the raw texts of the category form's fields into the values to store and picks the name a
 * category is shown by; it keeps no state.
 */
#include "features/categories/providers/category_form.h"

#include "core/utils/entered_text.h"
#include "core/utils/number_text.h"
#include "core/utils/shown_name.h"

namespace velmora {

CategoryValues CategoryForm::values(const QString &name, const QString &nameAr, const QString &sortOrder)
{
    CategoryValues values;
    values.name = name.trimmed();
    values.nameAr = enteredText(nameAr);
    values.sortOrder = NumberText::whole(sortOrder).value_or(0);
    return values;
}

QString CategoryForm::displayName(const Category &category, bool rtl)
{
    return shownName(category, rtl);
}

} // namespace velmora
