#include "shared/layouts/main_shell.h"

#include "core/auth/auth_state.h"
#include "core/auth/session_tasks.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"
#include "core/router/app_router.h"
#include "core/sync/sync_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_provider.h"
#include "features/orders/providers/order_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/main_shell_parts.h"
#include "shared/layouts/shell_icons.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_logo_dot.h"
#include "shared/widgets/v_status_pill.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

const QColor kInk(0x1A, 0x16, 0x13);
const QColor kLightText(0xF3, 0xEF, 0xE9);
const QColor kMuted(0x8A, 0x84, 0x7E);
const QColor kDanger(0xB4, 0x50, 0x3B);
const QColor kDarkSurface(0x1F, 0x1C, 0x19);
const QColor kLightBorder(0xE3, 0xDD, 0xD4);
const QColor kDarkBorder(0x3A, 0x35, 0x2F);
const QColor kLightBackground(0xFB, 0xF9, 0xF6);
const QColor kDarkBackground(0x14, 0x12, 0x10);

bool isDark(const QWidget *w)
{
    return ResponsiveContext(w).theme()->isDark();
}

QColor pick(const QWidget *w, const QColor &light, const QColor &dark)
{
    return isDark(w) ? dark : light;
}

bool isEnglish(const QWidget *w)
{
    auto table = AppLocalizations::of(w);
    return table && table->isEnglish();
}

QString currentPathOf(const QWidget *w)
{
    auto router = AppRouter::of(w);
    return router ? router->currentPath() : QString();
}

void goTo(const QWidget *w, const QString &location)
{
    if (auto router = AppRouter::of(w))
        router->go(location);
}

// Rebuilds `owner` (through `rebuild`) whenever the profile, the language, the theme or the
// current location changes.
void rebuildOnChanges(QWidget *owner, std::function<void()> rebuild)
{
    auto *scope = ProviderScope::of(owner);
    if (!scope)
        return;
    QPointer<QWidget> guard(owner);
    auto later = [guard, rebuild] {
        if (guard)
            rebuild();
    };
    scope->watch(owner, currentUserProfileProvider, [later](const CurrentUserProfile &) { later(); });
    scope->watch(owner, appLocalizationsProvider, [later](const std::shared_ptr<const AppLocalizations> &) { later(); });
    scope->watch(owner, appThemeProvider, [later](const std::shared_ptr<const ThemeData> &) { later(); });
    if (auto router = scope->read(routerProvider))
        QObject::connect(router.get(), &AppRouter::pagesChanged, owner, later);
}

} // namespace

// ---- phone ----

BottomNavItem::BottomNavItem(MaterialIcon icon, QString label, bool selected, bool badge, QWidget *parent)
    : QWidget(parent), _icon(icon), _label(std::move(label)), _selected(selected), _badge(badge)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (_badge) {
        if (auto *scope = ProviderScope::of(parent)) {
            QPointer<BottomNavItem> guard(this);
            scope->watch(this, pendingOrdersCountProvider, [guard](const std::optional<int> &count) {
                if (guard)
                    guard->setBadgeCount(count);
            });
        }
    }
}

void BottomNavItem::setBadgeCount(std::optional<int> count)
{
    // No count yet reads as none.
    const QString text = ShellNavigation::badgeText(count.value_or(0));
    if (text == _badgeText)
        return;
    _badgeText = text;
    update();
}

QSize BottomNavItem::sizeHint() const
{
    const QFontMetricsF fm(AppFonts::font(AppFonts::family, 10, 700));
    const qreal content = std::max<qreal>({24, 22, fm.horizontalAdvance(_label)});
    return QSize(int(std::ceil(content + 24)), 4 + 3 + 4 + 22 + 3 + 12 + 4);
}

void BottomNavItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cx = width() / 2.0;
    const qreal top = (height() - (3 + 4 + 22 + 3 + 12)) / 2.0;
    if (_selected) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(cx - 12, top, 24, 3), 2, 2);
        p.fillPath(bar, pick(this, kInk, AppColors::primary));
    }
    const QColor color = _selected ? pick(this, kInk, kLightText) : kMuted;
    const QRectF iconBox(cx - 11, top + 7, 22, 22);
    MaterialIcon::paint(p, iconBox, _icon, color);
    p.setPen(color);
    p.setFont(AppFonts::font(AppFonts::family, 10, _selected ? 700 : 500));
    const QRectF labelBox(12, top + 7 + 22 + 3, width() - 24, 12);
    p.drawText(labelBox, Qt::AlignCenter, p.fontMetrics().elidedText(_label, Qt::ElideRight, int(labelBox.width())));
    if (!_badgeText.isEmpty()) {
        const QFont f = AppFonts::mono(9, 700);
        const QFontMetricsF fm(f);
        const qreal w = std::max<qreal>(16, fm.horizontalAdvance(_badgeText) + 10 + 3);
        const qreal h = std::max<qreal>(16, 9 + 2 + 3);
        // The pill's top right corner sits 4 beyond the icon's.
        const QRectF pill(iconBox.right() + 4 - w, iconBox.top() - 4, w, h);
        QPainterPath path;
        path.addRoundedRect(pill.adjusted(0.75, 0.75, -0.75, -0.75), h / 2, h / 2);
        p.fillPath(path, kDanger);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawPath(path);
        p.setFont(f);
        p.setPen(Qt::white);
        p.setLayoutDirection(Qt::LeftToRight);
        p.drawText(pill, Qt::AlignCenter, _badgeText);
    }
}

void BottomNavItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

PhoneBottomBar::PhoneBottomBar(int currentIndex, ShellNavigation::PhoneBar bar, bool english, QWidget *parent)
    : QWidget(parent), _bar(bar)
{
    setObjectName(QStringLiteral("bottomBar"));
    setFixedHeight(64);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    struct Tab {
        int index;
        MaterialIcon icon;
        QString en, ar;
        bool badge;
    };
    QList<Tab> tabs{{0, ShellIcons::dashboard, QStringLiteral("Home"), QStringLiteral("الرئيسية"), false}};
    if (bar.showOrders)
        tabs.append({1, ShellIcons::receipt, QStringLiteral("Orders"), QStringLiteral("الطلبات"), true});
    const int gapAfter = tabs.size();
    if (bar.showAccounts)
        tabs.append({2, ShellIcons::accountBalance, QStringLiteral("Accounts"), QStringLiteral("الحسابات"), false});
    tabs.append({3, ShellIcons::gridView, QStringLiteral("more"), QStringLiteral("المزيد"), false});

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
        edge.arcTo(QRectF(cx - notch, -notch + 0.5, 2 * notch, 2 * notch), 180, 180);
    }
    edge.lineTo(r.width(), 0.5);
    p.fillPath(shape, pick(this, Qt::white, kDarkSurface));
    p.setPen(QPen(pick(this, kLightBorder, kDarkBorder), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

PosFab::PosFab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("posButton"));
    setFixedSize(62, 62);
    setCursor(Qt::PointingHandCursor);
}

void PosFab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Elevation 3: a soft shadow under the circle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(1, 2.5, 60, 59));
    p.setBrush(AppColors::primary);
    p.drawEllipse(QRectF(1, 1, 60, 60));
    QPainter &painter = p;
    VIconPainter::paint(painter, QRectF(31 - 13, 31 - 13, 26, 26), VIconData::cash, Qt::white);
}

void PosFab::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

PhoneShell::PhoneShell(QWidget *pages, QWidget *parent) : QWidget(parent), _pages(pages)
{
    setObjectName(QStringLiteral("phoneShell"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _layout->addWidget(_pages, 1);
    rebuildOnChanges(this, [this] { _rebuild(); });
    _rebuild();
}

void PhoneShell::_rebuild()
{
    auto *scope = ProviderScope::of(this);
    const CurrentUserProfile profile = scope ? scope->read(currentUserProfileProvider) : CurrentUserProfile{};
    const auto bar = ShellNavigation::phoneBarFor(profile);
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
    if (bar.showPos) {
        _fab = new PosFab(this);
        connect(_fab, &PosFab::tapped, this, [this] { goTo(this, QStringLiteral("/pos")); });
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
    if (!_lastHint || _lastHint->msecsTo(now) > 2000) {
        _lastHint = now;
        VToast::show(this, ResponsiveContext(this).text(QStringLiteral("Press again to exit"),
                                                       QStringLiteral("اضغط مرة أخرى للخروج")));
        return;
    }
    window()->close();
}

// ---- tablet ----

SidebarTile::SidebarTile(VIconData icon, QString label, bool selected, bool danger, QWidget *parent)
    : QWidget(parent), _icon(icon), _label(std::move(label)), _selected(selected), _danger(danger)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    _surface = _targetSurface();
    _animation.setDuration(200);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _surface = v.value<QColor>();
        update();
    });
}

QColor SidebarTile::_targetSurface() const
{
    if (_selected && !_danger)
        return pick(this, kInk, AppColors::primary);
    if (_hovered)
        return pick(this, QColor(0xF3, 0xEF, 0xE9), QColor(0x26, 0x23, 0x1F));
    return QColor(0, 0, 0, 0);
}

