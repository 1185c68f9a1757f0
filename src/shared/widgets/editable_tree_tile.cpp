/*
 * Builds the two ends of a tree row and routes presses on its buttons to the callbacks given at
 * construction. A subclass calls addArrow and addEditDelete while laying out its row; these fill
 * the pointers that showArrow and retitleEditDelete later use without a check, so both must have
 * run first.
 */
#include "shared/widgets/editable_tree_tile.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icon_button.h"

#include <QHBoxLayout>

namespace velmora {

EditDeleteButtons editDeleteButtons(const QWidget *context, std::function<void()> onEdit, std::function<void()> onDelete,
                                    QWidget *parent)
{
    const ResponsiveContext ctx(context);
    auto *edit = new VIconButton(VIconData::edit, std::move(onEdit),
                                 {.tooltip = ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل"))}, parent);
    auto *remove = new VIconButton(VIconData::trash, std::move(onDelete),
                                   {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                    .color = ctx.theme()->palette.error},
                                   parent);
    return {edit, remove};
}

EditableTreeTile::EditableTreeTile(Description description, int depth, std::function<void()> onEdit,
                                   std::function<void()> onDelete, QWidget *parent)
    : TreeTileFrame(description, depth, parent)
    , _scope(ProviderScope::of(parent ? static_cast<QObject *>(parent) : this))
    , _onEdit(std::move(onEdit))
    , _onDelete(std::move(onDelete))
{
}

bool EditableTreeTile::showsArrow() const
{
    // isHidden looks only at the arrow's own flag, so the answer holds even while the tile or its
    // window is not on screen yet.
    return _arrow && !_arrow->isHidden();
}

QWidget *EditableTreeTile::addArrow(QHBoxLayout *line, QWidget *row, const QColor &color)
{
    // The layout holds this box and not the arrow itself, so hiding the arrow does not give up its
    // width.
    auto *box = new QWidget(row);
    box->setFixedWidth(kArrowWidth);
    auto *boxLine = new QHBoxLayout(box);
    boxLine->setContentsMargins(0, 0, 0, 0);
    _arrow = new MaterialIconView(MaterialIcon::chevronRight, 20, color, box);
    boxLine->addWidget(_arrow, 0, Qt::AlignCenter);
    line->addWidget(box);
    return box;
}

void EditableTreeTile::showArrow(bool shown)
{
    _arrow->setVisible(shown);
    // The icon is picked again on each call, so call this after the tile opens, closes or changes
    // direction.
    _arrow->setIcon(isExpanded() ? MaterialIcon::expandMore
                    : ResponsiveContext(this).isRtl() ? Glyphs::chevronLeft
                                                      : MaterialIcon::chevronRight);
}

void EditableTreeTile::addEditDelete(QHBoxLayout *line, QWidget *row, const QString &editName, const QString &deleteName)
{
    // The buttons run lambdas that look up the callbacks at press time, so a row given an empty
    // callback still shows its button, which then does nothing.
    const EditDeleteButtons buttons = editDeleteButtons(
        this, whileAlive(this, [this] { runEdit(); }),
        whileAlive(this, [this] {
            if (_onDelete)
                _onDelete();
        }),
        row);
    _edit = buttons.edit;
    _edit->setObjectName(editName);
    line->addWidget(_edit);
    _delete = buttons.remove;
    _delete->setObjectName(deleteName);
    line->addWidget(_delete);
}

void EditableTreeTile::retitleEditDelete()
{
    // Only the tips are replaced; the buttons, their object names and their callbacks stay as they
    // were.
    const ResponsiveContext ctx(this);
    _edit->setTooltip(ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل")));
    _delete->setTooltip(ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")));
}

void EditableTreeTile::runEdit() const
{
    if (_onEdit)
        _onEdit();
}

} // namespace velmora
