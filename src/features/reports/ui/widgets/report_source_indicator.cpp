/*
 * Draws a strip whose chip names the source of a report's figures and, over local figures, a
 * warning about skipped lines. The constructor builds the child widgets once with empty texts, and
 * _refresh() then fills them from _source, _computedAt and _skipped. Whatever changes one of those
 * three fields must end in _refresh(), as setSource() and the coroutine _watchSkipped() do. The
 * skipped count arrives after construction, so the warning stays hidden until the read completes.
 * The text getters read the child widgets back rather than working the texts out again.
 */
#include "features/reports/ui/widgets/report_source_indicator.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/report_colors.h"
#include "core/utils/while_alive.h"
#include "features/reports/providers/report_frame_texts.h"
#include "features/reports/providers/report_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_text.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The rounded chip; a tap runs its action, when it has one.
class SourceChip : public QWidget {
public:
    explicit SourceChip(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_Hover); }

    // _refresh() assigns this and then calls update(), because changing a plain field does not
    // repaint the chip.
    QColor fill;
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Capped at half the height so the corner arcs never overlap: a chip 20 pixels high gets a
        // radius of 10 at most.
        const qreal radius = qMin<qreal>(ReportShape::sourceChipRadius, height() / 2.0);
        path.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(path, fill);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release can arrive after the pointer was dragged off the chip, so the position is
        // checked and dragging away cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

} // namespace

