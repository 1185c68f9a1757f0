#include "features/reconcile/ui/widgets/reconcile_bars.h"

#include "core/theme/kit_colors.h"
#include "features/reconcile/ui/screens/reconcile_screen_tones.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/share_bar.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

_ActionBar::_ActionBar(const DivergenceReport &report, std::function<void()> onSafe, std::function<void()> onFixAll,
                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reconcileActionBar"));
    const ResponsiveContext ctx(this);
    auto *column = columnIn(this, QMargins(16, 12, 16, 12), 8);
    auto *row = rowIn(nullptr, {}, 10);
    const int safe = report.summary.safeAutoFixable;
    if (safe > 0) {
        _safe = new VButton(QStringLiteral("إصلاح الآمن (") + QString::number(safe) + QStringLiteral(")"), std::move(onSafe),
                            {.variant = VButtonVariant::outlineAccent, .size = VButtonSize::lg, .expanded = true}, this);
        _safe->setObjectName(QStringLiteral("safeFix"));
        row->addWidget(_safe, 1);
    }
    _fixAll = new VButton(QStringLiteral("إصلاح الكل — السيرفر هو المرجع (") + QString::number(report.divergences.size())
                              + QStringLiteral(")"),
                          std::move(onFixAll), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true}, this);
    _fixAll->setObjectName(QStringLiteral("fixAll"));
    row->addWidget(_fixAll, 1);
    column->addLayout(row);
    const auto manual = std::count_if(report.divergences.begin(), report.divergences.end(),
                                      [](const Divergence &d) { return d.severity == DivergenceSeverity::manual; });
    if (manual > 0) {
        _manual = new VText(QStringLiteral("⚠️ ") + QString::number(manual)
                                + QStringLiteral(" عنصر مصنّف يدوياً — الإصلاح الشامل يعالج ما يمكن منه ويعرض سبب الباقي"),
                            ctx.textTheme().bodySmall.withColor(ReconcileScreenTones::get().amber).withWeight(600), this);
        _manual->setObjectName(QStringLiteral("manualWarning"));
        column->addWidget(_manual);
    }
}

void _ActionBar::setBusy(bool busy)
{
    if (_safe)
        _safe->setEnabled(!busy);
    _fixAll->setEnabled(!busy);
    _fixAll->setLoading(busy);
}

void _ActionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const KitColors k = kit::colors(this);
    p.fillRect(rect(), k.surface);
    p.fillRect(QRect(0, 0, width(), 1), k.border);
}

_ProgressBanner::_ProgressBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reconcileProgress"));
    const ResponsiveContext ctx(this);
    auto *column = columnIn(this, QMargins(16, 10, 16, 12), 8);
    auto *row = rowIn(nullptr, {}, 10);
    auto *ring = new BusyRing(16, this);
    ring->setColor(ReconcileScreenTones::get().teal);
    row->addWidget(ring);
    _label = new VText(QString(), ctx.textTheme().bodyMedium, this);
    _label->setMaxLines(1);
    _label->setElide(true);
    row->addWidget(_label, 1);
    _count = new VMonoText(QStringLiteral("0 / 0"), {.size = VMonoSize::sm, .fontWeight = 700, .color = ReconcileScreenTones::get().teal}, this);
    row->addWidget(_count);
    column->addLayout(row);
    column->addSpacing(4); // the bar is painted here
}

qreal _ProgressBanner::fraction() const
{
    if (_progress.total == 0)
        return 1;
    return std::clamp(qreal(_progress.done) / qreal(_progress.total), qreal(0), qreal(1));
}

void _ProgressBanner::setProgress(const ReconcileProgress &progress)
{
    _progress = progress;
    _label->setText(progress.label);
    _count->setText(QString::number(progress.done) + QStringLiteral(" / ") + QString::number(progress.total));
    update();
}

void _ProgressBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    p.fillRect(rect(), k.surface);
    p.fillRect(QRect(0, 0, width(), 1), k.border);
    ShareBar::paint(p, QRectF(16, height() - 16, width() - 32, 4), fraction(),
                    {.fill = ReconcileScreenTones::get().teal, .track = k.hover}, layoutDirection() == Qt::RightToLeft);
}

} // namespace velmora
