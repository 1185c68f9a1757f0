/*
 * Places a sidebar 260 wide beside the pages and paints its tiles. All sidebar content comes from
 * _rebuild(), called by the constructor and again on the changes rebuildOnChanges() reports. Its
 * first run creates the frame and the header, which later runs keep; the body below is emptied and
 * filled anew from the user's rights, the language and the path. A tile just emits tapped(), which
 * the shell turns into a goTo(). The selection is not set on tap: it follows from the path at the
 * next rebuild.
 */
#include "shared/layouts/tablet_shell.h"
#include "core/theme/app_metrics.h"

#include "core/auth/current_user_profile.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_fonts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/layouts/main_shell.h"
#include "shared/layouts/shell_navigation.h"
#include "shared/layouts/shell_support.h"
#include "shared/layouts/sync_status_row.h"
#include "shared/widgets/border_line.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_logo_dot.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

using shell::currentPathOf;
using shell::goTo;
using shell::isEnglish;
using shell::rebuildOnChanges;

SidebarTile::SidebarTile(VIconData icon, QString label, bool selected, bool danger, QWidget *parent)
    : VTapArea([this] { Q_EMIT tapped(); }, parent), _icon(icon), _label(std::move(label)), _selected(selected), _danger(danger)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // Starts at its target, so a tile made by a rebuild appears in its final colour at once. The
    // fade of 200 ms belongs to hover changes.
    _surface = _targetSurface();
    _animation.setDuration(200);
    // The animation writes _surface and paintEvent() just reads it, so a frame is one assignment
    // and a repaint.
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _surface = v.value<QColor>();
        update();
    });
}

QColor SidebarTile::_targetSurface() const
{
    const KitColors k = kit::colors(this);
    // Selection outranks hover, so the current entry does not change under the pointer. A danger
    // tile skips the selection colour but still answers to hover.
    if (_selected && !_danger)
        return k.selection;
    if (_hovered)
        return k.hover;
    return Qt::transparent;
}

QSize SidebarTile::sizeHint() const
{
    // Adds up to 36: the icon of 18, 8 above and below it, and 1 at top and bottom that
    // paintEvent() leaves bare, which parts neighbouring tiles. The width is a mere hint, as the
    // size policy expands.
    return QSize(200, 1 + 8 + 18 + 8 + 1);
}

void SidebarTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 1, 0, -1);
    QPainterPath surface;
    surface.addRoundedRect(box, AppCorner::sidebar, AppCorner::sidebar);
    p.fillPath(surface, _surface);
    const KitColors k = kit::colors(this);
    QColor fg;
    // Danger comes first here as well, in step with _targetSurface(), so that text and background
    // fit together.
    if (_danger)
        fg = k.danger;
    else if (_selected)
        fg = k.onAccent;
    else
        fg = k.textSoft;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Both directions use the same measures: 10 to the edge, 18 for the icon, 10 to the label, and
    // 10 after it. In a tile 236 wide the label gets 236 - 48 = 188, starting at 38, or at 10 in
    // right-to-left.
    const qreal iconX = rtl ? box.right() - 10 - 18 : box.left() + 10;
    VIconPainter::paint(p, QRectF(iconX, box.center().y() - 9, 18, 18), _icon, fg);
    const QFont f = AppFonts::font(AppFonts::family, 13, _selected && !_danger ? 600 : 500);
    p.setFont(f);
    p.setPen(fg);
    const QRectF labelBox = rtl ? QRectF(box.left() + 10, box.top(), box.width() - 10 - 18 - 10 - 10, box.height())
                                : QRectF(iconX + 18 + 10, box.top(), box.right() - 10 - (iconX + 18 + 10), box.height());
    // AlignLeading is mirrored in right-to-left, so the label stays next to the icon on either
    // side. Eliding measures with the very font set above; another weight would cut at the wrong
    // width.
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeading,
               QFontMetrics(f).elidedText(_label, Qt::ElideRight, int(labelBox.width())));
}

void SidebarTile::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _setHovered(true);
}

void SidebarTile::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _setHovered(false);
}

void SidebarTile::_setHovered(bool hovered)
{
    _hovered = hovered;
    // Starts from the colour the fade has reached, not from its last target, so a pointer that
    // leaves halfway causes no jump.
    kit::animateFromTo(&_animation, _surface, _targetSurface());
}

TabletShell::TabletShell(QWidget *pages, QWidget *parent) : QWidget(parent), _pages(pages)
{
    setObjectName(QStringLiteral("tabletShell"));
    auto *row = rowIn(this);
    row->addWidget(_pages, 1);
    // Registers for later changes. The direct call after it gives the shell its sidebar from the
    // start, even where there is no scope to watch.
    rebuildOnChanges(this, [this] { _rebuild(); });
    _rebuild();
}

