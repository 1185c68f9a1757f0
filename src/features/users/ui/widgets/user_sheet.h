#pragma once

// The sheet that adds a user or edits one: full name, e-mail, phone, role and, when adding, the
// password. Its checks run when "Save" is pressed.

#include "features/users/data/user_repository.h"
#include "shared/widgets/record_form_sheet.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;

namespace velmora {

class VText;
class VTextField;

class UserSheet : public RecordFormSheet<AppUser, UserRepository> {
    Q_OBJECT
public:
    // The roles are those of the repository when the sheet opens; they are not refreshed while it is.
    UserSheet(std::optional<AppUser> user, std::shared_ptr<UserRepository> repository, bool arabic,
              QWidget *parent = nullptr);

    // Opens the sheet over the window of `context`.
    static UserSheet *open(QWidget *context, std::optional<AppUser> user, std::shared_ptr<UserRepository> repository);

    QString title() const;
    VTextField *emailField() const { return _email; }
    VTextField *phoneField() const { return _phone; }
    // None when editing.
    VTextField *passwordField() const { return _password; }
    QComboBox *roleBox() const { return _role; }
    std::optional<QString> chosenRoleId() const { return _roleId; }
    // The role's message under the drop-down, empty when none.
    QString roleError() const;

    // What "Save" does.
    QCoro::Task<void> save();

private:
    bool _validate();
    void _report(const QString &message, bool queued, int durationMs);

    std::vector<UserRole> _roles;
    std::optional<QString> _roleId;
    bool _saving = false;

    VTextField *_email = nullptr;
    VTextField *_phone = nullptr;
    QComboBox *_role = nullptr;
    VText *_roleMessage = nullptr;
    VTextField *_password = nullptr;
};

// The snack-bar text of a refused create: the message, then one "key: value" line per error.
QString userMutationReport(const UserMutationException &e);

} // namespace velmora
