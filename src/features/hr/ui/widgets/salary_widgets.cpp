/*
 * Shows an employee's salary settings on a card and adds or edits them in a dialog. A new salary
 * gets an employee picker, refilled whenever the provider's list changes; an existing one keeps
 * its employee and has no picker. The picks are stored in fields as they are made, while the
 * amounts stay as text in their inputs until saving. Saving validates, turns the texts into terms,
 * awaits the repository, and then either closes the dialog or reports the failure and leaves it
 * open. One saving flag blocks both a second save and closing meanwhile.
 */
#include "features/hr/ui/widgets/salary_widgets.h"

#include "core/db/ledger_values.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_labels.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/providers/salary_form.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/watched_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kRemove{0xe15b};
constexpr int kAvatarRadius = 20;
// Width of the form alone; the dialog adds its side margins to it.
constexpr int kDialogContentWidth = 400;

bool isEnglish(const QWidget *widget)
{
    return ResponsiveContext(widget).l10n()->isEnglish();
}

// The parent serves twice, as the source of theme and colours and as the owner of the label.
VText *fieldCaption(const QString &text, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    return new VText(text, ctx.textTheme().labelMedium.withColor(kit::colors(parent).muted), parent);
}

} // namespace

// The value differs from the plain look only in weight when bold; both lines are elided, so a long
// figure does not force the column wider.
InfoColumn::InfoColumn(const QString &label, const QString &value, bool bold, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("infoColumn"));
    const auto theme = ResponsiveContext(this).theme();
    auto *column = columnIn(this, {}, 2);
    _label = elidedLine(new VText(label, theme->textTheme.labelSmall.withColor(kit::colors(this).muted), this));
    column->addWidget(_label);
    TextStyle valueStyle = theme->textTheme.bodyMedium;
    if (bold)
        valueStyle = valueStyle.withWeight(700);
    _value = elidedLine(new VText(value, valueStyle, this));
    column->addWidget(_value);
}

QString InfoColumn::label() const
{
    return _label->text();
}

QString InfoColumn::value() const
{
    return _value->text();
}

