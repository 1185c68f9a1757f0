/*
 * Draws the phone frame: the pages on top, a bar of tabs under them and, where the profile allows
 * it, a round button floating over the bar's notch. The shell reads the profile and the current
 * path, then builds the bar and the button anew on a change it listens for rather than updating
 * them. A tap travels from tab to bar, leaves it as a route index and reaches the shell, which
 * navigates. The button lies outside the layout, so the shell places it by hand.
 */
#include "shared/layouts/phone_shell.h"
#include "core/theme/app_metrics.h"

#include "core/auth/current_user_profile.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/theme/app_fonts.h"
#include "core/utils/while_alive.h"
#include "features/orders/providers/order_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/shell_support.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

using shell::currentPathOf;
using shell::goTo;
using shell::isEnglish;
using shell::rebuildOnChanges;

BottomNavItem::BottomNavItem(MaterialIcon icon, QString label, bool selected, bool badge, QWidget *parent)
    : VTapArea([this] { Q_EMIT tapped(); }, parent), _icon(icon), _label(std::move(label)), _selected(selected), _badge(badge)
{
    // The width may shrink, eliding the label, but not grow past sizeHint(), so spare room goes to
    // the bar's stretches.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (_badge) {
        if (auto *scope = ProviderScope::of(parent)) {
            scope->watch(this, pendingOrdersCountProvider, whileAlive(this, [this](const std::optional<int> &count) { setBadgeCount(count); }));
        }
    }
}

void BottomNavItem::setBadgeCount(std::optional<int> count)
{
    // No count yet reads as none.
    const QString text = ShellNavigation::badgeText(count.value_or(0));
    // The text is compared, not the count, so counts that read the same cause no repaint.
    if (text == _badgeText)
        return;
    _badgeText = text;
    update();
}

QSize BottomNavItem::sizeHint() const
{
    // Measured in the bold weight of the selected state, so selecting a tab does not change its
    // width. A label 30.4 wide gives 54.4 with 12 of padding on both sides, rounded up to 55.
    const QFontMetricsF fm(AppFonts::font(AppFonts::family, 10, 700));
    const qreal content = std::max<qreal>({24, 22, fm.horizontalAdvance(_label)});
    return QSize(int(std::ceil(content + 24)), 4 + 3 + 4 + 22 + 3 + 12 + 4);
}

void BottomNavItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    const qreal cx = width() / 2.0;
    // The content is 44 high, so in the hinted height of 52 it starts at 4, the icon at 11 and the
    // label at 36. The selection bar's room is kept on unselected tabs too, so the icons stay
    // level.
    const qreal top = (height() - (3 + 4 + 22 + 3 + 12)) / 2.0;
    if (_selected) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(cx - 12, top, 24, 3), AppCorner::grip, AppCorner::grip);
        p.fillPath(bar, k.selection);
    }
    const QColor color = _selected ? k.text : k.muted;
    const QRectF iconBox(cx - 11, top + 7, 22, 22);
    MaterialIcon::paint(p, iconBox, _icon, color);
    p.setPen(color);
    p.setFont(AppFonts::font(AppFonts::family, 10, _selected ? 700 : 500));
    const QRectF labelBox(12, top + 7 + 22 + 3, width() - 24, 12);
    p.drawText(labelBox, Qt::AlignCenter, p.fontMetrics().elidedText(_label, Qt::ElideRight, int(labelBox.width())));
    if (!_badgeText.isEmpty()) {
        const QFont f = AppFonts::mono(9, 700);
        const QFontMetricsF fm(f);
        // At least 16 wide, growing with the text: one 11 wide makes a pill of 24.
        const qreal w = std::max<qreal>(16, fm.horizontalAdvance(_badgeText) + 10 + 3);
        const qreal h = std::max<qreal>(16, 9 + 2 + 3);
        // The pill's top right corner sits 4 beyond the icon's.
        const QRectF pill(iconBox.right() + 4 - w, iconBox.top() - 4, w, h);
        QPainterPath path;
        // Inset by half the 1.5 pen, so the outline stays inside the pill.
        path.addRoundedRect(pill.adjusted(0.75, 0.75, -0.75, -0.75), h / 2, h / 2);
        p.fillPath(path, k.danger);
        p.setPen(QPen(k.onAccent, 1.5));
        p.drawPath(path);
        p.setFont(f);
        p.setPen(k.onAccent);
        p.setLayoutDirection(Qt::LeftToRight);
        p.drawText(pill, Qt::AlignCenter, _badgeText);
    }
}

