/*
 * Lets the user pick Arabic or English from two cards, then moves on to the onboarding route. Each
 * card paints itself and tracks its own press: a left press shrinks and tints it, and a release
 * inside runs the action it was given. That action hands a language code to the screen, which sets
 * the locale first and navigates second. The labels are styled again on a theme change, while the
 * cards and the background read their colours at each paint.
 */
#include "features/onboarding/ui/language_picker_screen.h"
#include "core/theme/app_metrics.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_logo_dot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

LanguageCard::LanguageCard(QString label, QString subtitle, std::function<void()> action, QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _subtitle(std::move(subtitle)), _action(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(150, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only its colours are used: the card draws the tile itself, scaled with the card.
    _tile = new VIconTile(MaterialIcon::language, {.size = 52, .iconSize = 24, .tone = VIconTileTone::accentSoft}, this);
    // As a visible child it would paint itself over the card, at a fixed size and place.
    _tile->hide();
    _scaleAnimation.setDuration(150);
    // Each step of the animation stores the scale and asks for a repaint; paintEvent does the
    // actual shrinking.
    connect(&_scaleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _scale = v.toReal();
        update();
    });
}

// Does nothing when the state is unchanged, so a release without a press starts no animation.
void LanguageCard::_setPressed(bool pressed)
{
    if (pressed == _pressed)
        return;
    _pressed = pressed;
    // Starts from the scale reached so far, not from a fixed end, so a quick release turns back
    // midway without a jump.
    kit::animateFromTo(&_scaleAnimation, _scale, pressed ? 0.97 : 1.0);
    update();
}

void LanguageCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _setPressed(true);
}

void LanguageCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends the release to the widget that took the press even when the pointer has left it,
    // hence the test.
    const bool inside = rect().contains(event->position().toPoint());
    // Done before the action, which may navigate away from this screen.
    _setPressed(false);
    // Released outside the card: a cancelled press.
    if (inside && _action)
        _action();
}

void LanguageCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // Moves the origin to the centre and back, so the card shrinks evenly. At 0.97 a 180 wide card
    // draws in by 2.7 on each side.
    p.translate(c);
    p.scale(_scale, _scale);
    p.translate(-c);
    const qreal borderWidth = _pressed ? 1.5 : 1.0;
    // A pen draws half its width on either side of the path. Pulling the box in by that half, 0.75
    // for the pressed 1.5 border, keeps the outline from being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath card;
    card.addRoundedRect(box, AppCorner::panel, AppCorner::panel);
    const KitColors k = kit::colors(this);
    QColor fill = k.card;
    // The pressed tint is only 8% opaque, so the plain card colour goes down first; otherwise the
    // page behind would show through.
    if (_pressed) {
        p.fillPath(card, fill);
        fill = kit::withOpacity(k.primary, 0.08);
    }
    p.fillPath(card, fill);
    p.setPen(QPen(_pressed ? k.primary : k.border, borderWidth));
    p.drawPath(card);

    // The language icon tile: soft accent, solid while pressed.
    const qreal blockHeight = 52 + 12 + 22 + 4 + 16;
    // Centres the block of icon, label and subtitle with their gaps, 106 in all: a card 150 high
    // starts it at 22. A change to any size drawn below must be made in that sum too.
    qreal y = (height() - blockHeight) / 2;
    const QRectF tile((width() - 52) / 2.0, y, 52, 52);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, AppCorner::tile, AppCorner::tile);
    // The kit's tile tones: soft accent, solid while pressed.
    _tile->setTone(_pressed ? VIconTileTone::accentSolid : VIconTileTone::accentSoft);
    // The colours are read after the tone is set, so they match the current press state.
    p.fillPath(tilePath, _tile->fillColor());
    // An inset of 14 on each side of the 52 tile leaves 24 for the icon.
    MaterialIcon::paint(p, tile.adjusted(14, 14, -14, -14), MaterialIcon::language, _tile->iconColor());
    y += 52 + 12;
    p.setPen(k.text);
    p.setFont(AppFonts::font(AppFonts::family, 18, 700));
    p.drawText(QRectF(8, y, width() - 16, 22), Qt::AlignCenter, _label);
    y += 22 + 4;
    p.setPen(AppColors::muted);
    p.setFont(AppFonts::font(AppFonts::family, 12, 500));
    p.drawText(QRectF(8, y, width() - 16, 16), Qt::AlignCenter, _subtitle);
}

LanguagePickerScreen::LanguagePickerScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("languagePicker"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    // Belongs to no widget at first; it is handed to the outer layout once filled. The stretches
    // above and below then keep it in the middle.
    auto *column = columnIn(nullptr);
    column->addWidget(new VLogoDot(72, VLogoTone::accent, QStringLiteral("ف"), this), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    // The product's name in Arabic, and the prompt in both languages, whatever the language.
    _name = new QLabel(QStringLiteral("فيلمورا"), this);
    _name->setAlignment(Qt::AlignCenter);
    column->addWidget(_name);
    column->addSpacing(8);
    _prompt = new QLabel(QStringLiteral("Choose Language · اختر اللغة"), this);
    _prompt->setAlignment(Qt::AlignCenter);
    column->addWidget(_prompt);
    column->addSpacing(32);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    // Each card names its language in that language, with the other language as subtitle, so
    // readers of either can tell them apart.
    _arabic = new LanguageCard(QStringLiteral("العربية"), QStringLiteral("Arabic"), [this] { _choose(QStringLiteral("ar")); }, this);
    _arabic->setObjectName(QStringLiteral("arabicCard"));
    _english = new LanguageCard(QStringLiteral("English"), QStringLiteral("إنجليزي"), [this] { _choose(QStringLiteral("en")); }, this);
    _english->setObjectName(QStringLiteral("englishCard"));
    cards->addWidget(_arabic);
    cards->addWidget(_english);
    // A widget rather than a bare layout, because width limits can be set only on a widget.
    auto *holder = new QWidget(this);
    holder->setLayout(cards);
    holder->setMaximumWidth(420);
    column->addWidget(holder, 0, Qt::AlignHCenter);
    holder->setMinimumWidth(320);
    outer->addLayout(column);
    outer->addStretch(1);
    ResponsiveContext::watchTheme(this, [this](const ThemeData &) { _restyle(); });
    // Styles the labels now, without relying on a theme change to do it.
    _restyle();
}

// The colours are written into the style sheets as text, so they do not follow the theme and have
// to be set again.
void LanguagePickerScreen::_restyle()
{
    const KitColors k = kit::colors(this);
    _name->setFont(AppFonts::font(AppFonts::family, 26, 800));
    _name->setStyleSheet(QStringLiteral("color: %1;").arg(kit::css(k.text)));
    _prompt->setFont(AppFonts::font(AppFonts::family, 14, 500));
    _prompt->setStyleSheet(QStringLiteral("color: %1;").arg(kit::css(k.muted)));
}

void LanguagePickerScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kit::colors(this).background);
}

// Without a scope there is neither a locale to set nor a router to ask, so the tap has no effect.
void LanguagePickerScreen::_choose(const QString &languageCode)
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    // Applied at once (stored in the background), so the onboarding already speaks it.
    scope->notifier(localeProvider)->setLocale(Locale(languageCode));
    scope->read(routerProvider)->goNamed(QStringLiteral("onboarding"));
}

namespace {
// Ties the path to this screen, built anew at each call and without a parent, so the caller has to
// take it over.
const ScreenRegistration languagePickerRoutes{
    {"/language-picker", [](const RouteMatch &) -> QWidget * { return new LanguagePickerScreen; }},
};
} // namespace

} // namespace velmora
