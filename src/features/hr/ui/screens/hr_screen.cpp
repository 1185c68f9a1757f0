/*
 * Draws the HR hub as a scrolling column of tappable cards, one for each row of a static bilingual
 * table; a tap opens the row's named route. The screen's constructor sets up the page and watches
 * the language and theme. Either change, like construction itself, goes through _rebuild(), which
 * deletes the cards and makes new ones with their texts already resolved. A card therefore knows
 * nothing of languages and paints itself from fixed metrics, mirrored when its layout direction is
 * right-to-left.
 */
#include "features/hr/ui/screens/hr_screen.h"
#include "core/theme/app_metrics.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_fonts.h"
#include "core/theme/module_accents.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kCardHeight = 76;
constexpr qreal kCardRadius = 14;
constexpr qreal kTileSize = 44;
constexpr qreal kPadding = 16;

struct HubTile {
    VIconData icon;
    const char *route; // the route's name
    QString english, arabic;
    QString englishSubtitle, arabicSubtitle;
    QColor accent;
};

// Built on the first call and shared from then on. The order of the rows is the order on screen,
// since _rebuild() inserts the cards by position.
const QList<HubTile> &hubTiles()
{
    static const QList<HubTile> tiles{
        {VIconData::cash, "hr-salaries", QStringLiteral("Employee Salaries"), QStringLiteral("رواتب الموظفين"),
         QStringLiteral("Salary Configuration"), QStringLiteral("إعداد الراتب"), ModuleAccents::blue},
        {VIconData::calendar, "hr-attendance", QStringLiteral("Attendance"), QStringLiteral("الحضور"),
         QStringLiteral("Attendance Recording"), QStringLiteral("تسجيل الحضور"), ModuleAccents::green},
        {VIconData::invoice, "hr-payroll", QStringLiteral("Payroll"), QStringLiteral("كشف الرواتب"),
         QStringLiteral("Payroll Generation"), QStringLiteral("إعداد كشف الرواتب"), ModuleAccents::amber},
    };
    return tiles;
}

} // namespace

HrModuleCard::HrModuleCard(VIconData icon, QString title, QString subtitle, QColor accent, std::function<void()> onTap,
                           QWidget *parent)
    : VTapCard(std::move(onTap), parent)
    , _icon(icon)
    , _title(std::move(title))
    , _subtitle(std::move(subtitle))
    , _accent(accent)
{
    // paintEvent() places everything by hand and no child layout asks for room, so the height has
    // to be fixed here. The vertical offsets in paintEvent() are tuned to it.
    setFixedHeight(kCardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HrModuleCard::sizeHint() const
{
    return {320, kCardHeight};
}

void HrModuleCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFace(p, kCardRadius);
    const KitColors k = kit::colors(this);

    // Laid out from the row's start: the left in English, the right in Arabic.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal faceWidth = width() - 1.0; // the face lies half a pixel inside on each side

    // With a height of 76 the tile starts at (76 - 44) / 2 = 16, the same distance as kPadding
    // leaves at the row's start.
    const QRectF tile = fromStart(QRectF(kPadding, (height() - kTileSize) / 2, kTileSize, kTileSize));
    QColor tint = _accent;
    tint.setAlphaF(0.12);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, AppCorner::card, AppCorner::card);
    p.fillPath(tilePath, tint);
    const qreal iconSize = 22;
    VIconPainter::paint(p, QRectF(tile.center().x() - iconSize / 2, tile.center().y() - iconSize / 2, iconSize, iconSize), _icon,
                        _accent);

    const qreal chevronSize = 18;
    const QRectF chevron = fromStart(QRectF(faceWidth - kPadding - chevronSize, (height() - chevronSize) / 2, chevronSize, chevronSize));
    QColor faint = k.muted;
    faint.setAlphaF(0.5);
    VIconPainter::paint(p, chevron, rtl ? VIconData::chevLeft : VIconData::chevRight, faint);

    // The text begins at 16 + 44 + 14 = 74. On a card 320 wide the face is 319, which leaves 319 -
    // 74 - 16 - 18 - 8 = 203 for the text and a gap of 8 before the chevron.
    const qreal textStart = kPadding + kTileSize + 14;
    const qreal textWidth = faceWidth - textStart - kPadding - chevronSize - 8;
    // Absolute: a right-to-left painter would mirror a plain AlignRight to the far (left) end.
    const Qt::Alignment align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p.setPen(k.text);
    p.setFont(AppFonts::font(AppFonts::family, 15, 600));
    // Around the middle at 38 the title spans 16 to 38 and the subtitle 40 to 60, together as tall
    // as the icon tile. Each font is set before its text is elided, because fontMetrics() measures
    // the painter's current font.
    const QRectF titleBox = fromStart(QRectF(textStart, height() / 2.0 - 22, textWidth, 22));
    p.drawText(titleBox, align, p.fontMetrics().elidedText(_title, Qt::ElideRight, int(textWidth)));
    p.setPen(k.muted);
    p.setFont(AppFonts::font(AppFonts::family, 12.5, 400));
    const QRectF subtitleBox = fromStart(QRectF(textStart, height() / 2.0 + 2, textWidth, 20));
    p.drawText(subtitleBox, align, p.fontMetrics().elidedText(_subtitle, Qt::ElideRight, int(textWidth)));
}

