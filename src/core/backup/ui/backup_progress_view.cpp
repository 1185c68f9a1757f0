/*
 * Shows a backup or restore as a line of text above a rounded bar. Provider updates and language
 * changes both go through _show, which stores the progress, rewrites the label, schedules a
 * repaint and records the percentage. paintEvent reads only that recorded percentage, so the bar
 * and the label agree. A theme change restyles the label directly.
 */
#include "core/backup/ui/backup_progress_view.h"

#include "core/backup/local_backup_providers.h"
#include "core/platform/provider_scope.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace {
constexpr int kBarHeight = 6;
constexpr int kGap = 8;
} // namespace

BackupProgressView::BackupProgressView(ProviderScope *scope, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    // The bottom margin of 6 + 8 = 14 pixels keeps the label clear of the bar, which is painted
    // and not part of the layout.
    column->setContentsMargins(0, 0, 0, kBarHeight + kGap);
    _label = new VText(QString(), ResponsiveContext(this).textTheme().bodyMedium, this);
    _label->setAlignment(Qt::AlignHCenter);
    column->addWidget(_label);
    ResponsiveContext::watchTheme(this, [this](const ThemeData &theme) { _label->setTextStyle(theme.textTheme.bodyMedium); });
    // The stored progress is shown again because the label text was chosen for the previous
    // language.
    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) { _show(_progress); });
    if (scope)
        scope->watch(this, backupProgressProvider, [this](const BackupProgress &p) { _show(p); });
}

QSize BackupProgressView::sizeHint() const
{
    return QSize(320, _label->sizeHint().height() + kGap + kBarHeight);
}

void BackupProgressView::_show(const BackupProgress &progress)
{
    _progress = progress;
    const ResponsiveContext ctx(this);
    const QString what = progress.operation == BackupProgress::Operation::restore
                             ? ctx.text(QStringLiteral("Restoring the backup…"), QStringLiteral("جارٍ استعادة النسخة الاحتياطية…"))
                             : ctx.text(QStringLiteral("Saving a backup…"), QStringLiteral("جارٍ حفظ نسخة احتياطية…"));
    // With no operation the percentage is taken as 0 without consulting percent().
    const int percent = progress.operation == BackupProgress::Operation::none ? 0 : progress.percent();
    _label->setText(what + QStringLiteral("  ") + QString::number(percent) + QStringLiteral(" %"));
    update();
    // The recorded value starts at -1, so the first call emits even for 0; repeats of the same
    // percentage stay silent. It is stored before the signal, so a slot already sees the new
    // value.
    if (percent != _shownPercent) {
        _shownPercent = percent;
        Q_EMIT percentChanged(percent);
    }
}

void BackupProgressView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors &k = ResponsiveContext(this).theme()->kit;
    const QRectF track(0, height() - kBarHeight, width(), kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(k.hover);
    p.drawRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
    // Before the first _show the value is -1, which counts as 0 and leaves just the empty track.
    const int percent = _shownPercent < 0 ? 0 : _shownPercent;
    if (percent <= 0)
        return;
    // At 25 percent a 200-pixel track gets a fill 50 wide, covering 0 to 50, or 150 to 200 when
    // the layout runs right to left.
    QRectF fill = track;
    fill.setWidth(track.width() * percent / 100.0);
    // The bar grows from the reading direction's start.
    if (layoutDirection() == Qt::RightToLeft)
        fill.moveRight(track.right());
    p.setBrush(k.primary);
    p.drawRoundedRect(fill, kBarHeight / 2.0, kBarHeight / 2.0);
}

} // namespace velmora
