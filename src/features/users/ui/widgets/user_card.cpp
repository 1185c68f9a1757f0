/*
 * Shows one user as a card with an avatar, name, e-mail, role badge and menu. The constructor
 * builds the whole content from its own copy of the user, and some parts, such as the "Disabled"
 * badge, exist only for an inactive one. A tap on the card and the menu entries all end in
 * trigger(), which passes the user to the matching callback. The card does not alter the user or
 * redraw itself for new data, so a changed user needs a new card.
 */
#include "features/users/ui/widgets/user_card.h"
#include "core/theme/app_metrics.h"

#include "core/theme/app_colors.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {


// The round avatar with the name's first letter.
class Avatar : public QWidget {
public:
    Avatar(QString letter, bool dimmed, QWidget *parent) : QWidget(parent), _letter(std::move(letter)), _dimmed(dimmed)
    {
        setFixedSize(44, 44);
        setObjectName(QStringLiteral("userAvatar"));
    }
    QString letter() const { return _letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so it fades both the circle and the letter.
        if (_dimmed)
            p.setOpacity(0.45);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primaryTint);
        // The half-pixel inset turns the 44 pixel square into a 43 pixel circle from 0.5 to 43.5,
        // which leaves the smoothed edge room inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        QFont f = font();
        // The size is in pixels, not points, so the letter keeps its proportion to the fixed 44
        // pixel circle.
        f.setPixelSize(AppTypeSize::heading);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(AppColors::primaryDeep);
        p.drawText(rect(), Qt::AlignCenter, _letter);
    }

private:
    QString _letter;
    bool _dimmed;
};

// A small pill with a shield and the role's name.
QWidget *roleBadge(const QString &name, VText **label, QWidget *parent)
{
    // The label goes back to the caller through the pointer, which is how UserCard gets the _role
    // that roleText() reads.
    auto *pill = new QWidget(parent);
    pill->setObjectName(QStringLiteral("userRoleBadge"));
    pill->setAttribute(Qt::WA_StyledBackground);
    // The selector names the pill itself, so the icon and the label inside do not pick up the
    // background.
    pill->setStyleSheet(QString(QStringLiteral("#userRoleBadge { background: %1; ") + cssRadius(AppCorner::pill) + QStringLiteral(" }")).arg(AppColors::primaryTint.name()));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 2, 10, 2);
    row->setSpacing(4);
    row->addWidget(new MaterialIconView(MaterialIcon::shield, 13, AppColors::primaryDeep, pill));
    const TextStyle style = ResponsiveContext(parent).textTheme().labelSmall.withColor(AppColors::primaryDeep);
    *label = elidedLine(new VText(name, style, pill));
    row->addWidget(*label);
    return pill;
}

} // namespace

QString UserCard::avatarLetter(const QString &name)
{
    // The question mark keeps the circle from being blank. "omar" gives "O", while an Arabic
    // letter has no case and stays as it is.
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

UserCard::UserCard(AppUser user, QString roleName, bool arabic, UserCardActions actions, QWidget *parent)
    : QWidget(parent), _user(std::move(user)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("userCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto tr = [arabic](const char *en, const char *ar) { return QString::fromUtf8(arabic ? ar : en); };

    // Reads _user from here on, not the parameter, which has already been moved from. The body has
    // no parent until it is handed to fillWithCard at the end.
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Aligned to the top, as the menu button is, because the column of texts between them is
    // taller.
    row->addWidget(new Avatar(avatarLetter(_user.name), !_user.isActive, body), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    TextStyle nameStyle = theme->textTheme.titleSmall.withWeight(700);
    if (!_user.isActive)
        nameStyle = nameStyle.withColor(AppColors::muted);
    auto *name = elidedLine(new VText(_user.name, nameStyle, body));
    name->setObjectName(QStringLiteral("userName"));
    // The stretch gives the name the free width and pushes a following badge to the end of the
    // line.
    nameLine->addWidget(name, 1);
    if (!_user.isActive) {
        _disabled = new VStatusBadge(tr("Disabled", "معطل"), {.variant = VBadgeVariant::danger}, body);
        _disabled->setObjectName(QStringLiteral("userDisabledBadge"));
        nameLine->addWidget(_disabled);
    }
    texts->addLayout(nameLine);
    auto *email = elidedLine(new VText(_user.email, theme->textTheme.bodySmall.withColor(AppColors::muted), body));
    email->setObjectName(QStringLiteral("userEmail"));
    // Addresses read left to right in both languages.
    email->setLayoutDirection(Qt::LeftToRight);
    // With the direction fixed to left to right the alignment is no longer mirrored, so Arabic has
    // to ask for the right edge itself.
    email->setAlignment(arabic ? Qt::AlignRight : Qt::AlignLeft);
    texts->addWidget(email);
    auto *badgeLine = new QHBoxLayout;
    badgeLine->addWidget(roleBadge(roleName, &_role, body));
    badgeLine->addStretch(1);
    texts->addLayout(badgeLine);
    row->addLayout(texts, 1);

    const MoreMenuButton more = moreMenuButton(QStringLiteral("userMenu"), body, 20, theme->palette.text);
    _more = more.button;
    _menu = more.menu;
    const QColor error = theme->palette.error;
    // The numbers given to trigger() here and below have to match its switch. The card is the
    // context object of the connections, so they end with it.
    _menu->addAction(MaterialIcon::edit.toIcon(theme->palette.text, 18), tr("Edit", "تعديل"), this,
                     [this] { trigger(0); });
    // Icon and text name what the entry will do, not the present state: an active user is offered
    // "Disable".
    _menu->addAction((_user.isActive ? MaterialIcon::block : MaterialIcon::checkCircle).toIcon(theme->palette.text, 18),
                     _user.isActive ? tr("Disable", "تعطيل") : tr("Enable", "تفعيل"), this, [this] { trigger(1); });
    _menu->addSeparator();
    _menu->addAction(MaterialIcon::delete_.toIcon(error, 18), tr("Delete", "حذف"), this,
                     [this] { trigger(2); });
    row->addWidget(_more, 0, Qt::AlignTop);

    // A tap anywhere that reaches the card does the same as the "Edit" entry.
    _card = fillWithCard(this, body, {.padding = QMargins(14, 14, 8, 14), .onTap = [this] { trigger(0); }});
}

QString UserCard::roleText() const
{
    return _role ? _role->text() : QString();
}

QStringList UserCard::menuEntries() const
{
    // Leaving out the separator makes the positions agree with trigger(). "Delete" is the fourth
    // action of the menu but has index 2 here.
    QStringList out;
    for (QAction *a : _menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

bool UserCard::showsDisabledBadge() const
{
    // The badge is created only for an inactive user, so the pointer itself is the answer.
    return _disabled != nullptr;
}

void UserCard::trigger(int entry)
{
    // The handler may rebuild the list and take this card with it: copy what it needs first.
    const AppUser user = _user;
    // The callback runs from this copy. If it deleted the card while running from the member, the
    // std::function would be destroyed during its own call. For the same reason no member is used
    // after the switch.
    const UserCardActions actions = _actions;
    switch (entry) {
    case 0:
        if (actions.onEdit)
            actions.onEdit(user);
        break;
    case 1:
        if (actions.onToggleActive)
            actions.onToggleActive(user);
        break;
    case 2:
        if (actions.onDelete)
            actions.onDelete(user);
        break;
    // Other numbers do nothing, just as an entry whose callback was not set does nothing.
    default:
        break;
    }
}

} // namespace velmora
