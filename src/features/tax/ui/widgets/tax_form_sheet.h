#pragma once

// The sheet that adds a tax or edits one: names, rate, type and the default flag.

#include "features/tax/data/tax_repository.h"
#include "shared/widgets/sheet_form.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;

namespace velmora {

class VButton;
class VChip;
class VText;
class VTextField;

class TaxFormSheet : public QWidget {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    TaxFormSheet(std::optional<TaxConfig> tax, std::shared_ptr<TaxRepository> repository, const QWidget *context);

    static TaxFormSheet *open(QWidget *context, std::optional<TaxConfig> tax, std::shared_ptr<TaxRepository> repository);

    bool isEditing() const { return _tax.has_value(); }
    QString title() const;
    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VTextField *rateField() const { return _rate; }
    VChip *exclusiveChip() const { return _exclusive; }
    VChip *inclusiveChip() const { return _inclusive; }
    QCheckBox *defaultSwitch() const { return _default; }
    VButton *saveButton() const { return _save; }
    TaxType selectedType() const { return _type; }
    void selectType(TaxType type);

    // Checks the fields and waits for the write: the sheet closes once the tax is stored and
    // stays open, with what was typed and the error, when the write fails.
    QCoro::Task<void> save();

private:
    QString _text(const char *english, const char *arabic) const { return _form.text(english, arabic); }

    std::optional<TaxConfig> _tax;
    std::shared_ptr<TaxRepository> _repository;
    SheetForm _form;
    TaxType _type = TaxType::exclusive;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VTextField *_rate = nullptr;
    VChip *_exclusive = nullptr;
    VChip *_inclusive = nullptr;
    QCheckBox *_default = nullptr;
    VButton *_save = nullptr;
};

} // namespace velmora
