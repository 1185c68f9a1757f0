#pragma once

// What the small master sheets on SheetForm say alike: how they open, the typed text as a value or none, the
// optional Arabic name beside a record's name, Enter moving on to the next field, and the write of
// a sheet that adds a record or edits one.

#include "core/utils/entered_text.h"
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

// The write of a sheet that adds a record or edits one: `update(record)` for an edit, else
// `create()`; either returns the repository's task.
template <typename Record, typename Update, typename Create>
std::function<QCoro::Task<void>()> addOrEdit(std::optional<Record> record, Update update, Create create)
{
    return [record = std::move(record), update = std::move(update), create = std::move(create)]() -> QCoro::Task<void> {
        if (record) {
            auto updating = update(*record);
            co_await updating;
        } else {
            auto creating = create();
            co_await creating;
        }
    };
}

} // namespace velmora