HrScreen::HrScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("hr"));
    const BarredScrollPage page = barredScrollPage(this);
    _bar = page.bar;
    _column = page.content;
    page.column->setSpacing(12);
    // The stretch must stay last in the column: it keeps the cards at the top, and _rebuild()
    // inserts them in front of it.
    page.column->addStretch(1);

    if (auto *scope = ProviderScope::of(this)) {
        auto rebuild = whileAlive(this, [this] {
            _rebuild();
        });
        scope->watch(this, appLocalizationsProvider, [rebuild](const std::shared_ptr<const AppLocalizations> &) { rebuild(); });
        scope->watch(this, appThemeProvider, [rebuild](const std::shared_ptr<const ThemeData> &) { rebuild(); });
    }
    // Called directly, so the cards also exist where no ProviderScope was found and nothing is
    // watched.
    _rebuild();
}

// The inset follows the window's size class, which a resize can change after the cards are built.
void HrScreen::_applyInset()
{
    const int inset = int(ResponsiveContext(this).contentPadding());
    _column->layout()->setContentsMargins(inset, inset, inset, inset);
}

void HrScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _applyInset();
}

void HrScreen::_rebuild()
{
    ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("HR & Payroll"), QStringLiteral("الموارد البشرية")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ctx.theme()->kit.background);
    setPalette(pal);
    _applyInset();
    // An unchecked cast: it relies on _column being laid out by a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(_column->layout());

    // Deleting a widget also takes it out of its layout, so the stretch alone remains. Pointers
    // obtained earlier through cards() dangle after this.
    qDeleteAll(_cards);
    _cards.clear();
    int index = 0;
    for (const HubTile &tile : hubTiles()) {
        const QString route = QString::fromLatin1(tile.route);
        auto *card = new HrModuleCard(
            tile.icon, ctx.text(tile.english, tile.arabic), ctx.text(tile.englishSubtitle, tile.arabicSubtitle), tile.accent,
            [this, route] { openNamed(this, route); },
            _column);
        // Gives each card a name of its own, such as "hrModule:hr-payroll".
        card->setObjectName(QStringLiteral("hrModule:") + route);
        column->insertWidget(index++, card);
        _cards.append(card);
    }
}

namespace {
// Registered during static initialisation. The screen is created without a parent, so whoever
// receives it has to take ownership.
const ScreenRegistration hrRoutes{
    {"/hr", [](const RouteMatch &) -> QWidget * { return new HrScreen; }},
};
} // namespace

} // namespace velmora