PhoneBottomBar::PhoneBottomBar(int currentIndex, ShellNavigation::PhoneBar bar, bool english, QWidget *parent)
    : QWidget(parent), _bar(bar)
{
    setObjectName(QStringLiteral("bottomBar"));
    setFixedHeight(64);
    auto *row = rowIn(this);
    struct Tab {
        int index;
        MaterialIcon icon;
        QString en, ar;
        bool badge;
    };
    QList<Tab> tabs{{0, MaterialIcon::dashboard, QStringLiteral("Home"), QStringLiteral("الرئيسية"), false}};
    if (bar.showOrders)
        tabs.append({1, MaterialIcon::receipt, QStringLiteral("Orders"), QStringLiteral("الطلبات"), true});
    // The button's gap comes before the tab at this position: after Home, or after Orders when
    // shown. The last tab is always added later, so the loop reaches it.
    const int gapAfter = tabs.size();
    if (bar.showAccounts)
        tabs.append({2, MaterialIcon::accountBalance, QStringLiteral("Accounts"), QStringLiteral("الحسابات"), false});
    tabs.append({3, MaterialIcon::gridView, QStringLiteral("more"), QStringLiteral("المزيد"), false});

    // Equal space around every entry: half a share at both ends.
    row->addStretch(1);
    for (int i = 0; i < tabs.size(); ++i) {
        if (i == gapAfter && bar.showPos) {
            row->addSpacing(48);
            row->addStretch(2);
        }
        const Tab &t = tabs.at(i);
        auto *item = new BottomNavItem(t.icon, english ? t.en : t.ar, t.index == currentIndex, t.badge, this);
        item->setObjectName(QStringLiteral("tab%1").arg(t.index));
        const int index = t.index;
        connect(item, &BottomNavItem::tapped, this, [this, index] { Q_EMIT tabTapped(index); });
        row->addWidget(item);
        row->addStretch(i + 1 < tabs.size() ? 2 : 1);
        _tabs.append(item);
        // Kept in step with _tabs. Hidden tabs leave holes: without Orders, Accounts is second in
        // the row but keeps index 2.
        _indexes.append(t.index);
    }
}

int PhoneBottomBar::tabIndexOf(const BottomNavItem *item) const
{
    const qsizetype i = _tabs.indexOf(const_cast<BottomNavItem *>(item));
    return i < 0 ? -1 : _indexes.at(i);
}

void PhoneBottomBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal cx = r.width() / 2.0;
    // The button's radius of 31 and a gap of 7 around it.
    const qreal notch = 31 + 7;
    QPainterPath shape;
    shape.addRect(r);
    QPainterPath edge;
    edge.moveTo(0, 0.5);
    if (_bar.showPos) {
        QPainterPath circle;
        circle.addEllipse(QPointF(cx, 0), notch, notch);
        shape = shape.subtracted(circle);
        edge.lineTo(cx - notch, 0.5);
        // Starts at the circle's left point and sweeps counterclockwise through its lowest point
        // to the right, so the border follows the notch. The half pixel keeps the 1-wide line on
        // one pixel row.
        edge.arcTo(QRectF(cx - notch, -notch + 0.5, 2 * notch, 2 * notch), 180, 180);
    }
    edge.lineTo(r.width(), 0.5);
    const KitColors k = kit::colors(this);
    p.fillPath(shape, k.surface);
    p.setPen(QPen(k.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

PosFab::PosFab(QWidget *parent) : VTapArea([this] { Q_EMIT tapped(); }, parent)
{
    setObjectName(QStringLiteral("posButton"));
    setFixedSize(62, 62);
}

void PosFab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Elevation 3: a soft shadow under the circle.
    p.setPen(Qt::NoPen);
    const KitColors k = kit::colors(this);
    p.setBrush(k.fabShadow);
    // The shadow ends at 61.5, half a unit below the circle drawn over it.
    p.drawEllipse(QRectF(1, 2.5, 60, 59));
    p.setBrush(k.primary);
    p.drawEllipse(QRectF(1, 1, 60, 60));
    VIconPainter::paint(p, QRectF(31 - 13, 31 - 13, 26, 26), VIconData::cash, k.onAccent);
}

PhoneShell::PhoneShell(QWidget *pages, QWidget *parent) : QWidget(parent), _pages(pages)
{
    setObjectName(QStringLiteral("phoneShell"));
    _layout = columnIn(this);
    _layout->addWidget(_pages, 1);
    rebuildOnChanges(this, [this] { _rebuild(); });
    _rebuild();
}

void PhoneShell::_rebuild()
{
    auto *scope = ProviderScope::of(this);
    const CurrentUserProfile profile = scope ? scope->read(currentUserProfileProvider) : CurrentUserProfile{};
    const auto bar = ShellNavigation::phoneBarFor(profile);
    // The old bar and button are hidden now but deleted later, as a tap on one of them may still
    // be under way.
    if (_bar) {
        _layout->removeWidget(_bar);
        _bar->hide();
        _bar->deleteLater();
    }
    if (_fab) {
        _fab->hide();
        _fab->deleteLater();
    }
    _bar = new PhoneBottomBar(ShellNavigation::currentNavIndex(currentPathOf(this)), bar, isEnglish(this), this);
    connect(_bar, &PhoneBottomBar::tabTapped, this, [this](int index) {
        if (const auto route = ShellNavigation::tabRoute(index))
            goTo(this, *route);
    });
    _layout->addWidget(_bar);
    VToast::keepClearOf(_bar);
    if (bar.showPos) {
        _fab = new PosFab(this);
        VToast::keepClearOf(_fab);
        connect(_fab, &PosFab::tapped, this, [this] { goTo(this, QStringLiteral("/pos")); });
        // A child added to a parent already on screen stays hidden until shown, and no layout does
        // it for this one.
        _fab->show();
        _placeFab();
    }
}

void PhoneShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeFab();
}

void PhoneShell::_placeFab()
{
    if (!_fab || !_bar)
        return;
    // Centre-docked: the circle's middle on the bar's top edge.
    const int barTop = height() - _bar->height();
    // In a shell 360 by 800 the bar's top is at 736 and the button goes to (149, 705). The bar's
    // fixed height is used rather than its position, which the layout may not have set yet.
    _fab->move((width() - _fab->width()) / 2, barTop - _fab->height() / 2);
    _fab->raise();
}

void PhoneShell::handleBackRequest()
{
    auto router = AppRouter::of(this);
    if (!router)
        return;
    if (router->currentPath() != QLatin1String("/dashboard")) {
        router->go(QStringLiteral("/dashboard"));
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A second request 1500 ms after the hint closes the window; at 2500 ms it shows the hint
    // again and restarts the time. Exactly 2000 still closes.
    if (!_lastHint || _lastHint->msecsTo(now) > 2000) {
        _lastHint = now;
        VToast::show(this, ResponsiveContext(this).text(QStringLiteral("Press again to exit"),
                                                       QStringLiteral("اضغط مرة أخرى للخروج")));
        return;
    }
    window()->close();
}

} // namespace velmora
