#pragma once

// The sheet that adds a role or edits one: its name, the permissions it grants, and for the system
// role only a read-only view.

#include "features/users/data/user_repository.h"
#include "shared/widgets/record_form_sheet.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;

namespace velmora {

class VButton;
class VText;
class VTextField;

class RoleSheet : public RecordFormSheet<UserRole, UserRepository> {
    Q_OBJECT
public:
    RoleSheet(std::optional<UserRole> role, std::shared_ptr<UserRepository> repository, bool arabic,
              QWidget *parent = nullptr);

    static RoleSheet *open(QWidget *context, std::optional<UserRole> role, std::shared_ptr<UserRepository> repository);

    bool isReadOnly() const { return _record && _record->isSystem; }
    QString title() const;
    // One per permission, in the permissions' order.
    QList<QCheckBox *> checkBoxes() const { return _boxes; }
    QCheckBox *checkBoxFor(ModulePermission permission) const;
    const QList<ModulePermission> &chosen() const { return _chosen; }
    VButton *selectAllButton() const { return _selectAll; }
    VButton *clearAllButton() const { return _clearAll; }
    // The Save button is none for the system role.
    VText *systemNote() const { return _note; }

    void selectAll();
    void clearAll();
    void setChosen(ModulePermission permission, bool on);
    // What "Save" does.
    void save();

private:
    void _syncBoxes();

    QList<ModulePermission> _chosen;
    bool _syncing = false;

    VText *_note = nullptr;
    VButton *_selectAll = nullptr;
    VButton *_clearAll = nullptr;
    QList<QCheckBox *> _boxes;
};

} // namespace velmora
