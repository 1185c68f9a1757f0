/*
 * Shows the hub of all reports as a grid of tappable cards, two columns wide or three on a tablet.
 * A fixed list supplies the cards' icons, texts, colours and route names, and _rebuild() turns
 * that list into widgets. A change of language, theme or column count discards the cards and
 * builds new ones, so a card never has to update itself. Each card mixes two techniques: its texts
 * are child widgets in a layout, while the icon tile and the arrow are painted in space that the
 * layout leaves free.
 */
#include "features/reports/ui/screens/reports_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/report_colors.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Shared by the card's layout and its painting. The layout reserves this height for the icon that
// paintEvent() draws, so a different size has to reach both.
constexpr qreal kTile = 40;
constexpr int kPadding = 14;

// The Arabic texts come with the right-to-left layout, so the string table decides both alike.
QString chosen(const QWidget *w, const QString &english, const QString &arabic)
{
    return ResponsiveContext(w).text(english, arabic);
}

} // namespace

const QList<ReportCardData> &ReportsScreen::reports()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The order is the order on screen. The route is a name for openNamed(), not a
    // path: the inventory card uses "inventory-report" although its page lies at
    // "/reports/inventory".
    static const QList<ReportCardData> cards{
        {MaterialIcon::balance, QStringLiteral("Trial Balance"), QStringLiteral("ميزان المراجعة"),
         QStringLiteral("Verify that total debits equal total credits across all accounts."),
         QStringLiteral("التحقق من تساوي إجمالي المدين مع إجمالي الدائن لجميع الحسابات."), QStringLiteral("trial-balance"),
         ReportColors::indigo},
        {MaterialIcon::trendingUp, QStringLiteral("Profit & Loss"), QStringLiteral("قائمة الأرباح والخسائر"),
         QStringLiteral("Revenue, expenses, and net profit for a period."), QStringLiteral("الإيرادات والمصروفات وصافي الربح لفترة محددة."),
         QStringLiteral("profit-loss"), ReportColors::green},
        {MaterialIcon::accountBalance, QStringLiteral("Balance Sheet"), QStringLiteral("الميزانية العمومية"),
         QStringLiteral("Assets, liabilities, and equity at a point in time."),
         QStringLiteral("الأصول والالتزامات وحقوق الملكية في تاريخ محدد."), QStringLiteral("balance-sheet"), ReportColors::blue},
        {MaterialIcon::schedule, QStringLiteral("Aging Report"), QStringLiteral("تقرير أعمار الديون"),
         QStringLiteral("Outstanding receivables and payables by age bucket."), QStringLiteral("المستحقات مقسمة حسب الفترة الزمنية."),
         QStringLiteral("aging-report"), ReportColors::orange},
        {MaterialIcon::barChart, QStringLiteral("Daily Sales"), QStringLiteral("المبيعات اليومية"),
         QStringLiteral("Sales summary grouped by day with payment breakdown."),
         QStringLiteral("ملخص المبيعات مقسم حسب اليوم مع تفاصيل طرق الدفع."), QStringLiteral("daily-sales"), ReportColors::teal},
        {MaterialIcon::inventory, QStringLiteral("Inventory Report"), QStringLiteral("تقرير المخزون"),
         QStringLiteral("View current stock levels filtered by status."), QStringLiteral("عرض مستويات المخزون مصنفة حسب الحالة."),
         QStringLiteral("inventory-report"), ReportColors::deepPurple},
        {MaterialIcon::leaderboard, QStringLiteral("Sales Performance"), QStringLiteral("أداء المبيعات"),
         QStringLiteral("Top and least selling products for a date range."), QStringLiteral("المنتجات الأكثر والأقل مبيعاً لفترة محددة."),
         QStringLiteral("sales-performance"), ReportColors::deepOrange},
        {MaterialIcon::shoppingCart, QStringLiteral("Purchased Goods"), QStringLiteral("البضاعة المشتراة"),
         QStringLiteral("All purchased line items with invoice status and edit actions."),
         QStringLiteral("جميع سطور المشتريات مع حالة الفاتورة وإجراءات التعديل."), QStringLiteral("purchased-goods"),
         ReportColors::brown},
        {MaterialIcon::sell, QStringLiteral("Sold Goods"), QStringLiteral("البضاعة المباعة"),
         QStringLiteral("All sold line items with order status and quantity edit."),
         QStringLiteral("جميع سطور المبيعات مع حالة الطلب وتعديل الكمية."), QStringLiteral("sold-goods"), ReportColors::cyan700},
    };
    return cards;
}

