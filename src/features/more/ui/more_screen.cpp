/*
 * Shows the modules a user may open as a grid of square cards, with a logout button below. A fixed
 * table of tiles is filtered by the user's permissions, and each tile left becomes a card whose
 * tap sends its route to the router. A change of user, language or theme throws the cards away and
 * builds new ones. A resize of the screen or the grid only places the existing cards again, using
 * the column count and tile width from HubGrid.
 */
#include "features/more/ui/more_screen.h"
#include "core/theme/app_metrics.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "features/more/ui/module_hub.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/main_shell.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

const QList<ModuleTile> &MoreScreen::modules()
{
    using P = ModulePermission;
    using I = VIconData;
    using T = VIconTileTone;
    // Left empty on purpose: a tile without a permission passes the filter in visibleModules for
    // every profile.
    const std::optional<ModulePermission> always;
    // Built on the first call and kept, so the returned reference stays valid. The order here is
    // the order on screen. Tiles may share a permission: the two returns tiles appear and vanish
    // together.
    static const QList<ModuleTile> tiles{
        {QStringLiteral("/products"), I::product, QStringLiteral("Products"), QStringLiteral("المنتجات"), P::product, T::accentSoft},
        {QStringLiteral("/categories"), I::inventory, QStringLiteral("Categories"), QStringLiteral("التصنيفات"), P::category, T::warnSoft},
        {QStringLiteral("/brands"), I::product, QStringLiteral("Brands"), QStringLiteral("العلامات التجارية"), P::brand, T::warnSoft},
        {QStringLiteral("/units"), I::grip, QStringLiteral("Units"), QStringLiteral("الوحدات"), P::unit, T::paper},
        {QStringLiteral("/contacts"), I::user, QStringLiteral("Contacts"), QStringLiteral("جهات الاتصال"), P::contact, T::infoSoft},
        {QStringLiteral("/vouchers"), I::invoice, QStringLiteral("Vouchers"), QStringLiteral("القيود"), P::voucher, T::accentSoft},
        {QStringLiteral("/purchase"), I::cart, QStringLiteral("Purchase"), QStringLiteral("المشتريات"), P::purchase, T::accentSoft},
        {QStringLiteral("/returns/sales"), I::exchange, QStringLiteral("Sales Returns"), QStringLiteral("مرتجعات المبيعات"), P::returns, T::dangerSoft},
        {QStringLiteral("/returns/purchase"), I::exchange, QStringLiteral("Purchase Returns"), QStringLiteral("مرتجعات المشتريات"), P::returns, T::dangerSoft},
        {QStringLiteral("/reports"), I::report, QStringLiteral("Reports"), QStringLiteral("التقارير"), P::report, T::infoSoft},
        {QStringLiteral("/stock"), I::inventory, QStringLiteral("Stock Management"), QStringLiteral("إدارة المخزون"), P::stock, T::warnSoft},
        {QStringLiteral("/stock-take"), I::check, QStringLiteral("Stock Take"), QStringLiteral("الجرد"), P::stockTake, T::warnSoft},
        {QStringLiteral("/warehouses"), I::inventory, QStringLiteral("Warehouses"), QStringLiteral("المستودعات"), P::stock, T::warnSoft},
        // The same text in both languages.
        {QStringLiteral("/opening-inventory"), I::inventory, QStringLiteral("فاتورة أول المدة"), QStringLiteral("فاتورة أول المدة"), P::product, T::accentSoft},
        {QStringLiteral("/hr"), I::user, QStringLiteral("HR & Payroll"), QStringLiteral("الموارد البشرية"), P::hr, T::infoSoft},
        {QStringLiteral("/fixed-assets"), I::inventory, QStringLiteral("Fixed Assets"), QStringLiteral("الأصول الثابتة"), P::asset, T::accentSoft},
        {QStringLiteral("/service-items"), I::edit, QStringLiteral("Service Items"), QStringLiteral("عناصر الخدمة"), always, T::paper},
        {QStringLiteral("/partners"), I::user, QStringLiteral("Partners"), QStringLiteral("الشركاء"), P::partner, T::infoSoft},
        {QStringLiteral("/currency"), I::exchange, QStringLiteral("Currency"), QStringLiteral("العملات"), P::currency, T::accentSoft},
        {QStringLiteral("/tax"), I::report, QStringLiteral("Tax"), QStringLiteral("الضرائب"), P::account, T::accentSoft},
        {QStringLiteral("/users"), I::user, QStringLiteral("Users"), QStringLiteral("المستخدمين"), P::employeeRole, T::infoSoft},
        {QStringLiteral("/settings"), I::settings, QStringLiteral("Settings"), QStringLiteral("الإعدادات"), P::setting, T::paper},
    };
    return tiles;
}

