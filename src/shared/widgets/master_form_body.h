#pragma once

#include "shared/widgets/v_text_field.h"

#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;

namespace velmora {

class VButton;
class VText;

// The body of a master record's form sheet (the sheet a master list opens to add or edit a row): the
// title over fields that scroll when the window, or what the on-screen keyboard leaves of it, is
// short, and the save button at their foot. The sheet describes its fields and what saving does.
class MasterFormBody {
public:
    MasterFormBody(QWidget *sheet, const QString &title, const char *titleName);

    QWidget *body() const { return _body; }
    QVBoxLayout *column() const { return _column; }
    VText *title() const { return _title; }
    // "This field is required" in the sheet's language.
    const QString &requiredText() const { return _required; }
    // Refuses a text that is empty once trimmed.
    VValidator required() const;
    // A text field of that name at the foot of the column.
    VTextField *field(const char *name, const VTextFieldOptions &options);
    // The save button under a little room, with the column's stretch after it.
    VButton *addSave(const char *name, std::function<void()> onSave);

private:
    QWidget *_sheet;
    QWidget *_body;
    QVBoxLayout *_column;
    VText *_title;
    QString _required;
};

} // namespace velmora
