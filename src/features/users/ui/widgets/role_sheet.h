#pragma once

// The sheet that adds a role or edits one: its name, the permissions it grants, and for the system
// role only a read-only view.

#include "features/users/data/user_repository.h"
#include "shared/widgets/sheet_form.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;

namespace velmora {

class VButton;
class VText;
class VTextField;

class RoleSheet : public QWidget {
    Q_OBJECT
public:
    RoleSheet(std::optional<UserRole> role, std::shared_ptr<UserRepository> repository, bool arabic,
              QWidget *parent = nullptr);

    static RoleSheet *open(QWidget *context, std::optional<UserRole> role, std::shared_ptr<UserRepository> repository);

    bool isEditing() const { return _role.has_value(); }
    bool isReadOnly() const { return _role && _role->isSystem; }
    QString title() const;
    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    // One per permission, in the permissions' order.
    QList<QCheckBox *> checkBoxes() const { return _boxes; }
    QCheckBox *checkBoxFor(ModulePermission permission) const;
    const QList<ModulePermission> &chosen() const { return _chosen; }
    VButton *selectAllButton() const { return _selectAll; }
    VButton *clearAllButton() const { return _clearAll; }
    // None for the system role.
    VButton *saveButton() const { return _save; }
    VText *systemNote() const { return _note; }

    void selectAll();
    void clearAll();
    void setChosen(ModulePermission permission, bool on);
    // What "Save" does.
    void save();

private:
    void _syncBoxes();

    std::optional<UserRole> _role;
    std::shared_ptr<UserRepository> _repository;
    SheetForm _form;
    QList<ModulePermission> _chosen;
    bool _syncing = false;

    VText *_title = nullptr;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VText *_note = nullptr;
    VButton *_selectAll = nullptr;
    VButton *_clearAll = nullptr;
    QList<QCheckBox *> _boxes;
    VButton *_save = nullptr;
};

} // namespace velmora
