/*
 * Lays out one role as a tappable card, built entirely in the constructor from the role, its user
 * count and the language. There are no setters, so changed data means a new card. A head row holds
 * the tile, the texts and perhaps a delete button, with the permission labels below. Parts that do
 * not apply are not created, and their null pointers are what hasDeleteButton() and
 * showsSystemBadge() report.
 */
#include "features/users/ui/widgets/role_card.h"

#include "core/theme/app_colors.h"
#include "features/users/ui/widgets/permission_labels.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

QString RoleCard::countLine(int users, int permissions, bool arabic)
{
    if (arabic)
        return QString::number(users) + QStringLiteral(" مستخدمون - ") + QString::number(permissions)
               + QStringLiteral(" صلاحيات");
    return QString::number(users) + QStringLiteral(" users - ") + QString::number(permissions)
           + QStringLiteral(" permissions");
}

RoleCard::RoleCard(UserRole role, int userCount, bool arabic, std::function<void(const UserRole &)> onTap,
                   std::function<void(const UserRole &)> onDelete, QWidget *parent)
    : QWidget(parent), _role(std::move(role))
{
    setObjectName(QStringLiteral("roleCard"));
    const auto theme = ResponsiveContext(this).theme();

    auto *body = new QWidget;
    auto *column = columnIn(body, {}, 10);
    // The layouts made with nullptr get their owner when addLayout() nests them; the widgets are
    // given body as parent from the start.
    auto *head = rowIn(nullptr, {}, 12);
    _tile = new VIconTile(_role.isSystem ? MaterialIcon::adminPanelSettings : MaterialIcon::shield,
                          {.size = 40, .tone = _role.isSystem ? VIconTileTone::warnSoft : VIconTileTone::accentSoft}, body);
    head->addWidget(_tile, 0, Qt::AlignTop);

    auto *texts = columnIn(nullptr, {}, 2);
    auto *nameLine = rowIn(nullptr, {}, 6);
    auto *name = elidedLine(new VText(_role.name, theme->textTheme.titleSmall.withWeight(700), body));
    name->setObjectName(QStringLiteral("roleName"));
    nameLine->addWidget(name, 0);
    if (_role.isSystem) {
        _systemBadge = new VStatusBadge(arabic ? QStringLiteral("نظام") : QStringLiteral("System"),
                                        {.variant = VBadgeVariant::warn}, body);
        _systemBadge->setObjectName(QStringLiteral("roleSystemBadge"));
        nameLine->addWidget(_systemBadge);
    }
    // Takes the leftover width, so the badge stays beside the name instead of moving to the far
    // edge.
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    _counts = new VText(countLine(userCount, int(_role.permissions.size()), arabic),
                        theme->textTheme.bodySmall.withColor(AppColors::muted), body);
    _counts->setObjectName(QStringLiteral("roleCounts"));
    texts->addWidget(_counts);
    head->addLayout(texts, 1);

    // Only a role nobody holds can go; the system role never.
    if (!_role.isSystem && userCount == 0) {
        // The handler captures a copy of the role instead of this, so it does not touch the card's
        // members. The test inside matters because calling an empty std::function throws.
        const UserRole copy = _role;
        _delete = new VIconButton(
            VIconData::trash, [onDelete, copy] { if (onDelete) onDelete(copy); },
            {.tooltip = arabic ? QStringLiteral("حذف") : QStringLiteral("Delete"), .color = theme->palette.error}, body);
        _delete->setObjectName(QStringLiteral("roleDelete"));
        head->addWidget(_delete, 0, Qt::AlignTop);
    }
    column->addLayout(head);

    // A role without permissions gets no label area at all, and permissionLabels() then returns an
    // empty list.
    if (!_role.permissions.isEmpty()) {
        auto *labels = new QWidget(body);
        auto *wrap = new FlowLayout(labels, 6);
        for (const ModulePermission p : _role.permissions) {
            auto *badge = new VStatusBadge(permissionLabel(p, arabic), {.variant = VBadgeVariant::def}, labels);
            wrap->addWidget(badge);
            _labels << badge;
        }
        column->addWidget(labels);
    }

    const UserRole copy = _role;
    // Comes last, when body is complete. Tapping the card passes on its own copy of the role, as
    // the delete button does.
    _card = fillWithCard(this, body,
                         {.padding = QMargins(14, 14, 14, 14), .onTap = [onTap, copy] { if (onTap) onTap(copy); }});
}

QString RoleCard::countText() const
{
    return _counts->text();
}

QStringList RoleCard::permissionLabels() const
{
    QStringList out;
    // The cast holds because the constructor puts nothing but VStatusBadge objects into _labels.
    // Another widget type added there would break it without a compile error.
    for (QWidget *w : _labels)
        out << static_cast<VStatusBadge *>(w)->label();
    return out;
}

} // namespace velmora
