/*
 * Shows how far a count has got and its totals, without keeping any count itself. The caller works
 * out the texts, figures and colours and hands them over through setProgress, setTexts and
 * setFigures, as often as they change. The percentage text and the bar's ratio arrive as separate
 * values, so the caller has to keep them in step. Completing runs the callback given to the totals
 * bar, and the button stays busy for as long as the caller says so.
 */
#include "features/stock_take/ui/widgets/count_progress_parts.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

constexpr int kBarHeight = 6;

} // namespace

// A thin, fully rounded bar filled to a ratio.
class CountProgressLine : public QWidget {
public:
    // Only the height is fixed; the width comes from the layout.
    explicit CountProgressLine(QWidget *parent) : QWidget(parent) { setFixedHeight(kBarHeight); }
    void setRatio(double ratio)
    {
        // A ratio outside the range is cut to its ends: 1.2 fills the whole bar and -0.1 leaves it
        // empty.
        _ratio = std::clamp(ratio, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KitColors &kit = ResponsiveContext(this).theme()->kit;
        const QRectF box(rect());
        kit::fillCapsule(p, box, kit.hover);
        // At 0 the track stays as it is, with no capsule of zero width drawn over it.
        if (_ratio <= 0)
            return;
        // At a ratio of 0.25 a bar 200 wide is filled over 50: from 0 to 50, or from 150 to 200
        // when laid out right to left.
        QRectF filled = box;
        filled.setWidth(box.width() * _ratio);
        // The bar fills from the start of the line: from the right in Arabic.
        if (layoutDirection() == Qt::RightToLeft)
            filled.moveRight(box.right());
        kit::fillCapsule(p, filled, kit.primary);
    }

private:
    double _ratio = 0.0;
};

CountProgressStrip::CountProgressStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("countProgress"));
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    auto *column = columnIn(this, {}, 8);
    auto *row = new QHBoxLayout;
    _text = new VText(QString(), ctx.textTheme().bodyMedium.withColor(kit.textSoft), this);
    _text->setObjectName(QStringLiteral("countProgressText"));
    // The stretch gives the text the free width, which keeps the percentage at the end of the row.
    row->addWidget(_text, 1);
    _percent = new VMonoText(QString(), {.size = VMonoSize::md, .fontWeight = 700, .color = kit.primary}, this);
    _percent->setObjectName(QStringLiteral("countProgressPercent"));
    row->addWidget(_percent);
    column->addLayout(row);
    _line = new CountProgressLine(this);
    column->addWidget(_line);
}

void CountProgressStrip::setProgress(const QString &text, const QString &percent, double ratio)
{
    _text->setText(text);
    _percent->setText(percent);
    _line->setRatio(ratio);
}

CountTotalsBar::CountTotalsBar(int inset, std::function<void()> onComplete, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("countBottomBar"));
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    auto *bottom = columnIn(this, QMargins(inset, 10, inset, 14), 10);
    auto *stats = rowIn(nullptr, {}, 16);
    // Builds a figure above its label, stores both widgets through the addresses passed in, and
    // returns their layout for the caller to place. The widgets get the bar as parent because the
    // layout has no widget of its own yet. kit is captured by reference, so the lambda must not
    // outlive the constructor.
    const auto miniStat = [this, &kit](VMonoText **value, VText **label, const char *name) {
        auto *box = columnIn(nullptr, {}, 2);
        *value = new VMonoText(QStringLiteral("0"), {.size = VMonoSize::lg, .fontWeight = 700, .color = kit.primaryDeep}, this);
        (*value)->setObjectName(QLatin1String(name));
        (*value)->setAlignment(Qt::AlignHCenter);
        box->addWidget(*value);
        *label = new VText(QString(), ResponsiveContext(this).textTheme().labelSmall.withColor(kit.muted), this);
        (*label)->setAlignment(Qt::AlignHCenter);
        box->addWidget(*label);
        return box;
    };
    stats->addLayout(miniStat(&_matchedValue, &_matchedLabel, "countMatched"), 1);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    // The visible line is the background of the one pixel wide frame.
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(kit.border.name()));
    stats->addWidget(divider);
    // The same stretch as the first half, so both share the width equally around the divider.
    stats->addLayout(miniStat(&_varianceValue, &_varianceLabel, "countWithVariance"), 1);
    bottom->addLayout(stats);
    _complete = new VButton(QString(), std::move(onComplete),
                            {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::checkCircle}, this);
    _complete->setObjectName(QStringLiteral("countComplete"));
    bottom->addWidget(_complete);
}

// Changes the words only, so it can be called again for another language without losing the
// figures.
void CountTotalsBar::setTexts(const QString &matched, const QString &withVariance, const QString &complete)
{
    _matchedLabel->setText(matched);
    _varianceLabel->setText(withVariance);
    _complete->setLabel(complete);
}

// The matched figure takes its colour from the theme at each call, the other from the caller.
// While completing is true the button is disabled, so that a second tap cannot start the
// completion again; a later call with false has to release it.
void CountTotalsBar::setFigures(int matched, int withVariance, const QColor &varianceColor, bool completing)
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    _matchedValue->setText(QString::number(matched));
    _varianceValue->setText(QString::number(withVariance));
    _varianceValue->setOptions({.size = VMonoSize::lg, .fontWeight = 700, .color = varianceColor});
    _matchedValue->setOptions({.size = VMonoSize::lg, .fontWeight = 700, .color = kit.primaryDeep});
    _complete->setLoading(completing);
    _complete->setEnabled(!completing);
}

} // namespace velmora
