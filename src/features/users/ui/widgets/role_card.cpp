#include "features/users/ui/widgets/role_card.h"

#include "core/theme/app_colors.h"
#include "features/users/ui/widgets/permission_labels.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {


// Lays its items out in rows that wrap at the available width, in the layout direction.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget *parent, int spacing) : QLayout(parent), _gap(spacing) { setContentsMargins(0, 0, 0, 0); }
    ~WrapLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        _place(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem *item : _items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    int _place(const QRect &rect, bool apply) const
    {
        const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        int x = 0;
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : _items) {
            const QSize hint = item->sizeHint();
            if (x > 0 && x + hint.width() > rect.width()) {
                x = 0;
                y += lineHeight + _gap;
                lineHeight = 0;
            }
            if (apply) {
                const int left = rtl ? rect.right() + 1 - x - hint.width() : rect.x() + x;
                item->setGeometry(QRect(QPoint(left, y), hint));
            }
            x += hint.width() + _gap;
            lineHeight = qMax(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem *> _items;
    int _gap;
};

} // namespace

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
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    _tile = new VIconTile(_role.isSystem ? MaterialIcon::adminPanelSettings : MaterialIcon::shield,
                          {.size = 40, .tone = _role.isSystem ? VIconTileTone::warnSoft : VIconTileTone::accentSoft}, body);
    head->addWidget(_tile, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto *name = new VText(_role.name, theme->textTheme.titleSmall.withWeight(700), body);
    name->setObjectName(QStringLiteral("roleName"));
    name->setMaxLines(1);
    name->setElide(true);
    nameLine->addWidget(name, 0);
    if (_role.isSystem) {
        _systemBadge = new VStatusBadge(arabic ? QStringLiteral("نظام") : QStringLiteral("System"),
                                        {.variant = VBadgeVariant::warn}, body);
        _systemBadge->setObjectName(QStringLiteral("roleSystemBadge"));
        nameLine->addWidget(_systemBadge);
    }
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    _counts = new VText(countLine(userCount, int(_role.permissions.size()), arabic),
                        theme->textTheme.bodySmall.withColor(AppColors::muted), body);
    _counts->setObjectName(QStringLiteral("roleCounts"));
    texts->addWidget(_counts);
    head->addLayout(texts, 1);

    // Only a role nobody holds can go; the system role never.
    if (!_role.isSystem && userCount == 0) {
        const UserRole copy = _role;
        _delete = new VIconButton(
            VIconData::trash, [onDelete, copy] { if (onDelete) onDelete(copy); },
            {.tooltip = arabic ? QStringLiteral("حذف") : QStringLiteral("Delete"), .color = theme->palette.error}, body);
        _delete->setObjectName(QStringLiteral("roleDelete"));
        head->addWidget(_delete, 0, Qt::AlignTop);
    }
    column->addLayout(head);

    if (!_role.permissions.isEmpty()) {
        auto *labels = new QWidget(body);
        auto *wrap = new WrapLayout(labels, 6);
        for (const ModulePermission p : _role.permissions) {
            auto *badge = new VStatusBadge(permissionLabel(p, arabic), {.variant = VBadgeVariant::def}, labels);
            wrap->addWidget(badge);
            _labels << badge;
        }
        column->addWidget(labels);
    }

    const UserRole copy = _role;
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
    for (QWidget *w : _labels)
        out << static_cast<VStatusBadge *>(w)->label();
    return out;
}

} // namespace velmora