namespace {

class SidebarFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const KitColors k = kit::colors(this);
        p.fillRect(rect(), k.surface);
        const QColor border = k.border;
        // Lines on both edges, because the side that faces the pages depends on the layout
        // direction.
        p.fillRect(QRect(0, 0, 1, height()), border);
        p.fillRect(QRect(width() - 1, 0, 1, height()), border);
    }
};

VText *styledLabel(const QString &text, qreal size, int weight, qreal letterSpacing, qreal height, const QColor &color,
                  QWidget *parent)
{
    TextStyle style;
    style.fontFamily = AppFonts::family;
    style.fontSize = size;
    style.fontWeight = weight;
    style.letterSpacing = letterSpacing;
    style.height = height;
    style.color = color;
    auto *label = new VText(text, style, parent);
    label->setMaxLines(1);
    label->setElide(true);
    return label;
}

} // namespace

void TabletShell::_rebuild()
{
    auto *scope = ProviderScope::of(this);
    const CurrentUserProfile profile = scope ? scope->read(currentUserProfileProvider) : CurrentUserProfile{};
    const bool english = isEnglish(this);
    const QString path = currentPathOf(this);
    // The members set in this block, _body, _pill and _productName, are used by later runs, so the
    // frame must not be replaced without them.
    if (!_sidebar) {
        auto *sidebar = new SidebarFrame(this);
        sidebar->setObjectName(QStringLiteral("sidebar"));
        sidebar->setFixedWidth(260);
        auto *column = columnIn(sidebar);

        // The header stays for the frame's life, so the pill keeps its one queue subscription.
        auto *header = new QWidget(sidebar);
        auto *headerColumn = columnIn(header, QMargins(18, 44, 18, 14));
        auto *brand = rowIn(nullptr, {}, 12);
        brand->addWidget(new VLogoDot(36, VLogoTone::accent, QStringLiteral("ف"), header));
        auto *names = columnIn(nullptr, {}, 2);
        _productName = styledLabel(QStringLiteral("velmora"), 16, 700, 0, 1.1, kit::colors(this).text, header);
        _productName->setObjectName(QStringLiteral("productName"));
        names->addWidget(_productName);
        names->addWidget(styledLabel(QStringLiteral("فيلمورا · POS"), 10.5, 400, 0, 1.2, kit::colors(this).muted, header));
        brand->addLayout(names, 1);
        headerColumn->addLayout(brand);
        headerColumn->addSpacing(14);
        _pill = new SyncStatusRow(header);
        headerColumn->addWidget(_pill, 0, Qt::AlignLeading);
        column->addWidget(header);
        column->addWidget(borderLine(sidebar));
        _body = new QWidget(sidebar);
        // The rebuild below casts this layout back with static_cast, so its type has to stay
        // QVBoxLayout.
        new QVBoxLayout(_body);
        _body->layout()->setContentsMargins(0, 0, 0, 0);
        _body->layout()->setSpacing(0);
        column->addWidget(_body, 1);
        // Index 0 puts the sidebar before the pages that the constructor added. In a right-to-left
        // layout Qt mirrors the row and the sidebar stands on the right.
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, sidebar);
        _sidebar = sidebar;
    }
    // The header outlives a theme change, so the name's colour, fixed when the label was made, is
    // set again on each run.
    TextStyle nameStyle = _productName->textStyle();
    nameStyle.color = kit::colors(this).text;
    _productName->setTextStyle(nameStyle);

    // The rest follows the rights, the language and the current path. The list keeps its place
    // across the rebuild, so a tile chosen far down stays where the user found it.
    const int kept = _groups ? _groups->verticalScrollBar()->value() : 0;
    auto *bodyColumn = static_cast<QVBoxLayout *>(_body->layout());
    // The scroll position is read before this line because the old scroll area goes away with the
    // other items.
    dropLayoutItems(bodyColumn, 0, true);
    if (profile.hasPermission(ModulePermission::pos)) {
        auto *holder = new QWidget(_body);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(14, 14, 14, 8);
        auto *pos = new VButton(ResponsiveContext(this).text(QStringLiteral("Point of Sale"), QStringLiteral("نقطة البيع")),
                                [this] { goTo(this, QStringLiteral("/pos")); },
                                {.variant = VButtonVariant::primary, .size = VButtonSize::md, .expanded = true,
                                 .icon = MaterialIcon::pointOfSale},
                                holder);
        pos->setObjectName(QStringLiteral("sidebarPos"));
        box->addWidget(pos);
        bodyColumn->addWidget(holder);
    }

    auto *scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("sidebarGroups"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A window lower than the groups shows the bar, so the entries below the fold are seen to be
    // there.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the surface that SidebarFrame paints show through the scroll area and its content.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *groups = new QWidget(scroll);
    auto *groupColumn = columnIn(groups, QMargins(12, 4, 12, 4));
    SidebarTile *selected = nullptr;
    for (const NavGroup &group : ShellNavigation::visibleGroups(profile)) {
        auto *titleBox = new QWidget(groups);
        auto *titlePadding = new QVBoxLayout(titleBox);
        titlePadding->setContentsMargins(10, 14, 10, 6);
        auto *title = styledLabel(group.title(english), 10, 700, 1.0, 1.3, kit::colors(this).muted, titleBox);
        title->setObjectName(QStringLiteral("groupTitle"));
        titlePadding->addWidget(title);
        groupColumn->addWidget(titleBox);
        for (const SidebarItem &item : group.items) {
            auto *tile = new SidebarTile(item.icon, english ? item.english : item.arabic,
                                         ShellNavigation::isSelected(path, item.route), false, groups);
            // navigationTiles() recognises entries by this prefix. The logout tile is named
            // differently and so stays out of that list.
            tile->setObjectName(QStringLiteral("sidebarTile:") + item.route);
            // Stays null when the path belongs to no entry the user can see; the list then just
            // returns to its old place.
            if (tile->isSelected())
                selected = tile;
            // Copied for the lambda, since `item` lives in the temporary list from
            // visibleGroups(), which is gone after the loop.
            const QString route = item.route;
            connect(tile, &SidebarTile::tapped, this, [this, route] { goTo(this, route); });
            groupColumn->addWidget(tile);
        }
    }
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    groupColumn->addStretch(1);
    scroll->setWidget(groups);
    bodyColumn->addWidget(scroll, 1);
    _groups = scroll;
    // Once laid out: the old place, then as far as it takes to show the current entry.
    QPointer<SidebarTile> current(selected);
    // Waits for the event loop, because the scroll bar has no proper range until the new groups
    // are laid out and setValue() would clamp `kept`. With `scroll` as the context, the call is
    // dropped if another rebuild has deleted the area by then.
    QTimer::singleShot(0, scroll, [scroll, current, kept] {
        scroll->verticalScrollBar()->setValue(kept);
        // The order matters: restoring first means that an entry already in view causes no further
        // movement. The margin of 24 keeps a strip beyond the tile visible.
        if (current)
            scroll->ensureWidgetVisible(current, 0, 24);
    });
    bodyColumn->addWidget(borderLine(_body));

    // Added to the body and not to the scrolled groups, so logging out stays in reach at the
    // bottom however long the list is.
    auto *logoutHolder = new QWidget(_body);
    auto *logoutBox = new QVBoxLayout(logoutHolder);
    logoutBox->setContentsMargins(12, 8, 12, 14);
    // Not selected and marked as danger, which gives it the danger colour and keeps it clear of
    // the selection.
    auto *logout = new SidebarTile(VIconData::logout,
                                   ResponsiveContext(this).text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                   false, true, logoutHolder);
    logout->setObjectName(QStringLiteral("logoutTile"));
    // Opens a dialog instead of changing the route, so the tap by itself leaves the path and the
    // selection alone.
    connect(logout, &SidebarTile::tapped, this, [this] { MainShell::showLogoutDialog(this); });
    logoutBox->addWidget(logout);
    bodyColumn->addWidget(logoutHolder);
}

QList<SidebarTile *> TabletShell::navigationTiles() const
{
    QList<SidebarTile *> tiles;
    if (!_sidebar)
        return tiles;
    // isVisibleTo() asks whether a tile would show if the sidebar did, so the result does not
    // depend on the shell being on screen yet.
    for (auto *t : _sidebar->findChildren<SidebarTile *>()) {
        // Tiles of an earlier build wait for their deletion hidden.
        if (t->objectName().startsWith(QLatin1String("sidebarTile:")) && t->isVisibleTo(_sidebar))
            tiles.append(t);
    }
    return tiles;
}

QStringList TabletShell::groupTitles() const
{
    QStringList titles;
    if (!_sidebar)
        return titles;
    for (auto *l : _sidebar->findChildren<VText *>(QStringLiteral("groupTitle"))) {
        // Drops titles left over from an earlier build, by the same test as in navigationTiles().
        // The texts are in the language of the last rebuild, English ones in capitals.
        if (l->isVisibleTo(_sidebar))
            titles.append(l->text());
    }
    return titles;
}

} // namespace velmora
