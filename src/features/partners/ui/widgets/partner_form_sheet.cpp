/*
 * Builds a partner form, fills it from an existing record and turns it back into a single
 * repository call. Whether _record holds a partner decides the title, the starting values and
 * whether saving updates or adds. The text fields are read only when save() runs, after their
 * validators have passed, while the join date is kept apart in _joinAt.
 */
#include "features/partners/ui/widgets/partner_form_sheet.h"

#include "features/partners/providers/partner_providers.h"

#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

namespace velmora {

PartnerFormSheet *PartnerFormSheet::open(QWidget *context, std::optional<partners::Partner> partner,
                                         std::shared_ptr<PartnerRepository> repository)
{
    return openSheetOver<PartnerFormSheet>(context, {.maxHeightFactor = 1.0, .dragHandle = true},
                                           std::move(partner), std::move(repository), context);
}

// The partner is moved into the base, which is initialized first, so everything after that must
// read _record and not the parameter. _joinAt starts as the stored date, or as the current moment
// for a new partner.
PartnerFormSheet::PartnerFormSheet(std::optional<partners::Partner> partner, std::shared_ptr<PartnerRepository> repository,
                                   QWidget *parent)
    : RecordFormSheet(std::move(partner), std::move(repository), this, "partnerFormSheet", SheetFormLook::scrolledColumn(), parent)
    , _joinAt(_record ? _record->joinDate : QDateTime::currentDateTime())
{
    const ResponsiveContext ctx(this);
    _title = _form.addTitle(title(), "partnerFormTitle");
    QWidget *body = _form.body();
    // The returned pointers are kept in members because prefilling and save() both go through
    // them.
    const auto field = [this, body](const char *name, const VTextFieldOptions &options) {
        return _form.add(new VTextField(options, body), name);
    };
    // Copied into the percentage validator below, which runs long after this constructor's locals
    // are gone.
    const QString required = _form.requiredText();
    _name = field("partnerName", {.label = ctx.text(QStringLiteral("Partner Name"), QStringLiteral("اسم الشريك")),
                                  .prefixIcon = MaterialIcon::person,
                                  .validator = _form.required(),
                                  .autofocus = true,
                                  .textInputAction = VTextInputAction::next,
                                  .required = true});
    _percentage = field("partnerPercentage",
                        {.label = ctx.text(QStringLiteral("Contribution %"), QStringLiteral("نسبة المساهمة %")),
                         .validator = [required](const QString &t) -> std::optional<QString> {
                             const QString trimmed = t.trimmed();
                             if (trimmed.isEmpty())
                                 return required;
                             // Blank text has its own message above. A reading that fails and one
                             // of 0 or less share the range message, so 0 is refused even if it
                             // reads well.
                             const NumberText::Reading r = NumberText::read(trimmed, NumberText::Kind::percent);
                             if (!r.ok() || r.value <= 0)
                                 return QStringLiteral("0.1 - 100");
                             return std::nullopt;
                         },
                         .keyboardType = VKeyboardType::decimal,
                         .textInputAction = VTextInputAction::next,
                         .required = true,
                         .number = NumberField::percent()});
    const QString joinLabel = ctx.text(QStringLiteral("Join Date"), QStringLiteral("تاريخ الانضمام"));
    // The field works on _joinAt through its address, and save() takes the date from that member,
    // not from the widget.
    _joinDate = _form.add(startDayField(this, joinLabel, &_joinAt, true, body), "partnerJoinDate");
    _phone = field("partnerPhone", {.label = ctx.text(QStringLiteral("Phone"), QStringLiteral("الهاتف")),
                                    .prefixIcon = MaterialIcon::phone,
                                    .keyboardType = VKeyboardType::phone,
                                    .textInputAction = VTextInputAction::next});
    _email = field("partnerEmail", {.label = ctx.text(QStringLiteral("Email"), QStringLiteral("البريد الإلكتروني")),
                                    .prefixIcon = MaterialIcon::email,
                                    .keyboardType = VKeyboardType::email,
                                    .textInputAction = VTextInputAction::done});

    // Runs once the fields exist. An absent phone or e-mail is shown as empty text. The share text
    // has to pass the percentage validator again, since saving an untouched record validates it
    // like typed input.
    if (_record) {
        _name->setText(_record->name);
        _percentage->setText(partnerShareText(_record->ownershipPercentage));
        _phone->setText(_record->phone.value_or(QString()));
        _email->setText(_record->email.value_or(QString()));
    }

    // The result of save() is dropped here: a failed check shows only by the sheet staying open.
    _save = _form.addSave("partnerSave", whileAlive(this, [this] { save(); }));
}

// Called from the constructor, so it may rely only on what the base has already set up, here
// _record.
QString PartnerFormSheet::title() const
{
    const ResponsiveContext ctx(this);
    return _record ? ctx.text(QStringLiteral("Edit Partner"), QStringLiteral("تعديل شريك"))
                    : ctx.text(QStringLiteral("Add New Partner"), QStringLiteral("إضافة شريك جديد"));
}

bool PartnerFormSheet::save()
{
    // Without a repository this returns before any field is validated, and the sheet stays open.
    if (!_repository || !VTextField::validateAll(this))
        return false;
    const QString name = _name->text().trimmed();
    const std::optional<QString> phone = enteredText(_phone->text());
    const std::optional<QString> email = enteredText(_email->text());
    // The validator has already turned away blank and non-positive text; 0.0 only fills in for an
    // empty optional.
    const double percentage = NumberText::decimal(_percentage->text()).value_or(0.0);
    // E-mail and phone are both optional strings, so swapping them would still compile; keep the
    // order email, date, name, phone, share.
    if (_record)
        _repository->update(_record->id, email, _joinAt, name, phone, percentage);
    else
        _repository->add(email, _joinAt, name, phone, percentage);
    finishSheet(this);
    return true;
}

} // namespace velmora