QSize SidebarTile::sizeHint() const
{
    return QSize(200, 1 + 8 + 18 + 8 + 1);
}

void SidebarTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 1, 0, -1);
    QPainterPath surface;
    surface.addRoundedRect(box, 7, 7);
    p.fillPath(surface, _surface);
    QColor fg;
    if (_danger)
        fg = kDanger;
    else if (_selected)
        fg = Qt::white;
    else
        fg = pick(this, QColor(0x57, 0x51, 0x4C), QColor(0xBD, 0xB6, 0xAD));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal iconX = rtl ? box.right() - 10 - 18 : box.left() + 10;
    VIconPainter::paint(p, QRectF(iconX, box.center().y() - 9, 18, 18), _icon, fg);
    const QFont f = AppFonts::font(AppFonts::family, 13, _selected && !_danger ? 600 : 500);
    p.setFont(f);
    p.setPen(fg);
    const QRectF labelBox = rtl ? QRectF(box.left() + 10, box.top(), box.width() - 10 - 18 - 10 - 10, box.height())
                                : QRectF(iconX + 18 + 10, box.top(), box.right() - 10 - (iconX + 18 + 10), box.height());
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeading,
               QFontMetrics(f).elidedText(_label, Qt::ElideRight, int(labelBox.width())));
}

void SidebarTile::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    _animation.stop();
    _animation.setStartValue(_surface);
    _animation.setEndValue(_targetSurface());
    _animation.start();
}

void SidebarTile::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    _animation.stop();
    _animation.setStartValue(_surface);
    _animation.setEndValue(_targetSurface());
    _animation.start();
}

void SidebarTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

SyncStatusRow::SyncStatusRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncPill"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _pill = new VStatusPill(QString(), VStatusTone::ok, this);
    column->addWidget(_pill);
    _progress = new QProgressBar(this);
    _progress->setObjectName(QStringLiteral("syncProgress"));
    _progress->setRange(0, 100);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(3);
    _progress->hide();
    column->addWidget(_progress);
    if (auto *scope = ProviderScope::of(parent)) {
        QPointer<SyncStatusRow> guard(this);
        // Until the queue has answered, the count reads as 0.
        _subscription = scope->read(syncQueueDaoProvider)->watchPendingCount([guard](int count) {
            if (!guard || guard->_count == count)
                return;
            guard->_count = count;
            guard->_refresh();
        });
        _state = scope->read(syncStateProvider);
        _stateSubscription = scope->listen(syncStateProvider, [guard](const std::optional<SyncState> &, const SyncState &next) {
            if (!guard)
                return;
            guard->_state = next;
            guard->_refresh();
        });
        ResponsiveContext::watchL10n(this, [guard](const AppLocalizations &) {
            if (guard)
                guard->_refresh();
        });
    }
    _refresh();
}

QString SyncStatusRow::text() const
{
    return _pill->label();
}

void SyncStatusRow::_refresh()
{
    ResponsiveContext ctx(this);
    _progress->setVisible(_state.isSyncing);
    setToolTip(QString());
    if (_state.isSyncing) {
        _progress->setValue(std::clamp(_state.progress, 0, 100));
        QString label = ctx.text(QStringLiteral("Syncing"), QStringLiteral("جارٍ المزامنة"));
        if (_state.progress > 0)
            label += QStringLiteral(" ") + QString::number(std::clamp(_state.progress, 0, 100)) + QLatin1Char('%');
        _pill->setLabel(label);
        _pill->setTone(VStatusTone::info);
        if (_state.phase)
            setToolTip(*_state.phase);
    } else if (_state.error) {
        _pill->setLabel(ctx.text(QStringLiteral("Sync failed"), QStringLiteral("فشلت المزامنة")));
        _pill->setTone(VStatusTone::danger);
        setToolTip(*_state.error);
    } else if (_count > 0) {
        _pill->setLabel(ctx.text(QStringLiteral("Pending Sync"), QStringLiteral("بانتظار المزامنة")) + QStringLiteral(": ") +
                        QString::number(_count));
        _pill->setTone(VStatusTone::warn);
    } else {
        _pill->setLabel(ctx.text(QStringLiteral("Sync Complete"), QStringLiteral("تمت المزامنة")));
        _pill->setTone(VStatusTone::ok);
    }
}

TabletShell::TabletShell(QWidget *pages, QWidget *parent) : QWidget(parent), _pages(pages)
{
    setObjectName(QStringLiteral("tabletShell"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_pages, 1);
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
        p.fillRect(rect(), pick(this, Qt::white, kDarkSurface));
        const QColor border = pick(this, kLightBorder, kDarkBorder);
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

QWidget *hairline(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, pick(parent, kLightBorder, kDarkBorder));
    line->setPalette(pal);
    return line;
}

} // namespace

