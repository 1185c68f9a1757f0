#pragma once

// The sheet that adds a partner or edits one: the name, the share, the join date, the phone and the
// e-mail, which is all a partner keeps. Save closes it at once; the repository writes afterwards
// and the list shows the result.

#include "features/partners/data/partner_repository.h"
#include "shared/widgets/sheet_form.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class DatePickField;
class VButton;
class VText;
class VTextField;

class PartnerFormSheet : public QWidget {
    Q_OBJECT
public:
    PartnerFormSheet(std::optional<partners::Partner> partner, std::shared_ptr<PartnerRepository> repository,
                     QWidget *parent = nullptr);

    // Opens the sheet over the window of `context`.
    static PartnerFormSheet *open(QWidget *context, std::optional<partners::Partner> partner,
                                  std::shared_ptr<PartnerRepository> repository);

    bool isEditing() const { return _partner.has_value(); }
    QString title() const;
    VTextField *nameField() const { return _name; }
    VTextField *percentageField() const { return _percentage; }
    DatePickField *joinDateField() const { return _joinDate; }
    VTextField *phoneField() const { return _phone; }
    VTextField *emailField() const { return _email; }
    VButton *saveButton() const { return _save; }

    // What "Save" does; false when a check failed and the sheet stays open.
    bool save();

private:
    std::optional<partners::Partner> _partner;
    std::shared_ptr<PartnerRepository> _repository;
    QDateTime _joinAt;
    SheetForm _form;

    VText *_title = nullptr;
    VTextField *_name = nullptr;
    VTextField *_percentage = nullptr;
    DatePickField *_joinDate = nullptr;
    VTextField *_phone = nullptr;
    VTextField *_email = nullptr;
    VButton *_save = nullptr;
};

} // namespace velmora
