#pragma once

// A small master sheet whose record is a name and an optional Arabic name, with perhaps a few
// fields more. The sheet describes its texts once; this frame builds the title, the two name
// fields filled from the record, the Enter order, the Save button, how the sheet opens and the
// guard on Save. The sheet adds its own fields after the names, then calls _finish, and says in
// _write what saving stores:
//
//     class UnitFormSheet : public NamedRecordSheet<UnitFormSheet, Unit, UnitRepository> { ... };
//
//     UnitFormSheet::UnitFormSheet(std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository,
//                                  const QWidget *context)
//         : NamedRecordSheet(std::move(unit), std::move(repository), context, kTexts)
//     {
//         _shortName = _form.add(new VTextField({...}, this), "unitShortNameField");
//         _finish({_shortName});
//     }
//
// The record type has `name` and an optional `nameAr`.

#include "core/utils/while_alive.h"
#include "shared/widgets/bilingual_text.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/record_form_sheet.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_text_field.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

class VText;

struct NamedRecordTexts {
    // The stem of the sheet's object names: "brand" names brandFormSheet, brandFormTitle,
    // brandNameField, brandNameArField and brandSave.
    const char *stem;
    // The title as the sheet adds the record or edits it.
    BilingualText add;
    BilingualText edit;
    // The name field's label and icon.
    BilingualText name;
    MaterialIcon nameIcon;
    // Enter in the Arabic name: done when it is the last field.
    VTextInputAction arabicAction = VTextInputAction::next;
    // The Arabic name's own label; none: the name's label with " (Arabic)".
    std::optional<BilingualText> arabic;
};

template <typename Sheet, typename Record, typename Repository>
class NamedRecordSheet : public RecordFormSheet<Record, Repository> {
public:
    // Makes the sheet and opens it over the context's window.
    static Sheet *open(QWidget *context, std::optional<Record> record, std::shared_ptr<Repository> repository)
    {
        return openSheetOver<Sheet>(context, {.maxHeightFactor = 1.0}, std::move(record), std::move(repository), context);
    }

    QString title() const
    {
        return this->_addOrEdit(_texts.add.english, _texts.add.arabic, _texts.edit.english, _texts.edit.arabic);
    }
    VText *titleText() const { return this->_title; }

    // What "Save" does: the sheet's checks, then the write; the sheet closes once the record is
    // stored and stays open, with what was typed and the error, when the write fails.
    QCoro::Task<void> save()
    {
        // A second press while the write runs would store the record twice.
        if (this->_form.saving() || !this->_repository)
            co_return;
        std::function<QCoro::Task<void>()> write = _write();
        if (!write)
            co_return;
        auto writing = this->_form.write(std::move(write));
        co_await writing;
    }

protected:
    // `context` is the widget the sheet opens over (it gives the language and the theme); it is
    // not the sheet's parent.
    NamedRecordSheet(std::optional<Record> record, std::shared_ptr<Repository> repository, const QWidget *context,
                     const NamedRecordTexts &texts)
        : RecordFormSheet<Record, Repository>(std::move(record), std::move(repository), context,
                                              _named(texts, "FormSheet").constData())
        , _texts(texts)
    {
        SheetForm &form = this->_form;
        this->_title = form.addTitle(title(), _named(texts, "FormTitle").constData());
        const QString nameLabel = form.text(texts.name.english, texts.name.arabic);
        this->_name = form.add(new VTextField({.label = nameLabel,
                                               .prefixIcon = texts.nameIcon,
                                               .validator = form.required(),
                                               .autofocus = true,
                                               .textInputAction = VTextInputAction::next},
                                              this),
                               _named(texts, "NameField").constData());
        VTextFieldOptions arabic = arabicNameOptions(form, nameLabel, texts.arabicAction);
        if (texts.arabic)
            arabic.label = form.text(texts.arabic->english, texts.arabic->arabic);
        this->_nameAr = form.add(new VTextField(arabic, this), _named(texts, "NameArField").constData());
        if (this->_record) {
            this->_name->setText(this->_record->name);
            this->_nameAr->setText(this->_record->nameAr.value_or(QString()));
        }
    }

    // After the sheet's own fields: Enter moves from the names on through `fields`, and the Save
    // button goes at the foot.
    void _finish(std::initializer_list<VTextField *> fields = {})
    {
        focusInTurn({this->_name, this->_nameAr});
        VTextField *previous = this->_nameAr;
        for (VTextField *field : fields) {
            focusInTurn({previous, field});
            previous = field;
        }
        this->_save = this->_form.addSave(_named(_texts, "Save").constData(), whileAlive(this, [this] { save(); }));
    }

    // The write that saving runs, or none when a field fails its check (the sheet stays open).
    virtual std::function<QCoro::Task<void>()> _write() = 0;

private:
    static QByteArray _named(const NamedRecordTexts &texts, const char *what) { return QByteArray(texts.stem) + what; }

    NamedRecordTexts _texts;
};

} // namespace velmora
