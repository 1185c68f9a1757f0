#pragma once

// The sheet that adds a unit or edits one: its name, Arabic name and short name.

#include "features/units/data/unit_repository.h"
#include "shared/widgets/sheet_form.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class VButton;
class VText;
class VTextField;

class UnitFormSheet : public QWidget {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    UnitFormSheet(std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository, const QWidget *context);

    static UnitFormSheet *open(QWidget *context, std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository);

    bool isEditing() const { return _unit.has_value(); }
    QString title() const;
    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VTextField *shortNameField() const { return _shortName; }
    VButton *saveButton() const { return _save; }

    // Checks the name and writes; the sheet closes once the write is stored and stays open with
    // the error when it fails. An emptied Arabic or short name keeps the stored one.
    QCoro::Task<void> save();

private:
    QString _text(const char *english, const char *arabic) const { return _form.text(english, arabic); }

    std::optional<Unit> _unit;
    std::shared_ptr<UnitRepository> _repository;
    SheetForm _form;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VTextField *_shortName = nullptr;
    VButton *_save = nullptr;
};

} // namespace velmora