void TabletShell::_rebuild()
{
    auto *scope = ProviderScope::of(this);
    const CurrentUserProfile profile = scope ? scope->read(currentUserProfileProvider) : CurrentUserProfile{};
    const bool english = isEnglish(this);
    const QString path = currentPathOf(this);
    if (!_sidebar) {
        auto *sidebar = new SidebarFrame(this);
        sidebar->setObjectName(QStringLiteral("sidebar"));
        sidebar->setFixedWidth(260);
        auto *column = new QVBoxLayout(sidebar);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        // The header stays for the frame's life, so the pill keeps its one queue subscription.
        auto *header = new QWidget(sidebar);
        auto *headerColumn = new QVBoxLayout(header);
        headerColumn->setContentsMargins(18, 44, 18, 14);
        headerColumn->setSpacing(0);
        auto *brand = new QHBoxLayout;
        brand->setSpacing(12);
        brand->addWidget(new VLogoDot(36, VLogoTone::accent, QStringLiteral("ف"), header));
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        _productName = styledLabel(QStringLiteral("velmora"), 16, 700, 0, 1.1, pick(this, kInk, kLightText), header);
        _productName->setObjectName(QStringLiteral("productName"));
        names->addWidget(_productName);
        names->addWidget(styledLabel(QStringLiteral("فيلمورا · POS"), 10.5, 400, 0, 1.2, kMuted, header));
        brand->addLayout(names, 1);
        headerColumn->addLayout(brand);
        headerColumn->addSpacing(14);
        _pill = new SyncStatusRow(header);
        headerColumn->addWidget(_pill, 0, Qt::AlignLeading);
        column->addWidget(header);
        column->addWidget(hairline(sidebar));
        _body = new QWidget(sidebar);
        new QVBoxLayout(_body);
        _body->layout()->setContentsMargins(0, 0, 0, 0);
        _body->layout()->setSpacing(0);
        column->addWidget(_body, 1);
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, sidebar);
        _sidebar = sidebar;
    }
    TextStyle nameStyle = _productName->textStyle();
    nameStyle.color = pick(this, kInk, kLightText);
    _productName->setTextStyle(nameStyle);

    // The rest follows the rights, the language and the current path.
    auto *bodyColumn = static_cast<QVBoxLayout *>(_body->layout());
    while (QLayoutItem *item = bodyColumn->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (profile.hasPermission(ModulePermission::pos)) {
        auto *holder = new QWidget(_body);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(14, 14, 14, 8);
        auto *pos = new VButton(ResponsiveContext(this).text(QStringLiteral("Point of Sale"), QStringLiteral("نقطة البيع")),
                                [this] { goTo(this, QStringLiteral("/pos")); },
                                {.variant = VButtonVariant::primary, .size = VButtonSize::md, .expanded = true,
                                 .icon = ShellIcons::pointOfSale},
                                holder);
        pos->setObjectName(QStringLiteral("sidebarPos"));
        box->addWidget(pos);
        bodyColumn->addWidget(holder);
    }

    auto *scroll = new QScrollArea(_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list scrolls with the wheel; a bar would cut into the 260 of the sidebar.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *groups = new QWidget(scroll);
    auto *groupColumn = new QVBoxLayout(groups);
    groupColumn->setContentsMargins(12, 4, 12, 4);
    groupColumn->setSpacing(0);
    for (const NavGroup &group : ShellNavigation::visibleGroups(profile)) {
        auto *titleBox = new QWidget(groups);
        auto *titlePadding = new QVBoxLayout(titleBox);
        titlePadding->setContentsMargins(10, 14, 10, 6);
        auto *title = styledLabel(group.title(english), 10, 700, 1.0, 1.3, kMuted, titleBox);
        title->setObjectName(QStringLiteral("groupTitle"));
        titlePadding->addWidget(title);
        groupColumn->addWidget(titleBox);
        for (const SidebarItem &item : group.items) {
            auto *tile = new SidebarTile(item.icon, english ? item.english : item.arabic,
                                         ShellNavigation::isSelected(path, item.route), false, groups);
            tile->setObjectName(QStringLiteral("sidebarTile:") + item.route);
            const QString route = item.route;
            connect(tile, &SidebarTile::tapped, this, [this, route] { goTo(this, route); });
            groupColumn->addWidget(tile);
        }
    }
    groupColumn->addStretch(1);
    scroll->setWidget(groups);
    bodyColumn->addWidget(scroll, 1);
    bodyColumn->addWidget(hairline(_body));

    auto *logoutHolder = new QWidget(_body);
    auto *logoutBox = new QVBoxLayout(logoutHolder);
    logoutBox->setContentsMargins(12, 8, 12, 14);
    auto *logout = new SidebarTile(VIconData::logout,
                                   ResponsiveContext(this).text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                   false, true, logoutHolder);
    logout->setObjectName(QStringLiteral("logoutTile"));
    connect(logout, &SidebarTile::tapped, this, [this] { MainShell::showLogoutDialog(this); });
    logoutBox->addWidget(logout);
    bodyColumn->addWidget(logoutHolder);
}

QList<SidebarTile *> TabletShell::navigationTiles() const
{
    QList<SidebarTile *> tiles;
    if (!_sidebar)
        return tiles;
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
        if (l->isVisibleTo(_sidebar))
            titles.append(l->text());
    }
    return titles;
}

