/*
 * Builds a card that sums up one scan, stacking a percentage, its bar, a few counts and the notes
 * in a single column. The constructor does all the building and there is no setter, so showing
 * another summary takes a new widget. The percentage text, the grade colour and the bar all derive
 * from percentage(), which keeps them in step, while the counts come straight from the stored
 * summary.
 */
#include "features/reconcile/ui/widgets/summary_header.h"

#include "core/theme/app_metrics.h"
#include "core/theme/reconcile_colors.h"
#include "features/reconcile/data/report_exporter.h"
#include "features/reconcile/ui/widgets/reconcile_ui.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/share_bar.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int kBarHeight = 6;

// Takes the quoted words from categoryLabel, so the sentence follows that label if its wording
// changes.
QString protectionText()
{
    return QStringLiteral("الحذف التلقائي للسجلات المحلية مُعطَّل دائماً. أي صف مكتوب عليه \"")
           + categoryLabel(DivergenceCategory::onlyLocal)
           + QStringLiteral("\" قد يكون موجوداً على السيرفر — راجعه على لوحة الأدمن قبل الحذف اليدوي.");
}

} // namespace

// The number arrives already formatted. Both children carry the same object names in each figure,
// so a search by name has to start from one particular _Figure.
_Figure::_Figure(const QString &label, const QString &valueText, const QColor &color, QWidget *parent)
    : QWidget(parent), _label(label), _valueText(valueText), _color(color)
{
    auto *row = rowIn(this, {}, 6);
    auto *value = new VMonoText(valueText, {.size = VMonoSize::md, .fontWeight = 700, .color = color}, this);
    value->setObjectName(QStringLiteral("figureValue"));
    row->addWidget(value, 0, Qt::AlignVCenter);
    auto *caption = new VText(label, ResponsiveContext(this).textTheme().bodySmall.withColor(kit::colors(this).muted), this);
    caption->setObjectName(QStringLiteral("figureLabel"));
    row->addWidget(caption, 0, Qt::AlignVCenter);
    // Fixed in both directions holds the figure at its size hint, so a layout can't stretch it and
    // pull the number away from its caption.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The parameter is moved into _summary before the body runs, so everything below must read the
// member; the parameter itself is left moved-from.
SummaryHeader::SummaryHeader(DivergenceSummary summary, QWidget *parent) : QWidget(parent), _summary(std::move(summary))
{
    setObjectName(QStringLiteral("summaryHeader"));
    const TextTheme theme = ResponsiveContext(this).textTheme();
    const KitColors kc = kit::colors(this);
    const ReconcileColors colors = ReconcileColors::of(reconcileBrightness(this));
    const QColor grade = percentageColor();

    // Made without a parent, since the card created at the end takes it in; the pieces below
    // become its children.
    auto *body = new QWidget();
    auto *column = columnIn(body, {}, 10);

    auto *caption = new VText(QStringLiteral("نسبة التطابق"), theme.bodySmall.withColor(kc.muted), body);
    caption->setObjectName(QStringLiteral("matchCaption"));
    column->addWidget(caption);

    auto *figureRow = rowIn(nullptr, {}, 2);
    auto *percent = new VMonoText(percentageText(), {.size = VMonoSize::hero, .fontWeight = 700, .color = grade}, body);
    percent->setObjectName(QStringLiteral("matchPercentage"));
    auto *sign = new VMonoText(QStringLiteral("%"), {.size = VMonoSize::lg, .fontWeight = 700, .color = grade}, body);
    sign->setObjectName(QStringLiteral("matchSign"));
    // The figure and its sign read left to right, also in the right-to-left screen.
    auto *figure = new QWidget(body);
    figure->setLayoutDirection(Qt::LeftToRight);
    auto *figureLine = rowIn(figure, {}, 2);
    figureLine->addWidget(percent, 0, Qt::AlignBottom);
    figureLine->addWidget(sign, 0, Qt::AlignBottom);
    figureRow->addWidget(figure, 0);
    // The stretch takes up the spare width, so the percentage stays at the start of the row, the
    // right edge in a right-to-left screen.
    figureRow->addStretch(1);
    column->addLayout(figureRow);

    auto *bar = new ShareBar(barFraction(), {.height = kBarHeight, .fill = grade, .track = kc.border}, body);
    bar->setObjectName(QStringLiteral("matchBar"));
    column->addWidget(bar);

    auto *figures = new QWidget(body);
    figures->setObjectName(QStringLiteral("figures"));
    auto *flow = new FlowLayout(figures, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    const QColor grey = kc.muted;
    // Appends to the layout and to _figures together, so figures() returns them in the order of
    // the calls below.
    auto add = [&](const QString &label, int value, const QColor &color) {
        auto *f = new _Figure(label, QString::number(value), color, figures);
        flow->addWidget(f);
        _figures.append(f);
    };
    add(QStringLiteral("محلي"), _summary.totalLocalRows, grey);
    add(QStringLiteral("سيرفر"), _summary.totalServerRows, grey);
    add(QStringLiteral("متطابق"), _summary.inSyncCount, colors.gradeGood);
    // A count of 0 stays grey; from 1 upwards it takes the good grade's colour.
    add(QStringLiteral("آمن للإصلاح"), _summary.safeAutoFixable, _summary.safeAutoFixable >= 1 ? colors.gradeGood : grey);
    column->addWidget(figures);

    _protection = new ReconcileNote(std::nullopt, ReconcileNoteTone::danger, QStringLiteral("حماية بياناتك"),
                                    protectionText(), body);
    column->addWidget(_protection);
    // For a complete scan _partial stays null. The fallback wording replaces only an absent
    // reason; one that is present is shown as it stands.
    if (_summary.partial) {
        _partial = new ReconcileNote(std::nullopt, ReconcileNoteTone::warn, std::nullopt,
                                     QStringLiteral("البيانات من السيرفر جُلبت جزئياً (")
                                         + _summary.partialReason.value_or(QStringLiteral("تفاصيل غير متاحة"))
                                         + QStringLiteral("). أعد المسح بعد استقرار الشبكة."),
                                     body);
        column->addWidget(_partial);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VCard(body, {}, this));
}

double SummaryHeader::percentage() const
{
    return reconcileMatchPercentage(_summary);
}

// Rounds for display only: 94.96 is shown as 95.0, yet colorFor receives 94.96 and answers with
// gradeFair.
QString SummaryHeader::percentageText() const
{
    return QString::number(percentage(), 'f', 1);
}

// The limits are tested from the highest down, so the second needs no upper bound: 90 fails the
// first test and stops at gradeFair.
QColor SummaryHeader::colorFor(double percentage)
{
    const ReconcileColors colors = ReconcileColors::of(Brightness::light);
    if (percentage >= 95)
        return colors.gradeGood;
    if (percentage >= 85)
        return colors.gradeFair;
    return colors.gradePoor;
}

QColor SummaryHeader::percentageColor() const
{
    return colorFor(percentage());
}

// 94.9 gives 0.949; the clamp keeps the bar inside its track should the percentage leave 0 to 100.
double SummaryHeader::barFraction() const
{
    return std::clamp(percentage() / 100.0, 0.0, 1.0);
}

} // namespace velmora
