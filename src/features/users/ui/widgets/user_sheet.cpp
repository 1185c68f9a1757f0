/*
 * Builds the form for adding or editing a user and sends it to the repository. The chosen role is
 * kept in _roleId, apart from the drop-down's index, because an edited user may hold a role that
 * is not on offer. save() validates first and then takes one of two paths: an edit is handed over
 * and the sheet closes at once, while a new user is awaited and the sheet stays open if the server
 * refuses. Because the sheet can be closed during that wait, the code after it first checks that
 * the sheet still exists.
 */
#include "features/users/ui/widgets/user_sheet.h"

#include "core/platform/debug_log.h"
#include "core/theme/app_colors.h"
#include "features/users/providers/user_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QComboBox>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// How an error value reads: texts as they are, lists in square brackets.
QString valueText(const Json &value)
{
    // Works through nested values by calling itself. The array ["taken", "too short"] reads
    // [taken, too short], and an object puts its "key: value" pairs in braces.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_array()) {
        QStringList parts;
        for (const Json &item : value)
            parts << valueText(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.is_object()) {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + valueText(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // Left for values with no parts and no text of their own, such as numbers, booleans and null.
    return toJsonText(value);
}

} // namespace

QString userMutationReport(const UserMutationException &e)
{
    QString text = e.message();
    // The order matters: the pointer is tested before it is followed, and key() below works only
    // on an object. Otherwise the message stands alone. With the message "Invalid data" and the
    // errors {"email": ["taken"]} the result is "Invalid data" and, on a second line, "email:
    // [taken]".
    if (e.errors() && e.errors()->is_object() && !e.errors()->empty()) {
        QStringList lines;
        for (auto it = e.errors()->begin(); it != e.errors()->end(); ++it)
            lines << QString::fromStdString(it.key()) + QStringLiteral(": ") + valueText(it.value());
        text += QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
    return text;
}

UserSheet *UserSheet::open(QWidget *context, std::optional<AppUser> user, std::shared_ptr<UserRepository> repository)
{
    const bool arabic = !ResponsiveContext(context).l10n()->isEnglish();
    return openSheetOver<UserSheet>(context, {.maxHeightFactor = 1.0}, std::move(user), std::move(repository), arabic);
}

UserSheet::UserSheet(std::optional<AppUser> user, std::shared_ptr<UserRepository> repository, bool arabic,
                     QWidget *parent)
    : RecordFormSheet(std::move(user), std::move(repository), arabic, "userSheet",
                      {.margins = QMargins(20, 20, 20, 20), .spacing = 14, .titleWeight = 700, .roomAboveSave = 6}, parent)
{
    const bool english = !arabic;
    const auto tr = [this](const char *en, const char *ar) { return _form.text(en, ar); };
    // Without a repository the drop-down stays empty, and save() returns at once.
    if (_repository)
        _roles = _repository->state().roles;
    const auto theme = ResponsiveContext(this).theme();
    QVBoxLayout *column = _form.column();
    _title = _form.addTitle(title(), "userSheetTitle");
    const auto field = [this](const char *name, const VTextFieldOptions &options) { return _form.addField(name, options); };
    _name = field("userName", {.label = tr("Full Name", "الاسم الكامل"),
                               .prefixIcon = MaterialIcon::person,
                               .validator = [english](const QString &t) { return UserForm::nameError(t, english); },
                               .autofocus = true,
                               .textInputAction = VTextInputAction::next});
    _email = field("userEmail", {.label = tr("Email", "البريد الإلكتروني"),
                                 .prefixIcon = MaterialIcon::email,
                                 .validator = [english](const QString &t) { return UserForm::emailError(t, english); },
                                 .keyboardType = VKeyboardType::email,
                                 .textInputAction = VTextInputAction::next});
    _phone = field("userPhone", {.label = tr("Phone", "الهاتف"),
                                 .prefixIcon = MaterialIcon::phone,
                                 .validator = [english](const QString &t) { return UserForm::phoneError(t, english); },
                                 .keyboardType = VKeyboardType::phone,
                                 .textInputAction = VTextInputAction::next});

    // The role: a labelled drop-down with its message under it, as the text fields have theirs.
    auto *roleLabel = new VText(tr("Role", "الدور"), theme->textTheme.labelMedium.withColor(AppColors::muted), this);
    column->addWidget(roleLabel);
    _role = new QComboBox(this);
    _role->setObjectName(QStringLiteral("userRole"));
    _role->setMinimumHeight(44);
    kit::dressComboBox(_role);
    // The id travels as item data, so roles are found by id and two roles with the same name
    // remain distinct.
    for (const UserRole &role : _roles)
        _role->addItem(role.name, role.id);
    if (_record) {
        // An empty id leaves _roleId unset, so that _validate() sees a missing choice and not an
        // empty text.
        if (!_record->roleId.isEmpty())
            _roleId = _record->roleId;
        // A role id that names none of the offered roles shows no choice, and is kept on saving.
        const std::optional<UserRole> current = UserRepository::findRole(_roles, _record->roleId);
        _role->setCurrentIndex(current ? _role->findData(current->id) : -1);
    } else if (!_roles.empty()) {
        // setCurrentIndex() does not raise activated, so the preselected role has to be stored by
        // hand.
        _roleId = _roles.front().id;
        _role->setCurrentIndex(0);
    } else {
        _role->setCurrentIndex(-1);
    }
    // activated comes only from the user's own choice. Listening to index changes instead would
    // let the setup above overwrite a role id that is not on offer. The lambda uses _roleMessage,
    // created a few lines below, which exists by the time anyone can choose.
    connect(_role, &QComboBox::activated, this, [this](int index) {
        _roleId = _role->itemData(index).toString();
        _roleMessage->setVisible(false);
    });
    column->addWidget(_role);
    _roleMessage = new VText({}, theme->textTheme.bodySmall.withColor(theme->palette.error), this);
    _roleMessage->setObjectName(QStringLiteral("userRoleError"));
    _roleMessage->setVisible(false);
    column->addWidget(_roleMessage);

    // When editing, _password stays null; save() reads it only on the path that adds.
    if (!_record) {
        _password = field("userPassword", {.label = tr("Password", "كلمة المرور"),
                                           .prefixIcon = MaterialIcon::lock,
                                           .obscureText = true,
                                           .validator = [english](const QString &t) { return UserForm::passwordError(t, english); },
                                           .textInputAction = VTextInputAction::done});
    } else {
        _name->setText(_record->name);
        _email->setText(_record->email);
        _phone->setText(_record->phone.value_or(QString()));
    }
    // The task returned by save() is dropped here and the coroutine carries on by itself, so
    // save() has to deal with its own failures.
    _save = _form.addSave("userSave", [this] { save(); });
}

QString UserSheet::title() const
{
    return _addOrEdit("Add New User", "إضافة مستخدم جديد", "Edit User", "تعديل مستخدم");
}

QString UserSheet::roleError() const
{
    // isVisible() is also false while the sheet itself is not shown, so the text is empty then
    // too.
    return _roleMessage->isVisible() ? _roleMessage->text() : QString();
}

bool UserSheet::_validate()
{
    // Every field shows its message, not only the first that fails.
    bool valid = VTextField::validateAll(this);
    // The drop-down is no VTextField, so its rule is applied here. It looks at _roleId and not at
    // the index, which is -1 for a kept role that is not on offer.
    const std::optional<QString> roleMessage = UserForm::roleError(_roleId, !_form.arabic());
    _roleMessage->setText(roleMessage.value_or(QString()));
    _roleMessage->setVisible(roleMessage.has_value());
    return valid && !roleMessage;
}

void UserSheet::_report(const QString &message, bool queued, int durationMs)
{
    VToast::show(window(), message, {.durationMs = durationMs, .kind = queued ? VToastKind::warn : VToastKind::danger});
}

QCoro::Task<void> UserSheet::save()
{
    // _saving turns away a second press while a new user is still being added. Validation comes
    // last, so messages appear only when a save could go ahead.
    if (_saving || !_repository || !_validate())
        co_return;
    if (_record) {
        // The outcome is not looked at here; the sheet closes straight after the call.
        _repository->updateUser(_record->id, _name->text().trimmed(), _email->text().trimmed(), _phone->text().trimmed(),
                                _roleId.value_or(QString()));
        finishSheet(this);
        co_return;
    }
    // The pointer turns null if the sheet is destroyed during the wait, and the local shared_ptr
    // keeps the repository alive until the coroutine ends.
    QPointer<UserSheet> self(this);
    std::shared_ptr<UserRepository> repository = _repository;
    _saving = true;
    _save->setLoading(true);
    // The handlers only store the outcome, so that the test for a closed sheet comes before any
    // use of its members.
    std::optional<UserMutationException> refused;
    std::optional<QString> failure;
    try {
        // The password is passed exactly as typed, while the other texts are trimmed.
        auto adding = repository->addUser(_name->text().trimmed(), _email->text().trimmed(), _password->text(),
                                          _phone->text().trimmed(), _roleId.value_or(QString()));
        co_await adding;
    } catch (const UserMutationException &e) {
        // Caught on its own, so that the status code and the errors remain available for the
        // report.
        refused = e;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // A sheet closed meanwhile shows nothing.
    if (!self)
        co_return;
    // Reset before the outcomes are told apart, so a refused or failed attempt can be sent again
    // from the same sheet.
    _saving = false;
    _save->setLoading(false);
    if (refused) {
        // Status code 0 is treated as queued: the toast is a warning and the sheet closes. With a
        // code such as 422 the toast shows an error and the sheet stays open with its input.
        const bool queued = refused->statusCode() == 0;
        _report(userMutationReport(*refused), queued, 6000);
        if (queued)
            finishSheet(this);
        co_return;
    }
    if (failure) {
        // A default-constructed options object supplies the usual duration, in contrast to the
        // 6000 ms given to the longer report above.
        _report(*failure, false, VToastOptions{}.durationMs);
        co_return;
    }
    finishSheet(this);
}

} // namespace velmora