// ---- the shell ----

MainShell::MainShell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainShell"));
    setAutoFillBackground(true);
    _pages = new QStackedWidget(this);
    AppLifecycle::instance().addObserver(this);
    _chooseLayout();
}

MainShell::~MainShell()
{
    AppLifecycle::instance().removeObserver(this);
}

void MainShell::showPage(QWidget *page)
{
    if (_pages->indexOf(page) < 0)
        _pages->addWidget(page);
    _pages->setCurrentWidget(page);
}

QWidget *MainShell::currentPage() const
{
    return _pages->currentWidget();
}

bool MainShell::isTabletLayout() const
{
    return _tablet != nullptr;
}

void MainShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _chooseLayout();
}

void MainShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _chooseLayout();
}

void MainShell::_chooseLayout()
{
    const QWidget *w = window();
    const bool tablet = ResponsiveContext::isTabletWidth(w ? w->width() : width());
    if (tablet && _tablet)
        return;
    if (!tablet && _phone)
        return;
    // The routed pages move to the new frame; the old frame goes (and with it the phone's hint
    // time).
    _pages->setParent(this);
    QWidget *old = _tablet ? static_cast<QWidget *>(_tablet) : static_cast<QWidget *>(_phone);
    QWidget *frame = tablet ? static_cast<QWidget *>(_tablet = new TabletShell(_pages, this))
                            : static_cast<QWidget *>(_phone = new PhoneShell(_pages, this));
    if (tablet)
        _phone = nullptr;
    else
        _tablet = nullptr;
    if (!layout()) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
    }
    layout()->addWidget(frame);
    if (old) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    frame->show();
    _pages->show();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pick(this, kLightBackground, kDarkBackground));
    setPalette(pal);
}

void MainShell::handleBackRequest()
{
    if (_phone)
        _phone->handleBackRequest();
}

void MainShell::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed)
        return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    // The engine's own guards decide whether it runs; it belongs to the session.
    auto engine = scope->read(syncEngineProvider);
    scope->read(sessionTasksProvider)->start(QStringLiteral("sync cycle on resume"), [engine] { return engine->fullSync(); });
}

void MainShell::showLogoutDialog(QWidget *context)
{
    auto *scope = ProviderScope::of(context);
    if (!scope)
        return;
    QPointer<QWidget> guard(context);
    scope->read(backgroundTasksProvider)->start(QStringLiteral("log-out"), [guard] { return _logout(guard); });
}

QCoro::Task<void> MainShell::_logout(QPointer<QWidget> context)
{
    ResponsiveContext ctx(context);
    auto ask = VConfirmDialog::show(context, ctx.text(QStringLiteral("Are you sure you want to logout?"), QStringLiteral("هل أنت متأكد من تسجيل الخروج؟")),
                                    ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                    {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                     .confirmLabel = ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                     .destructive = true,
                                     .dsIcon = VIconData::logout});
    const bool yes = co_await ask;
    // An answer given after the screen went away changes nothing.
    if (!yes || !context)
        co_return;
    auto *scope = ProviderScope::of(context);
    if (!scope)
        co_return;
    scope->notifier(currentUserProfileProvider)->clear();
    const QString failed = ctx.text(QStringLiteral("Signed out, but the saved sign-in could not be deleted from this computer"),
                                    QStringLiteral("تم تسجيل الخروج، لكن تعذر حذف بيانات الدخول المحفوظة من هذا الجهاز"));
    auto signOut = scope->notifier(authStateProvider)->logout();
    bool removed = true;
    try {
        co_await signOut;
    } catch (const std::exception &) {
        removed = false; // signed out all the same; the next start deletes it again
    }
    if (!context)
        co_return;
    if (!removed)
        VToast::show(context, failed);
    goTo(context, QStringLiteral("/login"));
}

} // namespace velmora
