#pragma once

// The sheet that adds a partner or edits one: the name, the share, the join date, the phone and the
// e-mail, which is all a partner keeps. Save closes it at once; the repository writes afterwards
// and the list shows the result.

#include "features/partners/data/partner_repository.h"
#include "shared/widgets/record_form_sheet.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class DatePickField;
class VButton;
class VText;
class VTextField;

class PartnerFormSheet : public RecordFormSheet<partners::Partner, PartnerRepository> {
    Q_OBJECT
public:
    PartnerFormSheet(std::optional<partners::Partner> partner, std::shared_ptr<PartnerRepository> repository,
                     QWidget *parent = nullptr);

    // Opens the sheet over the window of `context`.
    static PartnerFormSheet *open(QWidget *context, std::optional<partners::Partner> partner,
                                  std::shared_ptr<PartnerRepository> repository);

    QString title() const;
    VTextField *percentageField() const { return _percentage; }
    DatePickField *joinDateField() const { return _joinDate; }
    VTextField *phoneField() const { return _phone; }
    VTextField *emailField() const { return _email; }

    // What "Save" does; false when a check failed and the sheet stays open.
    bool save();

private:
    QDateTime _joinAt;
    VTextField *_percentage = nullptr;
    DatePickField *_joinDate = nullptr;
    VTextField *_phone = nullptr;
    VTextField *_email = nullptr;
};

} // namespace velmora