QList<ModuleTile> MoreScreen::visibleModules(const CurrentUserProfile &profile)
{
    QList<ModuleTile> visible;
    for (const ModuleTile &t : modules()) {
        // The empty test has to come first, as an empty optional must not be dereferenced.
        if (!t.permission || profile.hasPermission(*t.permission))
            visible.append(t);
    }
    return visible;
}

// The label arrives already chosen for the language, so a card never switches its own text; the
// screen replaces the card instead.
ModuleCard::ModuleCard(const ModuleTile &tile, QString label, QWidget *parent)
    : VTapCard([this] { Q_EMIT tapped(); }, parent), _tile(tile), _label(std::move(label))
{
    setObjectName(QStringLiteral("moduleCard:") + tile.route);
    // The icon tile, a gap of 10 and at most two lines of label, centred together.
    auto *column = columnIn(this, QMargins(12, 12, 12, 12), 0);
    column->addStretch(1);
    auto *icon = new VIconTile(tile.icon, {.size = 44, .iconSize = 22, .tone = tile.tone}, this);
    // Lets a press on the icon reach the card beneath; the label gets the same setting, so the
    // whole square acts as one target.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    TextStyle style;
    style.fontFamily = AppFonts::family;
    style.fontSize = 12.5;
    style.fontWeight = 600;
    style.height = 1.25;
    // Read once, here. A new theme reaches the label because the screen then builds new cards.
    style.color = kit::colors(this).text;
    _text = new VText(_label, style, this);
    _text->setAlignment(Qt::AlignHCenter);
    _text->setMaxLines(2);
    _text->setElide(true);
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(_text);
    column->addStretch(1);
}

// Paints only the card's face; the icon and label are child widgets, which Qt paints afterwards,
// on top.
void ModuleCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFace(p, AppCorner::tile);
}

MoreScreen::MoreScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("more"));
    auto *layout = pageColumn(this);
    _bar = new PageAppBar(QString(), this);
    layout->addWidget(_bar);

    auto *scroll = pageScroll(this);
    // The grid takes the page's whole width, as its tile sizes are meant; the wheel still scrolls.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _grid = new QWidget(scroll);
    // The grid can change width apart from the screen's own resize event, so its resizes are
    // watched too.
    _grid->installEventFilter(this);
    scroll->setWidget(_grid);
    layout->addWidget(scroll, 1);

    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(16, 0, 16, 16);
    // Created without a label, like the bar without a title; _rebuild fills in both for the
    // current language.
    _logout = new VButton(QString(), [this] { MainShell::showLogoutDialog(this); },
                          {.variant = VButtonVariant::outlined, .size = VButtonSize::lg, .expanded = true,
                           .dsIcon = VIconData::logout, .color = kit::colors(this).danger},
                          this);
    _logout->setObjectName(QStringLiteral("logout"));
    bottom->addWidget(_logout);
    layout->addLayout(bottom);

    if (auto *scope = ProviderScope::of(this)) {
        // One handler serves all three sources, since the user decides which tiles show, the
        // language their labels and the theme their colours.
        const std::function<void()> rebuild = whileAlive(this, [this] { _rebuild(); });
        scope->watch(this, currentUserProfileProvider, [rebuild](const CurrentUserProfile &) { rebuild(); });
        scope->watch(this, appLocalizationsProvider, [rebuild](const std::shared_ptr<const AppLocalizations> &) { rebuild(); });
        scope->watch(this, appThemeProvider, [rebuild](const std::shared_ptr<const ThemeData> &) { rebuild(); });
    }
    // The first fill, which does not wait for a change. It must stay after the bar, grid and
    // button are created, as _rebuild uses them without a null check.
    _rebuild();
}

