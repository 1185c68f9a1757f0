/*
 * Builds the options of the Arabic name field in the form's language and chains fields by their
 * submitted signals, so that each hands the focus to its successor.
 */
#include "shared/widgets/sheet_form_fields.h"

#include "shared/widgets/material_icon.h"
#include "shared/widgets/sheet_form.h"

#include <QLatin1Char>
#include <QObject>

namespace velmora {

VTextFieldOptions arabicNameOptions(const SheetForm &form, const QString &nameLabel, VTextInputAction action)
{
    return {.label = nameLabel + QStringLiteral(" (") + form.text("Arabic", "العربية") + QLatin1Char(')'),
            .prefixIcon = MaterialIcon::translate,
            .textInputAction = action};
}

void focusInTurn(std::initializer_list<VTextField *> fields)
{
    // For fields a, b and c this links a to b and b to c; the last field's submitted signal stays
    // free for the caller. The receiving field is the connection's context, so the link ends with
    // it.
    VTextField *previous = nullptr;
    for (VTextField *field : fields) {
        if (previous)
            QObject::connect(previous, &VTextField::submitted, field, [field] { field->editor()->setFocus(); });
        previous = field;
    }
}

} // namespace velmora