// The record is moved into the field first, and the reference taken below points into that field,
// not into the emptied parameter.
SalaryCard::SalaryCard(SalaryWithEmployee salary, std::function<void()> onEdit, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), _salary(std::move(salary))
{
    setObjectName(QStringLiteral("salaryCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const bool english = isEnglish(this);
    const EmployeeSalary &s = _salary.salary;

    const HrEmployeeFace face = hrEmployeeFace(_salary.employeeName, kAvatarRadius, QStringLiteral("salaryEmployeeName"), this);
    _avatar = face.avatar;
    _frequency = new VText(HrLabels::paymentFrequency(s.paymentFrequency, english),
                           theme->textTheme.bodySmall.withColor(kit::colors(this).muted), face.body);
    _frequency->setObjectName(QStringLiteral("salaryFrequency"));
    // The frequency must join the texts under the name, and the row then takes texts, badge and
    // menu in the order they appear on screen.
    face.texts->addWidget(_frequency);
    face.row->addLayout(face.texts, 1);
    _badge = new VStatusBadge(s.active ? ctx.text(QStringLiteral("Active"), QStringLiteral("نشط"))
                                       : ctx.text(QStringLiteral("Inactive"), QStringLiteral("غير نشط")),
                              {.status = s.active ? VBadgeStatus::completed : VBadgeStatus::cancelled}, face.body);
    face.row->addWidget(_badge, 0, Qt::AlignVCenter);
    const MoreMenuButton more = moreMenuButton(QStringLiteral("salaryMenu"), face.body, 20, kit::colors(this).muted);
    _menu = more.menu;
    // The lambda keeps its own copy of the callback, because the original is moved into the card
    // at the end. An empty callback leaves the entry in the menu but makes it do nothing.
    _menu->addAction(MaterialIcon::edit.toIcon(kit::colors(this).text), ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل")), this,
                     [onEdit] { if (onEdit) onEdit(); });
    _menu->addAction(MaterialIcon::delete_.toIcon(theme->colorScheme.error), ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                     this, [onDelete] { if (onDelete) onDelete(); });
    face.row->addWidget(more.button, 0, Qt::AlignVCenter);
    face.column->addLayout(face.row);
    face.column->addWidget(new HrDivider(face.body));

    auto *row = rowIn(nullptr, {}, 8);
    // The order here is the order on screen and in the stored columns, with the net last at index
    // 3. The net is worked out from the record by SalaryForm, and it alone is bold.
    const struct {
        QString label;
        double value;
        bool bold;
    } figures[] = {
        {ctx.text(QStringLiteral("Base Salary"), QStringLiteral("الراتب الأساسي")), s.baseSalary, false},
        {ctx.text(QStringLiteral("Allowances"), QStringLiteral("البدلات")), s.allowances, false},
        {ctx.text(QStringLiteral("Deductions"), QStringLiteral("الاستقطاعات")), s.deductions, false},
        {ctx.text(QStringLiteral("Net Salary"), QStringLiteral("صافي الراتب")), SalaryForm::netSalary(s), true},
    };
    for (const auto &figure : figures) {
        auto *info = new InfoColumn(figure.label, Formatters::amount(figure.value), figure.bold, face.body);
        // Equal stretch for all four, so a long amount gets no larger share than a short one.
        row->addWidget(info, 1);
        _columns.append(info);
    }
    face.column->addLayout(row);

    // A tap on the card does the same as the Edit entry. The move is the last use of the callback,
    // after the menu has taken its copy.
    fillWithHrCard(this, face.body, QMargins(14, 12, 14, 14), std::move(onEdit));
}

QString SalaryCard::frequencyText() const
{
    return _frequency->text();
}

// Waits until the dialog is over and drops its answer: cancelling and saving both end with true,
// so the caller cannot tell them apart and learns only that the dialog has closed.
QCoro::Task<void> SalaryFormDialog::show(QWidget *context, std::optional<SalaryWithEmployee> salary)
{
    auto *dialog = new SalaryFormDialog(std::move(salary), context);
    // A direction set explicitly is not replaced by the one a parent passes down, so the dialog
    // keeps that of the screen it was opened from.
    dialog->setLayoutDirection(context->layoutDirection());
    // The added 40 are the outer column's left and right margins, 20 each, so 440 leaves the form
    // its full 400.
    auto showing = VDialog::show<bool>(context, dialog, {.maxWidth = kDialogContentWidth + 40, .stretch = true});
    co_await showing;
}

SalaryFormDialog::SalaryFormDialog(std::optional<SalaryWithEmployee> salary, QWidget *parent)
    : QWidget(parent), _salary(std::move(salary))
{
    setObjectName(QStringLiteral("salaryFormDialog"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const bool english = isEnglish(this);
    // An existing salary brings its employee and frequency with it. For a new one the frequency
    // starts as monthly and the employee stays unset until one is picked.
    if (_salary) {
        _contactId = _salary->salary.contactId;
        _paymentFrequency = _salary->salary.paymentFrequency;
    } else {
        _paymentFrequency = PaymentFrequency::monthly;
    }

    auto *outer = columnIn(this, QMargins(20, 20, 20, 16), 14);
    auto *heading = new VText(title(), theme->dialogTheme.titleTextStyle, this);
    heading->setObjectName(QStringLiteral("salaryFormTitle"));
    outer->addWidget(heading);

    auto *scroll = pageScroll(this);
    auto *form = new QWidget;
    form->setMaximumWidth(kDialogContentWidth);
    auto *column = columnIn(form, {}, 12);

    // The whole picker block exists only when adding, which is why the methods that use these
    // widgets test the pointers or the mode first.
    if (!_salary) {
        _pickerBox = new QWidget(form);
        auto *pickerColumn = columnIn(_pickerBox, {}, 6);
        pickerColumn->addWidget(fieldCaption(ctx.text(QStringLiteral("Select Employee"), QStringLiteral("اختر موظف")), _pickerBox));
        _pickerLoading = thinBusyBar(_pickerBox, "salaryEmployeesLoading", 4);
        pickerColumn->addWidget(_pickerLoading);
        _pickerStatus = new VText(QString(), theme->textTheme.bodyMedium, _pickerBox);
        _pickerStatus->setObjectName(QStringLiteral("salaryEmployeesStatus"));
        pickerColumn->addWidget(_pickerStatus);
        _picker = new QComboBox(_pickerBox);
        _picker->setObjectName(QStringLiteral("salaryEmployeePicker"));
        _picker->setMinimumHeight(44);
        kit::dressComboBox(_picker);
        _picker->setPlaceholderText(ctx.text(QStringLiteral("Select Employee"), QStringLiteral("اختر موظف")));
        // Raised by the user's choice and not by changes made from code, so refilling the list
        // never passes through here. An empty id counts as no employee, and any choice takes away
        // the earlier message.
        connect(_picker, &QComboBox::activated, this, [this](int index) {
            const QString id = _picker->itemData(index).toString();
            _contactId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            _pickerError->hide();
        });
        pickerColumn->addWidget(_picker);
        _pickerError = new VText(QString(), theme->textTheme.bodySmall.withColor(theme->colorScheme.error), _pickerBox);
        _pickerError->setObjectName(QStringLiteral("salaryEmployeeError"));
        _pickerError->hide();
        pickerColumn->addWidget(_pickerError);
        column->addWidget(_pickerBox);
    }

    // The shop's places: an amount keeps every one of them, up to the largest the ledger holds.
    const int scale = Formatters::amountDecimals();
    // Kept for save(), so the texts are read with the same number of places the validators checked
    // them against.
    _scale = scale;
    // Picks one of three checks. The base is required; the allowances must be a proper amount and
    // then also pass a check together with the base; the deductions need only be a proper optional
    // amount.
    auto amount = [this, english, scale](bool required, bool earnings) -> VValidator {
        if (required)
            return [english, scale](const QString &t) { return SalaryForm::baseSalaryError(t, scale, english); };
        // The base is read when the check runs, so it is the text of that moment. Its field has to
        // exist by then, which the table below ensures by building the base first.
        if (earnings)
            return [this, english, scale](const QString &t) {
                // The amount's own error goes first, so the joint check sees only an allowance
                // that has passed by itself.
                if (std::optional<QString> error = SalaryForm::optionalAmountError(t, scale, english))
                    return error;
                return SalaryForm::earningsError(_base->text(), t, scale, english);
            };
        return [english, scale](const QString &t) { return SalaryForm::optionalAmountError(t, scale, english); };
    };
    // Each row names the field it fills by a pointer to member, so one loop builds the three
    // inputs and stores each in its place. The order of the rows is the order on the form.
    const struct {
        VTextField *SalaryFormDialog::*field;
        QString label;
        MaterialIcon icon;
        bool required;
        QString name;
    } amounts[] = {
        {&SalaryFormDialog::_base, ctx.text(QStringLiteral("Base Salary"), QStringLiteral("الراتب الأساسي")), MaterialIcon::money, true,
         QStringLiteral("salaryBase")},
        {&SalaryFormDialog::_allowances, ctx.text(QStringLiteral("Allowances"), QStringLiteral("البدلات")), MaterialIcon::add, false,
         QStringLiteral("salaryAllowances")},
        {&SalaryFormDialog::_deductions, ctx.text(QStringLiteral("Deductions"), QStringLiteral("الاستقطاعات")), kRemove, false,
         QStringLiteral("salaryDeductions")},
    };
    for (const auto &a : amounts) {
        auto *field = new VTextField({.label = a.label,
                                      .prefixIcon = a.icon,
                                      .validator = amount(a.required, a.field == &SalaryFormDialog::_allowances),
                                      .keyboardType = VKeyboardType::decimal,
                                      .number = SalaryForm::amountField(scale)},
                                     form);
        field->setObjectName(a.name);
        column->addWidget(field);
        this->*a.field = field;
    }
    // The texts can be set only now that the loop has made all the inputs. For a new salary the
    // base is left empty for the user to enter, while the two optional amounts start at zero.
    if (_salary) {
        _base->setText(SalaryForm::amountText(_salary->salary.baseSalary));
        _allowances->setText(SalaryForm::amountText(_salary->salary.allowances));
        _deductions->setText(SalaryForm::amountText(_salary->salary.deductions));
    } else {
        _allowances->setText(QStringLiteral("0"));
        _deductions->setText(QStringLiteral("0"));
    }

    column->addWidget(fieldCaption(ctx.text(QStringLiteral("Payment Frequency"), QStringLiteral("دورة الدفع")), form));
    _frequency = new QComboBox(form);
    _frequency->setObjectName(QStringLiteral("salaryFrequencyPicker"));
    _frequency->setMinimumHeight(44);
    kit::dressComboBox(_frequency);
    for (const QString &value : HrLabels::paymentFrequencies())
        _frequency->addItem(HrLabels::paymentFrequency(value, english), value);
    // A frequency outside the three keeps its value until another is chosen.
    _frequency->setCurrentIndex(_frequency->findData(_paymentFrequency));
    // Stores the untranslated value kept as item data, not the label, so what is saved does not
    // depend on the language.
    connect(_frequency, &QComboBox::activated, this, [this](int index) { _paymentFrequency = _frequency->itemData(index).toString(); });
    column->addWidget(_frequency);
    column->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    auto *buttons = rowIn(nullptr, {}, 8);
    buttons->addStretch(1);
    _cancel = new VButton(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), [this] { _close(); },
                          {.variant = VButtonVariant::ghost}, this);
    _cancel->setObjectName(QStringLiteral("salaryCancel"));
    buttons->addWidget(_cancel);
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), [this] { save(); }, {}, this);
    _save->setObjectName(QStringLiteral("salarySave"));
    buttons->addWidget(_save);
    outer->addLayout(buttons);
    // Room for the form without scrolling on a usual window; a short one scrolls.
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), 420));

    // Needs the picker's widgets, hence its place at the end of the constructor.
    if (!_salary) {
        if (auto *scope = ProviderScope::of(this)) {
            scope->watch(this, employeeListProvider, whileAlive(this, [this](const auto &) {
                _refreshEmployees();
            }));
        }
        // Fills the picker from the list's present state, without relying on the watch to call
        // back at once.
        _refreshEmployees();
    }
}

