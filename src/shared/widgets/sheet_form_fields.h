#pragma once

// What the small master sheets on SheetForm say alike: how they open, the typed text as a value or none, the
// optional Arabic name beside a record's name, and Enter moving on to the next field. Their write
// (addOrEdit) is every form's, in form_write.h.

#include "core/utils/entered_text.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_text_field.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace velmora {

class SheetForm;

// Makes the sheet from `args` and opens it over the window of `context`.
template <typename Sheet, typename... Args>
Sheet *openSheetOver(QWidget *context, const VBottomSheetOptions &options, Args &&...args)
{
    auto *sheet = new Sheet(std::forward<Args>(args)...);
    VBottomSheet::open(context, sheet, options);
    return sheet;
}

// "<name label> (Arabic)" under the translate icon, for a record's optional Arabic name.
VTextFieldOptions arabicNameOptions(const SheetForm &form, const QString &nameLabel, VTextInputAction action);

// Enter in each field but the last puts the cursor in the next one.
void focusInTurn(std::initializer_list<VTextField *> fields);

} // namespace velmora
