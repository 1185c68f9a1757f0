#pragma once

// The sheet that adds a brand or edits one: its name and its optional Arabic name.

#include "features/brands/data/brand_repository.h"
#include "shared/widgets/sheet_form.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class VButton;
class VText;
class VTextField;

class BrandFormSheet : public QWidget {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    BrandFormSheet(std::optional<Brand> brand, std::shared_ptr<BrandRepository> repository, const QWidget *context);

    // Opens the sheet over the context's window.
    static BrandFormSheet *open(QWidget *context, std::optional<Brand> brand, std::shared_ptr<BrandRepository> repository);

    bool isEditing() const { return _brand.has_value(); }
    QString title() const;
    VText *titleText() const { return _title; }
    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VButton *saveButton() const { return _save; }
    bool isSaving() const { return _form.saving(); }

    // What "Save" does: checks the name, writes, and closes the sheet once the write is stored; a
    // failure keeps the sheet open with what was typed and shows the error.
    QCoro::Task<void> save();

private:
    QString _text(const char *english, const char *arabic) const { return _form.text(english, arabic); }

    std::optional<Brand> _brand;
    std::shared_ptr<BrandRepository> _repository;
    SheetForm _form;

    VText *_title = nullptr;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VButton *_save = nullptr;
};

} // namespace velmora