ReportSourceIndicator::ReportSourceIndicator(ReportSource source, std::optional<QDateTime> computedAt, std::function<void()> onRevert,
                                             QWidget *parent)
    : QWidget(parent), _source(source), _computedAt(std::move(computedAt)), _onRevert(std::move(onRevert))
{
    setObjectName(QStringLiteral("reportSourceIndicator"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = columnIn(this, QMargins(16, 6, 16, 10), 4);

    // Icon and text share this container so that _refresh() can hide or show the whole line with
    // one call.
    _warning = new QWidget(this);
    auto *warningRow = rowIn(_warning, {}, 6);
    _warningIcon = new MaterialIconView(MaterialIcon::warning, 16, theme->colorScheme.error, _warning);
    warningRow->addWidget(_warningIcon);
    _warningText = elidedLine(new VText(QString(), theme->textTheme.bodySmall.withColor(theme->colorScheme.error), _warning));
    _warningText->setObjectName(QStringLiteral("skippedLinesWarning"));
    warningRow->addWidget(_warningText, 1);
    column->addWidget(_warning);

    auto *chip = new SourceChip(this);
    // The member is a plain QWidget pointer because SourceChip is local to this source file.
    // _refresh() casts it back, so nothing but a SourceChip may be stored here.
    _chip = chip;
    _chip->setObjectName(QStringLiteral("reportSourceChip"));
    auto *chipRow = rowIn(_chip, QMargins(12, 6, 12, 6), 6);
    _chipIcon = new MaterialIconView(MaterialIcon::phoneAndroid, 16, QColor(), _chip);
    chipRow->addWidget(_chipIcon);
    _chipText = new VText(QString(), theme->textTheme.labelMedium, _chip);
    _chipText->setMaxLines(1);
    chipRow->addWidget(_chipText);
    _freshness = new VText(QString(), theme->textTheme.labelSmall, _chip);
    _freshness->setObjectName(QStringLiteral("reportFreshness"));
    _freshness->setMaxLines(1);
    chipRow->addWidget(_freshness);
    _close = new MaterialIconView(MaterialIcon::close, 14, QColor(), _chip);
    chipRow->addWidget(_close);
    // The source is tested at the moment of the tap, so setSource() needs no rewiring. Under local
    // figures, or without a callback, a tap does nothing. The tap leaves _source as it is; the
    // strip changes only when setSource() is called.
    chip->onTap = whileAlive(this, [this] {
        if (_source == ReportSource::server && _onRevert)
            _onRevert();
    });
    auto *chipLine = new QHBoxLayout;
    chipLine->setContentsMargins(0, 0, 0, 0);
    chipLine->addWidget(_chip);
    // The stretch takes the spare width, so the chip keeps its natural width at the leading edge.
    chipLine->addStretch(1);
    column->addLayout(chipLine);

    ResponsiveContext::watchTheme(this, whileAlive(this, [this](const ThemeData &) { _refresh(); }));
    // This must come after the children are built, because _refresh() dereferences every one of
    // them.
    _refresh();
    _watchSkipped();
}

// Reads the skipped count once per widget, started by the constructor. Without a provider scope it
// ends at once and _skipped stays 0, which means no warning.
QCoro::Task<void> ReportSourceIndicator::_watchSkipped()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    // The widget may be destroyed while the read is pending. This guard lives in the coroutine and
    // turns null then, whereas a bare "this" would dangle.
    QPointer<ReportSourceIndicator> self(this);
    QFuture<qint64> reading = scope->read(skippedVoucherLinesProvider);
    qint64 count = 0;
    try {
        count = co_await reading;
    } catch (...) {
        // A failed read counts as nothing skipped, so the strip shows no warning instead of an
        // error.
        count = 0;
    }
    // No member may be touched between the await and this check.
    if (!self)
        co_return;
    self->_skipped = count;
    self->_refresh();
}

// Leaves _skipped alone, so going from server back to local figures brings the warning back
// without another read.
void ReportSourceIndicator::setSource(ReportSource source, std::optional<QDateTime> computedAt)
{
    _source = source;
    _computedAt = std::move(computedAt);
    _refresh();
}

QString ReportSourceIndicator::sourceText() const
{
    return _chipText->text();
}

QString ReportSourceIndicator::freshnessText() const
{
    // isHidden() reports only an explicit hide, unlike isVisible(), which is also false while a
    // parent is not on screen. The getter therefore works before the window is shown.
    return _freshness->isHidden() ? QString() : _freshness->text();
}

bool ReportSourceIndicator::showsWarning() const
{
    return !_warning->isHidden();
}

QString ReportSourceIndicator::warningText() const
{
    return showsWarning() ? _warningText->text() : QString();
}

// Sets every text, colour and visibility anew from the fields, the theme and the language, so it
// can be called repeatedly and in any state.
void ReportSourceIndicator::_refresh()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const ColorScheme &scheme = theme->colorScheme;
    const bool server = _source == ReportSource::server;
    const QColor foreground = server ? scheme.onPrimaryContainer : scheme.onSurface;
    auto *chip = static_cast<SourceChip *>(_chip);
    chip->fill = server ? scheme.primaryContainer : scheme.surfaceContainerHighest;
    chip->setCursor(server ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _chipIcon->setIcon(server ? MaterialIcon::cloudDone : MaterialIcon::phoneAndroid);
    _chipIcon->setColor(foreground);
    _chipText->setTextStyle(theme->textTheme.labelMedium.withColor(foreground));
    const bool arabic = !ctx.l10n()->isEnglish();
    _chipText->setText(server ? ReportFrameTexts::serverSource(arabic) : ReportFrameTexts::localSource(arabic));
    // The system time is only a fallback; within a scope the clock provider decides what "now" is,
    // and so the age shown.
    QDateTime now = QDateTime::currentDateTime();
    if (auto *scope = ProviderScope::of(this))
        now = scope->read(clockProvider)->now();
    const std::optional<QString> label = ReportFrameTexts::freshnessLabel(_computedAt, now, arabic);
    // A copy is faded, because the close mark below still needs the foreground at full strength.
    QColor faded = foreground;
    faded.setAlphaF(0.7);
    _freshness->setTextStyle(theme->textTheme.labelSmall.withColor(faded));
    _freshness->setText(label.value_or(QString()));
    _freshness->setVisible(label.has_value());
    _close->setColor(foreground);
    _close->setVisible(server);
    _warningIcon->setColor(scheme.error);
    _warningText->setTextStyle(theme->textTheme.bodySmall.withColor(scheme.error));
    _warningText->setText(ReportFrameTexts::skippedLinesWarning(_skipped, arabic));
    // With 3 skipped lines the warning shows over local figures and hides over server figures;
    // with 0 it hides in both cases.
    _warning->setVisible(!server && _skipped > 0);
    chip->update();
}

} // namespace velmora