QString SalaryFormDialog::title() const
{
    const ResponsiveContext ctx(this);
    return _salary ? ctx.text(QStringLiteral("Edit Salary"), QStringLiteral("تعديل الراتب"))
                   : ctx.text(QStringLiteral("Add Salary"), QStringLiteral("إضافة راتب"));
}

// Brings the picker in line with the provider's list, which is in one of four states: loading,
// failed, empty or filled. Exactly one of the bar, the status text and the picker is visible
// afterwards, failed and empty sharing the status text. Without a scope, or when editing, nothing
// changes.
void SalaryFormDialog::_refreshEmployees()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_picker)
        return;
    const ResponsiveContext ctx(this);
    const auto employees = scope->read(employeeListProvider);
    const bool loading = employees.isLoading();
    const bool failed = !loading && employees.error.has_value();
    // The list is looked into only when it is neither loading nor failed, as the data is
    // dereferenced without a further test.
    const bool none = !loading && !failed && employees.data->empty();
    _pickerLoading->setVisible(loading);
    _pickerStatus->setVisible(failed || none);
    // While loading or filled this sets the text for an empty list too, but the label is hidden
    // then, so readers must check its visibility.
    _pickerStatus->setText(failed ? ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ"))
                                  : ctx.text(QStringLiteral("No employees found"), QStringLiteral("لا يوجد موظفون")));
    _picker->setVisible(!loading && !failed && !none);
    // Clearing drops the entries but not the chosen id, which is what lets the choice be restored
    // after a refill.
    _picker->clear();
    if (loading || failed || none) {
        // Nothing can be chosen from a list that is not there.
        _contactId.reset();
        return;
    }
    for (const Contact &employee : *employees.data)
        _picker->addItem(employee.name, employee.id);
    // Restores the choice by id, so a changed order or two equal names do not matter. With nothing
    // chosen, -1 leaves the placeholder showing.
    _picker->setCurrentIndex(_contactId ? _picker->findData(*_contactId) : -1);
    // The chosen employee is no longer in the list, so the id is dropped; otherwise save() would
    // use someone the picker does not show.
    if (_picker->currentIndex() < 0)
        _contactId.reset();
}

