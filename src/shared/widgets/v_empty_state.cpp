/*
 * Stacks an icon tile, a title and the optional subtitle and button in a dashed card, and centres
 * that card on a page inside the scroll area. The constructor builds the whole tree once, and
 * _restyle() sets the title's style then and again on a theme change. The icon tile takes its
 * colours from the static toneFill() and toneColor(), which both read the tone table through
 * toneColors().
 */
#include "shared/widgets/v_empty_state.h"
#include "core/theme/app_metrics.h"

#include "core/theme/app_theme.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QPainter>

namespace velmora {


namespace {

// The square tile behind the icon. It keeps its own copy of the options, so painting does not
// depend on the caller's object; with neither icon set, the tile is painted empty.
class ToneBox : public QWidget {
public:
    ToneBox(const VEmptyStateOptions &options, QWidget *parent) : QWidget(parent), _options(options) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF box = kit::fillIconTile(p, rect(), AppCorner::panel, VEmptyState::toneFill(_options.tone), 28);
        const QColor c = VEmptyState::toneColor(_options.tone);
        if (_options.dsIcon)
            VIconPainter::paint(p, box, *_options.dsIcon, c);
        else if (_options.icon)
            MaterialIcon::paint(p, box, *_options.icon, c);
    }

private:
    VEmptyStateOptions _options;
};

// The tones are the same in both themes.
ToneColors toneColors(VEmptyTone tone)
{
    const KitColors &k = AppTheme::shared(Brightness::light).kit;
    switch (tone) {
    case VEmptyTone::neutral:
        return k.emptyNeutral;
    case VEmptyTone::accent:
        return k.emptyAccent;
    case VEmptyTone::warn:
        return k.emptyWarn;
    case VEmptyTone::danger:
        return k.emptyDanger;
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

} // namespace

QColor VEmptyState::toneFill(VEmptyTone tone)
{
    return toneColors(tone).fill;
}

QColor VEmptyState::toneColor(VEmptyTone tone)
{
    return toneColors(tone).foreground;
}

VEmptyState::VEmptyState(const QString &title, const VEmptyStateOptions &options, QWidget *parent)
    : QScrollArea(parent), _options(options)
{
    setFrameShape(QFrame::NoFrame);
    // The page grows to fill the viewport, which gives the stretches around the card room to
    // centre it; when the viewport is too short for the page, it scrolls.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);

    // The margins outside and inside the card add up to 52 pixels at each end when compact (24 +
    // 28) and to 80 otherwise (40 + 40).
    const int outerV = _options.compact ? 24 : 40;
    const int innerV = _options.compact ? 28 : 40;

    auto *body = new QWidget;
    auto *column = columnIn(body);
    column->addWidget(new ToneBox(_options, body), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    // Starts with a default style; the _restyle() call at the end of the constructor gives it the
    // real one.
    _title = new VText(title, TextStyle(), body);
    _title->setAlignment(Qt::AlignHCenter);
    column->addWidget(_title);
    // Without a subtitle the spacing is left out too, and subtitleText() stays null; the action
    // button below follows the same pattern.
    if (!_options.subtitle.isEmpty()) {
        column->addSpacing(8);
        _subtitle = new VText(_options.subtitle, kit::textStyle(12.5, 400, 1.6, kit::colors(this).muted), body);
        _subtitle->setAlignment(Qt::AlignHCenter);
        column->addWidget(_subtitle);
    }
    if (!_options.actionLabel.isEmpty() && _options.onAction) {
        column->addSpacing(16);
        _action = new VButton(_options.actionLabel, _options.onAction, {.variant = VButtonVariant::primary, .size = VButtonSize::sm}, body);
        column->addWidget(_action, 0, Qt::AlignHCenter);
    }

    _card = new VCard(body, {.padding = QMargins(24, innerV, 24, innerV), .dashed = true});
    _card->setMaximumWidth(360);
    _card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *outer = columnIn(page, QMargins(16, outerV, 16, outerV));
    outer->addStretch(1);
    outer->addWidget(_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // The page was made without a parent; setWidget() makes the scroll area its owner.
    setWidget(page);

    kit::followTheme(this, [this] { _restyle(); });
    _restyle();
}

void VEmptyState::_restyle()
{
    _title->setTextStyle(kit::textStyle(15, 700, 1.35, kit::colors(this).text));
}

} // namespace velmora
