#pragma once

// A small master sheet that adds a record or edits one: the record it opened on (none: it adds one),
// the repository that stores it, its column (SheetForm), and the title and Save button every such
// sheet has, and the record's name and optional Arabic name. The sheet itself says its fields and what saving writes:
//
//     class BrandFormSheet : public RecordFormSheet<Brand, BrandRepository> {
//         Q_OBJECT
//     ...
//     BrandFormSheet::BrandFormSheet(std::optional<Brand> brand, std::shared_ptr<BrandRepository> repository,
//                                    const QWidget *context)
//         : RecordFormSheet(std::move(brand), std::move(repository), context, "brandFormSheet")
//
// The record is `_record`; a sheet told its language passes `arabic` as the context.

#include "shared/widgets/sheet_form.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace velmora {

class VButton;
class VText;
class VTextField;

template <typename Record, typename Repository>
class RecordFormSheet : public QWidget {
public:
    bool isEditing() const { return _record.has_value(); }
    VTextField *nameField() const { return _name; }
    // None for a record without a second, Arabic name.
    VTextField *arabicNameField() const { return _nameAr; }
    VButton *saveButton() const { return _save; }
    // True while the write runs.
    bool isSaving() const { return _form.saving(); }

protected:
    // `context` is the widget the sheet opens over (it gives the language and the theme) or the
    // language itself; it is not the sheet's parent.
    template <typename Context>
    RecordFormSheet(std::optional<Record> record, std::shared_ptr<Repository> repository, Context context,
                    const char *sheetName, SheetFormLook look = {}, QWidget *parent = nullptr)
        : QWidget(parent)
        , _record(std::move(record))
        , _repository(std::move(repository))
        , _form(this, context, sheetName, look)
    {
    }

    QString _text(const char *english, const char *arabic) const { return _form.text(english, arabic); }
    // The title as the sheet adds the record or edits it.
    QString _addOrEdit(const char *addEnglish, const char *addArabic, const char *editEnglish, const char *editArabic) const
    {
        return _record ? _text(editEnglish, editArabic) : _text(addEnglish, addArabic);
    }

    std::optional<Record> _record;
    std::shared_ptr<Repository> _repository;
    SheetForm _form;
    VText *_title = nullptr;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VButton *_save = nullptr;
};

} // namespace velmora
