/*
 * Paints rounded, tinted capsules that hold an optional icon and one line of text, and picks the
 * tint for a stock state. The base tag lays out its icon and label once, in its constructor, and
 * its paint step adds the fill behind them. The expiry badge is the same tag made through a
 * factory, which first works out the days left and makes no widget when there is nothing to show.
 */
#include "features/products/ui/widgets/product_tag.h"

#include "core/theme/app_metrics.h"
#include "features/products/providers/product_display.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

// In stock leaves the switch and takes the final return, which also gives a value outside the
// listed states the ok tint.
ToneColors productStockTone(ProductStockState state, const KitColors &k)
{
    switch (state) {
    case ProductStockState::out:
        return k.badgeDanger;
    case ProductStockState::low:
        return k.badgeWarn;
    case ProductStockState::inStock:
        break;
    }
    return k.badgeOk;
}

namespace {

constexpr MaterialIcon kSchedule{0xe8b5};

} // namespace

ProductTag::ProductTag(const QString &text, ToneColors tone, Options options, QWidget *parent)
    : QWidget(parent), _tone(std::move(tone))
{
    // Clicks go through to the widget below, so a tag lying on a tappable row does not swallow the
    // row's tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = rowIn(this, QMargins(7, 2, 7, 2), 4);
    if (options.icon)
        row->addWidget(new MaterialIconView(*options.icon, AppTypeSize::small, _tone.foreground, this));
    const TextStyle style = kit::textStyle(AppTypeSize::caption, options.bold ? 700 : 600, 1.4, _tone.foreground, 0,
                                           options.mono);
    _label = new VText(text, style, this);
    _label->setMaxLines(1);
    // Figures and codes keep their left-to-right order when the surrounding layout is Arabic.
    if (options.mono)
        _label->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(_label);
    // The width never grows past the size hint, so the capsule hugs its text instead of stretching
    // with the row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString ProductTag::text() const
{
    return _label->text();
}

void ProductTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), AppCorner::chip, AppCorner::chip);
    p.fillPath(shape, _tone.fill);
}

// The caller must expect null. Minus 1 day gives the red Expired badge, while 0 still counts as
// valid and reads "0 days left".
ExpiryBadge *ExpiryBadge::create(const QDateTime &expiry, const QDate &today, QWidget *parent)
{
    const std::optional<qint64> days = ProductDisplay::expiryBadgeDays(expiry, today);
    if (!days)
        return nullptr;
    const ResponsiveContext ctx(parent);
    const KitColors k = kit::colors(parent);
    if (*days < 0)
        return new ExpiryBadge(*days, ctx.text(QStringLiteral("Expired"), QStringLiteral("منتهي الصلاحية")), k.badgeDanger,
                               MaterialIcon::errorOutline, parent);
    return new ExpiryBadge(*days,
                           QString::number(*days) + QLatin1Char(' ')
                               + ctx.text(QStringLiteral("days left"), QStringLiteral("يوم متبقي")),
                           k.badgeWarn, kSchedule, parent);
}

ExpiryBadge::ExpiryBadge(qint64 days, const QString &text, ToneColors tone, MaterialIcon icon, QWidget *parent)
    : ProductTag(text, std::move(tone), {.icon = icon}, parent), _days(days)
{
    setObjectName(QStringLiteral("expiryBadge"));
}

} // namespace velmora
