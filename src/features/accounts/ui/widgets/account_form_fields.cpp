/*
 * Keeps a dropdown in step with a live list of accounts of one type, and builds the switch rows
 * and headings that sit around it. Setting a type subscribes to that type's list; the
 * subscription's callback and the other setters all end in _refresh(), which rebuilds the items
 * from the provider's current snapshot and the stored selection, edited id and excluded ids. The
 * user's picks travel the other way, from the field's onChanged to the callback given at
 * construction.
 */
#include "features/accounts/ui/widgets/account_form_fields.h"

#include "core/utils/while_alive.h"
#include "features/accounts/providers/account_form.h"
#include "features/accounts/providers/account_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/watched_choice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

std::optional<QString> accountFormChoice(const QVariant &value)
{
    // Only an invalid QVariant means no id; a valid but empty string comes back as an empty id,
    // not as none.
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QWidget *accountSwitchRow(QCheckBox *box, const QString &help, MaterialIconView *icon, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    auto *row = new QWidget(parent);
    auto *line = rowIn(row, {}, 10);
    if (icon) {
        icon->setParent(row);
        line->addWidget(icon, 0, Qt::AlignTop);
    }
    // The column has no widget of its own yet, so the box is parented to the row by hand and the
    // help text is created in it.
    auto *texts = columnIn(nullptr, {}, 2);
    box->setParent(row);
    texts->addWidget(box);
    texts->addWidget(new VText(help, ctx.theme()->textTheme.bodySmall.withColor(ctx.theme()->kit.muted), row));
    line->addLayout(texts, 1);
    return row;
}

VText *accountFormHeading(const QString &text, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    return new VText(text, ctx.theme()->textTheme.titleSmall.withColor(ctx.theme()->kit.text), parent);
}

ParentAccountDropdown::ParentAccountDropdown(OnChosen onChosen, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(parent ? static_cast<QObject *>(parent) : this)), _onChosen(std::move(onChosen))
{
    setObjectName(QStringLiteral("accountParent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _field = new VDropdownField({.onChanged = whileAlive(this, [this](const QVariant &value) {
                                    // Changes that arrive while the picker is not choosable are
                                    // dropped here, whatever state the field itself is in.
                                    if (_choosable && _onChosen)
                                        _onChosen(accountFormChoice(value));
                                })},
                                this);
    column->addWidget(_field);
}

void ParentAccountDropdown::setType(const QString &type)
{
    // The active() test lets the first call through even when the type equals the empty initial
    // _type; without it no list would be followed.
    if (type == _type && _rows.active())
        return;
    _type = type;
    _follow();
}

void ParentAccountDropdown::setSelected(std::optional<QString> parentId)
{
    _selected = std::move(parentId);
    _refresh();
}

void ParentAccountDropdown::setEditing(std::optional<QString> accountId, QSet<QString> below)
{
    _editingId = std::move(accountId);
    _below = std::move(below);
    _refresh();
}

void ParentAccountDropdown::setChoosable(bool choosable)
{
    _choosable = choosable;
    _refresh();
}

QStringList ParentAccountDropdown::candidateIds() const
{
    QStringList ids;
    for (const VDropdownItem &item : _field->items()) {
        if (item.value.isValid())
            ids << item.value.toString();
    }
    return ids;
}

void ParentAccountDropdown::_follow()
{
    if (!_scope)
        return;
    _rows = _scope->listen(
        parentAccountsByTypeProvider(_type),
        whileAlive(this, [this](const std::optional<StreamSnapshot<std::vector<Account>>> &, const StreamSnapshot<std::vector<Account>> &) {
            _refresh();
        }),
        true);
}

void ParentAccountDropdown::_refresh()
{
    const ResponsiveContext ctx(this);
    // Read afresh instead of taken from the listener, because the setters land here too and have
    // no snapshot to pass.
    const auto snapshot = _scope ? _scope->read(parentAccountsByTypeProvider(_type)) : StreamSnapshot<std::vector<Account>>{};
    _loading = snapshot.isLoading();
    const QString root = ctx.text(QStringLiteral("None (Root Account)"), QStringLiteral("بدون (حساب جذري)"));
    if (_loading) {
        _field->setItems({{ctx.text(QStringLiteral("Loading..."), QStringLiteral("جاري التحميل...")), QVariant()}});
        _field->setEnabled(false);
        return;
    }
    _field->setEnabled(_choosable);
    // With an error or no data only the root item is left, and index -1 keeps it from showing as
    // picked. _selected is kept, so the next good snapshot can mark it again.
    if (snapshot.error || !snapshot.data) {
        _field->setItems({{root, QVariant()}});
        _field->comboBox()->setCurrentIndex(-1);
        return;
    }
    offerChoices(_field, root, AccountForm::parentChoices(*snapshot.data, _editingId, _below),
                 [&ctx](const Account &a) { return AccountForm::parentEntryLabel(a, ctx.isRtl()); }, _selected);
}

} // namespace velmora
