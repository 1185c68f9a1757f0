/*
 * Builds the form for adding or editing a role and hands the result to the repository. The chosen
 * permissions live in _chosen: a ticked box, selectAll() and clearAll() change that list first,
 * and _syncBoxes() then copies it to the check boxes, which are matched to allModulePermissions()
 * by index. A system role gets a note in place of the bulk buttons and the Save button. save()
 * checks the name and the choice, starts the write and closes the sheet without waiting for the
 * outcome.
 */
#include "features/users/ui/widgets/role_sheet.h"

#include "core/platform/debug_log.h"
#include "core/theme/app_colors.h"
#include "features/users/providers/user_form.h"
#include "features/users/ui/widgets/permission_labels.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/v_page_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {


// The screen does not wait for a role write; its failure is a debug line.
QCoro::Task<void> runRoleWrite(QCoro::Task<void> write, QString what)
{
    try {
        co_await write;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("UsersScreen"), what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
}

// Adding yields a QString, so its task does not fit runRoleWrite; the value is dropped here.
QCoro::Task<void> runRoleCreate(QCoro::Task<QString> write)
{
    try {
        co_await write;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("UsersScreen"), QStringLiteral("addRole failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

RoleSheet *RoleSheet::open(QWidget *context, std::optional<UserRole> role, std::shared_ptr<UserRepository> repository)
{
    // The language is settled once, from the context, before the sheet exists; the sheet then
    // works with the plain flag.
    const bool arabic = !ResponsiveContext(context).l10n()->isEnglish();
    return openSheetOver<RoleSheet>(context, {.heightFactor = 0.8, .maxHeightFactor = 0.95, .dragHandle = true},
                                    std::move(role), std::move(repository), arabic);
}

RoleSheet::RoleSheet(std::optional<UserRole> role, std::shared_ptr<UserRepository> repository, bool arabic,
                     QWidget *parent)
    : RecordFormSheet(std::move(role), std::move(repository), arabic, "roleSheet",
                      {.margins = QMargins(20, 4, 20, 20), .spacing = 12, .titleWeight = 700, .roomAboveSave = 0}, parent)
{
    const auto tr = [this](const char *en, const char *ar) { return _form.text(en, ar); };
    // The name validator runs long after the constructor has returned, so it captures this flag by
    // value.
    const bool english = !arabic;
    const bool readOnly = isReadOnly();
    // A new role starts with nothing chosen. The boxes do not exist yet; _syncBoxes() at the end
    // of the constructor ticks them from this list.
    if (_record)
        _chosen = _record->permissions;
    const auto theme = ResponsiveContext(this).theme();
    QVBoxLayout *column = _form.column();
    _title = _form.addTitle(title(), "roleSheetTitle");
    _name = _form.addField("roleName", {.label = tr("Role Name", "اسم الدور"),
                                        .prefixIcon = MaterialIcon::shield,
                                        .validator = [english](const QString &t) { return UserForm::roleNameError(t, english); },
                                        .autofocus = !readOnly,
                                        .enabled = !readOnly});
    if (_record)
        _name->setText(_record->name);
    // Neither the role record nor the server keeps a second name: what is typed here is not saved.
    _nameAr = _form.add(new VTextField({.label = tr("Name (Arabic)", "الاسم (عربي)"), .prefixIcon = MaterialIcon::translate,
                                        .enabled = !readOnly},
                                       this),
                        "roleNameArField");

    auto *headRow = new QHBoxLayout;
    headRow->addWidget(new VText(tr("Permissions", "الصلاحيات"), theme->textTheme.titleSmall.withWeight(700), this));
    headRow->addStretch(1);
    // In this branch _selectAll and _clearAll stay null, and in the other one _note does, so users
    // of their getters have to expect null.
    if (readOnly) {
        column->addLayout(headRow);
        _note = new VText(tr("System role permissions cannot be modified", "لا يمكن تعديل صلاحيات دور النظام"),
                          theme->textTheme.bodySmall.withColor(theme->palette.error), this);
        _note->setObjectName(QStringLiteral("roleSystemNote"));
        column->addWidget(_note);
    } else {
        _selectAll = new VButton(tr("Select All", "تحديد الكل"), [this] { selectAll(); },
                                 {.variant = VButtonVariant::ghost, .size = VButtonSize::sm}, this);
        _selectAll->setObjectName(QStringLiteral("roleSelectAll"));
        _clearAll = new VButton(tr("Clear All", "إلغاء الكل"), [this] { clearAll(); },
                                {.variant = VButtonVariant::ghost, .size = VButtonSize::sm}, this);
        _clearAll->setObjectName(QStringLiteral("roleClearAll"));
        headRow->addWidget(_selectAll);
        headRow->addWidget(_clearAll);
        column->addLayout(headRow);
    }

    auto *scroll = pageScroll(this);
    auto *list = new QWidget;
    auto *rows = columnIn(list, {}, 2);
    // The loop order fixes the index of a box in _boxes. checkBoxFor() and _syncBoxes() look boxes
    // up by the same position, so no permission may be skipped or reordered here.
    for (const ModulePermission p : allModulePermissions()) {
        auto *row = new QWidget(list);
        auto *line = rowIn(row, QMargins(4, 6, 4, 6), 12);
        line->addWidget(new MaterialIconView(permissionIcon(p), 20, theme->palette.textMuted, row));
        line->addWidget(new VText(permissionLabel(p, arabic), theme->textTheme.bodyMedium, row), 1);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("permission_") + modulePermissionName(p));
        box->setEnabled(!readOnly);
        // toggled also fires when code calls setChecked(). The _syncing test lets through only
        // changes that do not come from _syncBoxes(), which would otherwise re-enter itself
        // through setChosen().
        connect(box, &QCheckBox::toggled, this, [this, p](bool on) {
            if (!_syncing)
                setChosen(p, on);
        });
        line->addWidget(box);
        rows->addWidget(row);
        _boxes << box;
    }
    // Takes the spare height, so a short list stays at the top instead of spreading its rows.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    if (!readOnly)
        _save = _form.addSave("roleSave", [this] { save(); });
    // Has to follow the loop, since it walks _boxes, and brings the stored permissions onto the
    // screen.
    _syncBoxes();
}

QString RoleSheet::title() const
{
    return _addOrEdit("Add New Role", "إضافة دور جديد", "Edit Role", "تعديل الدور");
}

QCheckBox *RoleSheet::checkBoxFor(ModulePermission permission) const
{
    // An unknown permission gives index -1, for which QList::value() returns a null pointer
    // instead of reading out of range.
    return _boxes.value(allModulePermissions().indexOf(permission));
}

void RoleSheet::selectAll()
{
    _chosen = allModulePermissions();
    _syncBoxes();
}

void RoleSheet::clearAll()
{
    _chosen.clear();
    _syncBoxes();
}

// Keeps _chosen free of duplicates: switching on a permission already in it changes nothing. New
// ones go to the end, so the list follows the order of ticking; from an empty list, ticking the
// third and then the first gives third, first.
void RoleSheet::setChosen(ModulePermission permission, bool on)
{
    if (on && !_chosen.contains(permission))
        _chosen << permission;
    else if (!on)
        _chosen.removeAll(permission);
    _syncBoxes();
}

void RoleSheet::_syncBoxes()
{
    // While this is set, the toggled signals raised below are ignored. After clearAll() with three
    // boxes ticked, three signals arrive and none of them reaches setChosen().
    _syncing = true;
    const auto &all = allModulePermissions();
    for (int i = 0; i < _boxes.size(); ++i)
        _boxes.at(i)->setChecked(_chosen.contains(all.at(i)));
    _syncing = false;
}

void RoleSheet::save()
{
    // save() is public and can be called without the button, so the read-only case is refused here
    // too. The name is checked before the permissions, so the toast about an empty choice appears
    // only once the name passes.
    if (isReadOnly() || !_repository || !_name->validate())
        return;
    if (_chosen.isEmpty()) {
        VToast::show(window(), _form.arabic() ? QStringLiteral("اختر صلاحية واحدة على الأقل")
                                       : QStringLiteral("Select at least one permission"),
                     {.kind = VToastKind::warn});
        return;
    }
    // Not waited for: the lists change when the repository has reloaded its roles.
    const QString name = _name->text().trimmed();
    // The returned task is dropped, but a QCoro coroutine runs on without it. A failed write
    // therefore reaches only the debug log, with the sheet already closed.
    if (_record)
        runRoleWrite(_repository->updateRole(_record->id, name, _chosen), QStringLiteral("updateRole"));
    else
        runRoleCreate(_repository->addRole(name, _chosen));
    finishSheet(this);
}

} // namespace velmora
