#pragma once

// The account form: adds an account to the chart, or changes the one its route names once it has
// been read. Choosing a parent proposes the next free code under it unless the user typed one; a
// code another active account holds is refused; a system account is shown locked.

#include "core/db/tables/accounts_table.h"
#include "features/accounts/ui/widgets/account_form_fields.h"
#include "shared/widgets/form_page_frame.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;

namespace velmora {

class VDropdownField;
class VErrorPanel;
class VTextField;
class VText;
class MaterialIconView;

class AddEditAccountScreen : public FormPageFrame {
    Q_OBJECT
public:
    // With an id the title says Edit and the account of that id is read once; when none has it the
    // form keeps its first values and saves a new account.
    explicit AddEditAccountScreen(std::optional<QString> id = std::nullopt, QWidget *parent = nullptr);

    const std::optional<Account> &loaded() const { return _loaded; }
    bool isLocked() const { return _loaded && _loaded->isSystem; }
    const QString &type() const { return _type; }
    const QString &nature() const { return _nature; }
    const std::optional<QString> &parentId() const { return _parentId; }
    const std::optional<QString> &defaultFor() const { return _defaultFor; }
    const std::optional<QString> &subType() const { return _subType; }
    const std::optional<QString> &lastProposedCode() const { return _lastProposed; }

    VErrorPanel *lockBanner() const { return _banner; }
    VTextField *codeField() const { return _code; }
    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VTextField *openingBalanceField() const { return _opening; }
    VDropdownField *typeField() const { return _typeField; }
    VDropdownField *natureField() const { return _natureField; }
    ParentAccountDropdown *parentField() const { return _parent; }
    VDropdownField *defaultForField() const { return _defaultForField; }
    VDropdownField *subTypeField() const { return _subTypeField; }
    QWidget *rootOnlySection() const { return _rootOnly; }
    QCheckBox *parentSwitch() const { return _isParent; }
    QCheckBox *reconcileSwitch() const { return _reconcile; }
    QCheckBox *deprecatedSwitch() const { return _deprecated; }

    // The user's choices, as the dropdowns make them.
    void _onTypeChanged(const QString &type);
    QCoro::Task<void> _onParentChanged(std::optional<QString> parentId);
    QCoro::Task<void> save() override;

private:
    QCoro::Task<void> _loadAccount(QString id);
    QCoro::Task<void> _save();
    void _fillChoices();
    void _applyLock();
    QString _text(const char *english, const char *arabic) const;

    std::optional<QString> _id;
    std::optional<Account> _loaded;
    QString _type;
    QString _nature;
    std::optional<QString> _parentId;
    std::optional<QString> _defaultFor;
    std::optional<QString> _subType;
    std::optional<QString> _lastProposed;
    bool _loadedOnce = false;

    VErrorPanel *_banner = nullptr;
    QWidget *_form = nullptr;
    VTextField *_code = nullptr;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VTextField *_opening = nullptr;
    VDropdownField *_typeField = nullptr;
    VDropdownField *_natureField = nullptr;
    ParentAccountDropdown *_parent = nullptr;
    QWidget *_rootOnly = nullptr;
    VDropdownField *_defaultForField = nullptr;
    VDropdownField *_subTypeField = nullptr;
    QCheckBox *_isParent = nullptr;
    MaterialIconView *_parentSwitchIcon = nullptr;
    QCheckBox *_reconcile = nullptr;
    QCheckBox *_deprecated = nullptr;
};

} // namespace velmora