void MoreScreen::_rebuild()
{
    ResponsiveContext ctx(this);
    const bool english = ctx.l10n()->isEnglish();
    _bar->setTitle(ctx.text(QStringLiteral("All Modules"), QStringLiteral("جميع الأقسام")));
    _bar->titleLabel()->setFont(AppFonts::font(AppFonts::family, 20, 700, -0.33));
    _logout->setLabel(ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ctx.theme()->kit.background);
    setPalette(pal);

    // Deleting a card also takes it out of the grid's children, so only the list of pointers is
    // left to clear. The list must be emptied before anything lays out the grid again.
    qDeleteAll(_cards);
    _cards.clear();
    auto *scope = ProviderScope::of(this);
    // Without a scope a default profile stands in, and the tiles that need no permission still
    // show.
    const CurrentUserProfile profile = scope ? scope->read(currentUserProfileProvider) : CurrentUserProfile{};
    for (const ModuleTile &tile : visibleModules(profile)) {
        auto *card = new ModuleCard(tile, english ? tile.english : tile.arabic, _grid);
        // The tile belongs to the temporary list this loop runs over, while the handler lives as
        // long as the card, so it keeps its own copy of the route.
        const QString route = tile.route;
        connect(card, &ModuleCard::tapped, this, [this, route] {
            if (auto router = AppRouter::of(this))
                router->go(route);
        });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        _cards.append(card);
    }
    // No layout manages the cards, so new ones have no proper place or size until this runs.
    _layoutGrid();
}

void MoreScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutGrid();
}

bool MoreScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _grid && event->type() == QEvent::Resize)
        _layoutGrid();
    // The event is only observed, and still goes on to the grid.
    return QWidget::eventFilter(watched, event);
}

// Places each card by its index, row by row. It can run again at no risk of piling up changes,
// because everything is worked out afresh from the width and the card list.
void MoreScreen::_layoutGrid()
{
    // Falls back to the screen's width while the grid has none yet.
    const qreal pageWidth = _grid->width() > 0 ? _grid->width() : width();
    // At least 1 whatever the width, which the divisions by _columns below depend on.
    _columns = HubGrid::columnCount(pageWidth);
    const qreal tile = HubGrid::tileWidth(pageWidth);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < _cards.size(); ++i) {
        const int row = i / _columns;
        const int col = i % _columns;
        const qreal x = HubGrid::padding + col * (tile + HubGrid::spacing);
        const qreal y = HubGrid::padding + row * (tile + HubGrid::spacing);
        // setGeometry takes plain left-based positions and does not mirror them, so right-to-left
        // is done here. On a 360 wide page with tiles of 158, the first column has x = 16 and
        // lands at 360 - 16 - 158 = 186, and the second goes to 16.
        const qreal left = rtl ? pageWidth - x - tile : x;
        _cards[i]->setGeometry(QRectF(left, y, tile, tile).toRect());
    }
    // Rounds up, so a part-filled last row counts: 7 cards in 2 columns make (7 + 1) / 2 = 4 rows.
    const int rows = _cards.isEmpty() ? 0 : int((_cards.size() + _columns - 1) / _columns);
    // The cards add nothing to the grid's size by themselves, so this minimum is what tells the
    // scroll area how tall the content is. 4 rows of 158 need 32 + 632 + 36 = 700; with no cards
    // just the padding of 32 remains.
    _grid->setMinimumHeight(int(2 * HubGrid::padding + rows * tile + std::max(0, rows - 1) * HubGrid::spacing));
}

namespace {
// The screen is created without a parent, so whoever calls the function has to take ownership.
const ScreenRegistration moreRoutes{
    {"/more", [](const RouteMatch &) -> QWidget * { return new MoreScreen; }},
};
} // namespace

} // namespace velmora