ReportCard::ReportCard(const ReportCardData &data, std::function<void()> onTap, QWidget *parent)
    : VTapCard(std::move(onTap), parent), _data(data)
{
    setObjectName(QStringLiteral("reportCard:") + data.routeName);
    const auto theme = ResponsiveContext(this).theme();
    auto *column = columnIn(this, QMargins(kPadding, kPadding, kPadding, kPadding), 8);
    column->addSpacing(int(kTile));
    auto *title = new VText(QString(), theme->textTheme.titleSmall.withWeight(600).withColor(theme->kit.text), this);
    title->setObjectName(QStringLiteral("reportCardTitle"));
    title->setMaxLines(2);
    title->setElide(true);
    column->addWidget(title);
    QColor faded = theme->kit.muted;
    auto *description = new VText(QString(), theme->textTheme.bodySmall.withColor(faded), this);
    description->setObjectName(QStringLiteral("reportCardDescription"));
    description->setMaxLines(3);
    description->setElide(true);
    column->addWidget(description);
    column->addStretch(1);
    // Keeps the texts clear of the arrow, which paintEvent() draws 18 pixels high above the bottom
    // padding. Changing arrowSize there means changing this too.
    column->addSpacing(18);
    setMinimumHeight(170);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The texts are set once, in the language of the moment; a later change of language reaches
    // the screen through new cards. The explicit this-> is needed because the local labels hide
    // the methods of the same name.
    title->setText(this->title());
    description->setText(this->description());
}

QString ReportCard::title() const
{
    return chosen(this, _data.englishTitle, _data.arabicTitle);
}

QString ReportCard::description() const
{
    return chosen(this, _data.englishDescription, _data.arabicDescription);
}

MaterialIcon ReportCard::arrow() const
{
    return layoutDirection() == Qt::RightToLeft ? MaterialIcon::arrowBack : MaterialIcon::arrowForward;
}

void ReportCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFace(p, AppCorner::tile);
    const KitColors k = kit::colors(this);
    const qreal faceWidth = width() - 1.0; // the face lies half a pixel inside on each side
    const QRectF tile = fromStart(QRectF(kPadding, kPadding, kTile, kTile));
    QColor tint = _data.accent;
    tint.setAlphaF(0.12);
    paintIconTile(p, tile, AppCorner::field, tint, _data.icon, 22, _data.accent);

    const qreal arrowSize = 18;
    QColor faint = k.muted;
    faint.setAlphaF(0.7);
    // Measured to the corner opposite the icon. A card 201 wide and 170 high has a face width of
    // 200, which puts the arrow at x 200 - 14 - 18 = 168 and y 170 - 14 - 18 = 138.
    const QRectF arrowBox = fromStart(QRectF(faceWidth - kPadding - arrowSize, height() - kPadding - arrowSize, arrowSize, arrowSize));
    MaterialIcon::paint(p, arrowBox, arrow(), faint);
}

ReportsScreen::ReportsScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reports"));
    const BarredScrollPage page = barredScrollPage(this);
    _bar = page.bar;
    _gridHost = page.content;
    _grid = new QGridLayout;
    _grid->setSpacing(12);
    page.column->addLayout(_grid);
    page.column->addStretch(1);

    if (auto *scope = ProviderScope::of(this)) {
        // The new value is ignored because _rebuild() reads texts and theme through its own
        // ResponsiveContext.
        scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) { _rebuild(); }));
        scope->watch(this, appThemeProvider, whileAlive(this, [this](const std::shared_ptr<const ThemeData> &) { _rebuild(); }));
    }
    // Needed even without a scope, where no watch exists that could fill the grid.
    _rebuild();
}

void ReportsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const ResponsiveContext ctx(this);
    const int inset = int(ctx.contentPadding());
    _gridHost->layout()->setContentsMargins(inset, inset, inset, inset);
    // Resizing within the same column count just adjusts the margins above. The cards are rebuilt
    // when the count differs, since their grid positions depend on it.
    if ((ctx.isTablet() ? 3 : 2) != _columns)
        _rebuild();
}

void ReportsScreen::_rebuild()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Reports"), QStringLiteral("التقارير")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ctx.theme()->kit.background);
    setPalette(pal);
    const int inset = int(ctx.contentPadding());
    _gridHost->layout()->setContentsMargins(inset, inset, inset, inset);
    _columns = ctx.isTablet() ? 3 : 2;

    // The cards are deleted at once, not later, so this must not run from inside a card's own
    // event handler. Clearing the list right after leaves no dangling pointers for the next
    // rebuild.
    qDeleteAll(_cards);
    _cards.clear();
    // Goes over three columns even when two are used: after a change from three to two, the last
    // column would otherwise keep its stretch and hold a third of the width empty.
    for (int c = 0; c < 3; ++c)
        _grid->setColumnStretch(c, c < _columns ? 1 : 0);
    // Fills the grid row by row. The card at index 4 lands in row 1, column 1 with three columns,
    // and in row 2, column 0 with two.
    int index = 0;
    for (const ReportCardData &data : reports()) {
        const QString route = data.routeName;
        // The route is captured by value, as the tap comes after this loop has ended. Capturing
        // this works because the cards sit inside the screen's own content widget.
        auto *card = new ReportCard(data, [this, route] {
            openNamed(this, route);
        }, _gridHost);
        _grid->addWidget(card, index / _columns, index % _columns);
        _cards.append(card);
        ++index;
    }
}

namespace {
const ScreenRegistration reportsHubRoute{
    {"/reports", [](const RouteMatch &) -> QWidget * { return new ReportsScreen; }},
};
} // namespace

} // namespace velmora
