/*
 * Maps a return's status text to a label and colour, and draws both as a tinted box. A badge
 * caches that look in _look, which _refresh recomputes when the status or the language changes;
 * sizing and painting then read the cached label. The text style is not cached but derived again
 * when it is needed. The static sizeFor and paint take what they need as arguments, so a card that
 * paints itself gets the same box without a badge widget.
 */
#include "features/returns/ui/widgets/return_status_badge.h"

#include "core/theme/app_metrics.h"
#include "core/theme/return_colors.h"
#include "core/utils/while_alive.h"
#include "features/returns/data/return_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/capsule_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace velmora {

namespace {

constexpr qreal kPadH = 7;
constexpr qreal kPadV = 2;
constexpr qreal kTintAlpha = 0.15;

} // namespace

// The comparison is exact, so a status in another letter case falls through to the last return and
// is shown as it came.
ReturnStatusLook returnStatusLook(const QString &status, const QWidget *context)
{
    const ResponsiveContext ctx(context);
    if (status == ReturnStatus::draft)
        return {ctx.text(QStringLiteral("Draft"), QStringLiteral("مسودة")), ReturnColors::draft};
    if (status == ReturnStatus::approved)
        return {ctx.text(QStringLiteral("Approved"), QStringLiteral("معتمد")), ReturnColors::approved};
    if (status == ReturnStatus::reversed)
        return {ctx.text(QStringLiteral("Reversed"), QStringLiteral("معكوس")), ReturnColors::reversed};
    return {status, ReturnColors::other};
}

ReturnStatusBadge::ReturnStatusBadge(QString status, QWidget *parent) : QWidget(parent), _status(std::move(status))
{
    setObjectName(QStringLiteral("returnStatusBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ResponsiveContext::watchL10n(this, whileAlive(this, [this](const AppLocalizations &) { _refresh(); }));
    _refresh();
}

void ReturnStatusBadge::setStatus(QString status)
{
    _status = std::move(status);
    _refresh();
}

void ReturnStatusBadge::_refresh()
{
    // The look comes first: updateGeometry makes the layout ask for sizeHint, which measures the
    // new label.
    _look = returnStatusLook(_status, this);
    updateGeometry();
    update();
}

TextStyle ReturnStatusBadge::labelStyle(const QWidget *context)
{
    TextStyle style = ResponsiveContext(context).textTheme().labelSmall.withWeight(600);
    style.letterSpacing = 0;
    style.height = 1.3;
    return style;
}

QSizeF ReturnStatusBadge::sizeFor(const QString &label, const TextStyle &style)
{
    // Width and height are rounded up before the padding is added, so a label 30.2 wide and 14.3
    // high gives 31 + 14 = 45 by 15 + 4 = 19.
    const QFontMetricsF metrics(style.font());
    return {std::ceil(metrics.horizontalAdvance(label)) + 2 * kPadH, std::ceil(style.lineHeight()) + 2 * kPadV};
}

void ReturnStatusBadge::paint(QPainter &painter, const QRectF &box, const ReturnStatusLook &look, const TextStyle &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = look.colour;
    fill.setAlphaF(kTintAlpha);
    kit::fillTextBox(painter, box, AppCorner::tag, fill, style.font(), look.colour, look.label);
    painter.restore();
}

QSize ReturnStatusBadge::sizeHint() const
{
    return sizeFor(_look.label, labelStyle(this)).toSize();
}

void ReturnStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), _look, labelStyle(this));
}

} // namespace velmora