// Visibility is asked relative to the picker's box, so the answer is right even before the dialog
// itself is on screen. The result is empty when the label is hidden or was not built.
QString SalaryFormDialog::employeeStatusText() const
{
    return _pickerStatus && _pickerStatus->isVisibleTo(_pickerBox) ? _pickerStatus->text() : QString();
}

bool SalaryFormDialog::isEmployeeListLoading() const
{
    return _pickerLoading && _pickerLoading->isVisibleTo(_pickerBox);
}

QString SalaryFormDialog::employeeError() const
{
    return _pickerError && _pickerError->isVisibleTo(_pickerBox) ? _pickerError->text() : QString();
}

// Does nothing while a save is running, so the dialog cannot be closed under it; save() therefore
// clears the flag before it calls this.
void SalaryFormDialog::_close()
{
    if (_saving)
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(true);
}

// Moves the flag and both buttons together, so what the user can press matches what save() and
// _close() accept.
void SalaryFormDialog::_setSaving(bool saving)
{
    _saving = saving;
    _save->setLoading(saving);
    _cancel->setEnabled(!saving);
}

// The Save button drops the returned task, so every outcome has to be reported from inside: by the
// fields' messages or by the snack bar.
QCoro::Task<void> SalaryFormDialog::save()
{
    if (_saving)
        co_return;
    const bool english = isEnglish(this);
    // Every field shows its message, not only the first that fails.
    bool valid = VTextField::validateAll(this);
    // Checked even when an amount has failed already, so the employee's message appears along with
    // the others. A value present now clears an earlier message.
    if (!_salary) {
        const std::optional<QString> missing = SalaryForm::employeeError(_contactId, english);
        _pickerError->setText(missing.value_or(QString()));
        _pickerError->setVisible(missing.has_value());
        valid = valid && !missing;
    }
    if (!valid)
        co_return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    // The shared pointer keeps the repository alive across the await.
    std::shared_ptr<SalaryRepository> repository = scope->read(salaryRepositoryProvider);
    // The dialog may be deleted while the repository works; these pointers turn null then, where a
    // plain one would dangle.
    QPointer<SalaryFormDialog> self(this);
    QPointer<QWidget> window = this->window();
    _setSaving(true);
    // The inputs are read before the first suspension, so the terms are exactly the texts that
    // were just validated.
    SalaryTerms terms = SalaryForm::terms(_base->text(), _allowances->text(), _deductions->text(), _paymentFrequency, _scale);
    std::optional<QString> failure;
    try {
        if (_salary) {
            auto updating = repository->update(_salary->salary.id, std::move(terms));
            co_await updating;
        } else {
            // The id is dereferenced on the strength of the employee check above; nothing suspends
            // in between, so a refresh of the list cannot reset it.
            auto creating = repository->create(*_contactId, std::move(terms));
            co_await creating;
        }
    } catch (const SalaryValidationException &e) {
        // Only the message for an existing salary has an Arabic form here; other validation
        // messages are shown as they come.
        failure = e.message() == SalaryValidationException::alreadyExists
                      ? (english ? SalaryValidationException::alreadyExists : QStringLiteral("يوجد إعداد راتب مسبق لهذا الموظف"))
                      : QString::fromUtf8(e.what());
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // The handlers above only record the text, so no widget is touched before this test. If the
    // dialog is gone, the result is not reported.
    if (!self)
        co_return;
    // Has to come before _close(), which refuses while saving, and on a failure it lets the user
    // correct the form and try again.
    self->_setSaving(false);
    if (failure) {
        hrSnackBar(window, *failure);
        co_return;
    }
    // Closing may lead to the dialog's deletion, so the message after it uses only locals and is
    // shown over the window remembered earlier.
    self->_close();
    hrSnackBar(window, english ? QStringLiteral("Salary configuration saved successfully") : QStringLiteral("تم حفظ إعداد الراتب بنجاح"));
}

} // namespace velmora
