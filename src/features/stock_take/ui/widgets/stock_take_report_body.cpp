/*
 * Shows a stock take report as one scrolling area: a header card, a summary, a row of view chips,
 * then the counted lines as table rows on a tablet or as cards otherwise. The constructor keeps
 * the take, works out its figures once, builds the block above the lines and ends in setView. That
 * filters the lines into _shown, drops the row widgets built so far and calls placeRows, which
 * positions everything by hand and keeps widgets only for the lines in view. Tapping a chip only
 * reports the wanted view through _onView; the lines change when setView is called.
 */
#include "features/stock_take/ui/widgets/stock_take_report_body.h"

#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "features/stock_take/ui/widgets/stock_take_widgets.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Width of each figure column, shared by the table's header and its rows. Both also use the same
// margins, spacing and name stretch, so change them together or the captions no longer stand over
// their figures.
constexpr int kFigureColumn = 76;
constexpr int kPhoneGap = 8;
// Added to the scrollable height below the last line, so the list can be scrolled a little past
// its end.
constexpr int kBottomRoom = 24;

const QString kAll = QStringLiteral("all");
const QString kMatched = QStringLiteral("matched");
const QString kVariance = QStringLiteral("variance");

// A thin upright line between figures.
class Separator : public QWidget {
public:
    // One pixel wide at a fixed height. The summary also turns one into a horizontal rule by
    // resetting its size afterwards.
    explicit Separator(int height, QWidget *parent) : QWidget(parent) { setFixedSize(1, height); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ResponsiveContext(this).theme()->kit.border);
    }
};

// The header of the tablet table: its top corners rounded, in the border colour.
class TableHeader : public QWidget {
public:
    explicit TableHeader(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("reportTableHeader"));
        const ResponsiveContext ctx(this);
        const auto theme = ctx.theme();
        const TextStyle caption = theme->textTheme.labelSmall.withColor(theme->kit.muted);
        auto *row = rowIn(this, QMargins(14, 10, 14, 10), 8);
        auto *products = new VText(ctx.text(QStringLiteral("Products"), QStringLiteral("المنتجات")), caption, this);
        row->addWidget(products, 3);
        for (const QString &name : {ctx.text(QStringLiteral("System Qty"), QStringLiteral("الكمية بالنظام")),
                                    ctx.text(QStringLiteral("Counted Qty"), QStringLiteral("الكمية المعدودة")),
                                    ctx.text(QStringLiteral("Variance"), QStringLiteral("الفرق"))}) {
            auto *column = new VText(name, caption, this);
            column->setAlignment(Qt::AlignHCenter);
            column->setMaxLines(2);
            column->setFixedWidth(kFigureColumn);
            row->addWidget(column);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KitColors &kit = ResponsiveContext(this).theme()->kit;
        // Moved in by half a pixel so that the one-pixel pen, which is centred on the path, fills
        // whole pixels at the left, top and right. The bottom stays at the widget's edge, where
        // the first row continues the side lines.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
        const qreal r = AppCorner::tile;
        QPainterPath path;
        // The path runs from the bottom left, up and round both top corners, to the bottom right.
        // The lower corners stay square to join the rows beneath.
        path.moveTo(box.bottomLeft());
        path.lineTo(box.left(), box.top() + r);
        path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
        path.lineTo(box.right() - r, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
        path.lineTo(box.bottomRight());
        path.closeSubpath();
        p.fillPath(path, kit.tableHeader);
        p.setPen(QPen(kit.border, 1));
        p.drawPath(path);
    }
};

// One line of the table: its name, the two quantities and the variance, tinted unless it matches.
class TabletRow : public QWidget {
public:
    TabletRow(const StockTakeItem &item, bool last, QWidget *parent) : QWidget(parent), _variance(reportedVariance(item)), _last(last)
    {
        setObjectName(QStringLiteral("reportTabletRow"));
        const ResponsiveContext ctx(this);
        const auto theme = ctx.theme();
        auto *row = rowIn(this, QMargins(14, 10, 14, 10), 8);
        auto *name = elidedLine(new VText(item.productName, theme->textTheme.bodyMedium.withColor(theme->kit.text), this));
        row->addWidget(name, 3);
        auto *system = new VMonoText(fmtQty(item.systemQuantity), {.size = VMonoSize::sm, .color = theme->kit.muted}, this);
        system->setAlignment(Qt::AlignHCenter);
        system->setFixedWidth(kFigureColumn);
        row->addWidget(system);
        auto *counted = new VMonoText(fmtQty(reportedCount(item)), {.size = VMonoSize::sm, .fontWeight = 700}, this);
        counted->setAlignment(Qt::AlignHCenter);
        counted->setFixedWidth(kFigureColumn);
        row->addWidget(counted);
        // The pill has a width of its own, so it sits centred inside a box of the fixed column
        // width. Added straight to the row it would not keep to the column.
        auto *pillBox = new QWidget(this);
        pillBox->setFixedWidth(kFigureColumn);
        auto *pillRow = new QHBoxLayout(pillBox);
        pillRow->setContentsMargins(0, 0, 0, 0);
        pillRow->addWidget(new VariancePill(reportedVariance(item), VariancePillSize::regular, pillBox), 0, Qt::AlignCenter);
        row->addWidget(pillBox);
    }

    // The colour laid over the card colour. An exact zero variance gives none; otherwise the
    // tone's fill keeps 40 percent of its own alpha, so a fill at 0.5 ends up at 0.2.
    QColor tint() const
    {
        if (_variance == 0.0)
            return QColor(Qt::transparent);
        QColor c = varianceColors(varianceToneOf(_variance), this).fill;
        c.setAlphaF(c.alphaF() * 0.4f);
        return c;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const KitColors &kit = ResponsiveContext(this).theme()->kit;
        // The card colour goes down first because the tint is translucent or fully transparent and
        // needs a base to blend with.
        p.fillRect(rect(), kit.card);
        p.fillRect(rect(), tint());
        // Only the sides and the bottom are drawn. Rows are placed without a gap, so the line
        // above a row is the bottom line of its neighbour, and drawing a top line too would double
        // it.
        p.setPen(QPen(kit.border, 1));
        p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
        p.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }

private:
    double _variance;
    bool _last;
};

// Builds a caption over its value as a child of `parent`, but adds it to no layout; the caller
// does that. Without `highlighted` the value keeps the default colour of the mono text.
QWidget *miniFigure(const QString &label, const QString &value, bool highlighted, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *box = new QWidget(parent);
    auto *column = columnIn(box, {}, 2);
    column->addWidget(new VText(label, theme->textTheme.labelSmall.withColor(theme->kit.muted), box));
    VMonoTextOptions options{.size = VMonoSize::md, .fontWeight = 700};
    if (highlighted)
        options.color = theme->kit.primaryDeep;
    column->addWidget(new VMonoText(value, options, box));
    return box;
}

// One line as a card: its name, the two quantities and the variance, outlined in its tone.
class PhoneCard : public QWidget {
public:
    PhoneCard(const StockTakeItem &item, QWidget *parent) : QWidget(parent), _variance(reportedVariance(item))
    {
        setObjectName(QStringLiteral("reportPhoneCard"));
        const ResponsiveContext ctx(this);
        const auto theme = ctx.theme();
        auto *column = columnIn(this, QMargins(14, 12, 14, 12), 10);
        auto *name = elidedLine(new VText(item.productName, theme->textTheme.titleSmall.withWeight(600), this));
        column->addWidget(name);
        // Made without a widget, as it is nested into the column by addLayout further down. Its
        // widgets therefore get the card as their parent explicitly.
        auto *row = rowIn(nullptr, {}, 20);
        row->addWidget(miniFigure(ctx.text(QStringLiteral("System Qty"), QStringLiteral("الكمية بالنظام")), fmtQty(item.systemQuantity),
                                  false, this));
        row->addWidget(miniFigure(ctx.text(QStringLiteral("Counted Qty"), QStringLiteral("الكمية المعدودة")),
                                  fmtQty(reportedCount(item)), true, this));
        row->addStretch(1);
        row->addWidget(new VariancePill(reportedVariance(item), VariancePillSize::large, this), 0, Qt::AlignVCenter);
        column->addLayout(row);
    }

    // Grey border for an exact match, otherwise the tone's foreground. Here the alpha is set to
    // 0.45 outright, unlike the table row's tint, which scales the alpha the colour already has.
    QColor outline() const
    {
        if (_variance == 0.0)
            return ResponsiveContext(this).theme()->kit.border;
        QColor c = varianceColors(varianceToneOf(_variance), this).foreground;
        c.setAlphaF(0.45f);
        return c;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::tile, ResponsiveContext(this).theme()->kit.card, outline());
    }

private:
    double _variance;
};

// Any scope type other than category or product falls through to the full inventory badge, so a
// new scope needs its own branch here.
VStatusBadge *scopeBadge(const QString &scopeType, QWidget *parent)
{
    const auto l10n = ResponsiveContext(parent).l10n();
    if (scopeType == StockTakeScope::category)
        return new VStatusBadge(l10n->countByCategory(), {.variant = VBadgeVariant::info}, parent);
    if (scopeType == StockTakeScope::product)
        return new VStatusBadge(l10n->countByProduct(), {.variant = VBadgeVariant::ok}, parent);
    return new VStatusBadge(l10n->fullInventoryCount(), {.variant = VBadgeVariant::def}, parent);
}

// Returns the card without placing it; the caller adds it to its layout. The widgets inside belong
// to the card's body.
QWidget *headerCard(const StockTake &take, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const CardColumn section = cardColumn(parent, 12, {});
    QWidget *body = section.body;
    QVBoxLayout *column = section.column;
    auto *first = rowIn(nullptr, {}, 12);
    first->addWidget(new VIconTile(StockIcons::assignment, {.size = 42, .tone = VIconTileTone::accentSoft}, body));
    auto *reference = new VMonoText(take.reference, {.size = VMonoSize::lg, .fontWeight = 700, .maxLines = 1,
                                                     .overflow = VTextOverflow::ellipsis},
                                    body);
    reference->setObjectName(QStringLiteral("reportReference"));
    // Beside the tile also in Arabic, where the reference still reads left to right.
    reference->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    first->addWidget(reference, 1);
    const StockTakeStatusLook look = stockTakeStatusLook(take.status, body);
    auto *status = new VStatusBadge(look.label, {.variant = look.badge}, body);
    status->setObjectName(QStringLiteral("reportStatus"));
    first->addWidget(status, 0, Qt::AlignVCenter);
    column->addLayout(first);
    auto *second = rowIn(nullptr, {}, 6);
    auto *scope = scopeBadge(take.scopeType, body);
    scope->setObjectName(QStringLiteral("reportScope"));
    second->addWidget(scope);
    second->addStretch(1);
    second->addWidget(new MaterialIconView(Glyphs::event, 14, theme->kit.muted, body));
    // Turned into local time before formatting, so the day is the reader's: 22:30 UTC on the 4th
    // reads as the 5th in a zone three hours ahead.
    second->addWidget(new VMonoText(take.date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")),
                                    {.size = VMonoSize::sm, .color = theme->kit.muted}, body));
    column->addLayout(second);
    // Notes are optional. Missing and empty notes are treated alike and leave neither a label nor
    // extra spacing.
    if (take.notes && !take.notes->isEmpty()) {
        column->addSpacing(-2);
        auto *notes = new VText(*take.notes, theme->textTheme.bodySmall.withColor(theme->kit.muted), body);
        notes->setObjectName(QStringLiteral("reportNotes"));
        column->addWidget(notes);
    }
    return section.card;
}

} // namespace

// Adds up surplus and shortage separately so that they don't cancel out: variances of +5, -3 and
// -2 give a surplus of 5 and a shortage of 5, not a net zero. The shortage is summed as a negative
// number and stored as a positive one; the summary puts the minus sign back when it shows it.
StockTakeReportFigures StockTakeReportFigures::of(const StockTakeWithItems &take)
{
    StockTakeReportFigures f;
    f.total = take.totalItems();
    f.matched = take.matchedItems();
    f.withVariance = take.varianceItems();
    double shortage = 0.0;
    for (const StockTakeItem &item : take.items) {
        if (reportedVariance(item) > 0)
            f.surplus += reportedVariance(item);
        else if (reportedVariance(item) < 0)
            shortage += reportedVariance(item);
    }
    f.shortage = std::abs(shortage);
    return f;
}

// Returns the lines of a view in their original order; an unknown view gets all of them.
std::vector<StockTakeItem> reportLines(const std::vector<StockTakeItem> &items, const QString &view)
{
    if (view != kMatched && view != kVariance)
        return items;
    std::vector<StockTakeItem> out;
    // Two yes-or-no answers are compared: is the variance zero, and is the matched view wanted.
    // With variances 0, 2, 0 and -1, the matched view keeps both zeros and the variance view keeps
    // 2 and -1. The test for exact zero is the one the rows use for their tint and outline, so a
    // line listed as matched is also drawn as matched.
    for (const StockTakeItem &item : items)
        if ((reportedVariance(item) == 0.0) == (view == kMatched))
            out.push_back(item);
    return out;
}

// ---- StockTakeReportBody ----

StockTakeReportBody::StockTakeReportBody(StockTakeWithItems take, bool tablet, std::function<void(QString)> onView,
                                         QWidget *parent)
    : RowPlacingArea(parent), _take(std::move(take)), _tablet(tablet), _onView(std::move(onView))
{
    setObjectName(QStringLiteral("reportBody"));
    // With the bar permanently shown, the viewport keeps its width whether a view lists two lines
    // or hundreds, and placeRows lays everything out from that width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Has to come before the widgets are built: the summary, the chip counts and
    // varianceCountColor all read these figures.
    _figures = StockTakeReportFigures::of(_take);

    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    // A child of the viewport and in no layout; placeRows sets its geometry, so it scrolls away
    // together with the lines.
    _top = new QWidget(viewport());
    auto *column = new QVBoxLayout(_top);
    // The same padding placeRows uses for the lines, which keeps the cards, the table header and
    // the rows on the same left and right edges.
    const int inset = int(ctx.contentPadding());
    column->setContentsMargins(inset, 16, inset, 0);
    column->setSpacing(0);
    column->addWidget(headerCard(_take.stockTake, _top));
    column->addSpacing(16);

    // The summary.
    const CardColumn panel = cardColumn(_top, 14, {.title = ctx.text(QStringLiteral("Summary"), QStringLiteral("الملخص"))});
    panel.card->setObjectName(QStringLiteral("reportSummary"));
    QWidget *summary = panel.body;
    QVBoxLayout *summaryColumn = panel.column;
    auto *stats = rowIn(nullptr, {}, 8);
    // Adds one count with its caption, all columns sharing the width equally. Each figure also
    // joins _summary, so the order of the calls is the order summaryTexts reads them in: total,
    // matched, with variance, then surplus and shortage.
    const auto statColumn = [&](const QString &label, int value, const QColor &colour) {
        auto *box = columnIn(nullptr, {}, 4);
        auto *figure = new VMonoText(QString::number(value), {.size = VMonoSize::stat, .fontWeight = 700, .color = colour}, summary);
        figure->setAlignment(Qt::AlignHCenter);
        _summary << figure;
        box->addWidget(figure);
        auto *caption = new VText(label, theme->textTheme.labelSmall.withColor(kit.muted), summary);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setMaxLines(2);
        box->addWidget(caption);
        stats->addLayout(box, 1);
    };
    statColumn(ctx.text(QStringLiteral("Total Items"), QStringLiteral("إجمالي العناصر")), _figures.total, kit.text);
    stats->addWidget(new Separator(34, summary), 0, Qt::AlignVCenter);
    statColumn(ctx.text(QStringLiteral("Matched Items"), QStringLiteral("عناصر متطابقة")), _figures.matched, kit.primaryDeep);
    stats->addWidget(new Separator(34, summary), 0, Qt::AlignVCenter);
    statColumn(ctx.text(QStringLiteral("Variance Items"), QStringLiteral("عناصر بفروقات")), _figures.withVariance,
               varianceCountColor());
    summaryColumn->addLayout(stats);
    auto *rule = new Separator(1, summary);
    // Fixing the size lifts the one-pixel maximum width set by the constructor, but raises the
    // minimum just as far. Setting the minimum back to 0 below is what lets the rule shrink to the
    // panel; without it the rule would demand an enormous width.
    rule->setFixedSize(QWIDGETSIZE_MAX, 1);
    rule->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rule->setMinimumWidth(0);
    summaryColumn->addWidget(rule);
    auto *signedRow = rowIn(nullptr, {}, 8);
    const auto signedFigure = [&](MaterialIcon icon, const QString &label, const QString &value, const QColor &colour) {
        auto *row = rowIn(nullptr, {}, 10);
        row->addStretch(1);
        row->addWidget(new MaterialIconView(icon, 20, colour, summary), 0, Qt::AlignVCenter);
        auto *texts = columnIn(nullptr, {}, 2);
        texts->addWidget(new VText(label, theme->textTheme.labelSmall.withColor(kit.muted), summary));
        auto *figure = new VMonoText(value, {.size = VMonoSize::md, .fontWeight = 700, .color = colour}, summary);
        _summary << figure;
        texts->addWidget(figure);
        row->addLayout(texts);
        row->addStretch(1);
        signedRow->addLayout(row, 1);
    };
    // Both amounts are stored without a sign, so the plus and the minus are put in front here, for
    // zero amounts as well.
    signedFigure(Glyphs::arrowUp, ctx.text(QStringLiteral("Surplus"), QStringLiteral("فائض")),
                 QLatin1Char('+') + fmtQty(_figures.surplus), kit.info);
    signedRow->addWidget(new Separator(34, summary), 0, Qt::AlignVCenter);
    signedFigure(Glyphs::arrowDown, ctx.text(QStringLiteral("Shortage"), QStringLiteral("عجز")),
                 QLatin1Char('-') + fmtQty(_figures.shortage), kit.danger);
    summaryColumn->addLayout(signedRow);
    column->addWidget(panel.card);
    column->addSpacing(16);

    // The view chips.
    auto *chips = rowIn(nullptr, {}, 8);
    // The order must match the `views` array in setView, which finds the chip to select by its
    // index. The counts come from the whole take, so they stay the same whichever view is open.
    const struct {
        QString label;
        int count;
        QString view;
    } choices[] = {{ctx.text(QStringLiteral("Total Items"), QStringLiteral("إجمالي العناصر")), _figures.total, kAll},
                   {ctx.text(QStringLiteral("Matched"), QStringLiteral("متطابق")), _figures.matched, kMatched},
                   {ctx.text(QStringLiteral("With Variance"), QStringLiteral("مع فروقات")), _figures.withVariance, kVariance}};
    for (const auto &choice : choices) {
        // A copy for the tap handler to hold, since `choices` is gone once the constructor
        // returns.
        const QString view = choice.view;
        auto *chip = new VChip(choice.label, {.onTap = whileAlive(this, [this, view] {
                                                  if (_onView)
                                                      _onView(view);
                                              }),
                                              .count = choice.count},
                               _top);
        chip->setObjectName(QStringLiteral("reportChip_") + view);
        _chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(12);

    _empty = new VEmptyState(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                             {.icon = StockIcons::filterOff, .tone = VEmptyTone::neutral, .compact = true}, _top);
    _empty->setObjectName(QStringLiteral("reportEmpty"));
    // The empty state can scroll by itself; its bar is switched off because the body around it
    // already scrolls.
    _empty->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addSpacing(12);
    column->addWidget(_empty);
    _tableHeader = new TableHeader(_top);
    column->addWidget(_tableHeader);
    // Last, because it needs the chips, the empty state, the table header and the take in place,
    // and it places the first rows.
    setView(kAll);
}

// Switches the listed lines and goes back to the top. An unknown view falls back to all, so that
// one chip is selected in every case.
void StockTakeReportBody::setView(const QString &view)
{
    _view = view == kMatched || view == kVariance ? view : kAll;
    _shown = reportLines(_take.items, _view);
    const QString views[] = {kAll, kMatched, kVariance};
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->setSelected(views[i] == _view);
    // Visibility is settled before placeRows runs, since hidden widgets take no room in the layout
    // and the height of the top block depends on it.
    _empty->setVisible(_shown.empty());
    _tableHeader->setVisible(_tablet && !_shown.empty());
    for (auto &[index, widget] : _built)
        delete widget;
    _built.clear();
    _rowHeight = 0;
    verticalScrollBar()->setValue(0);
    placeRows();
}

// Covers only the lines that have a widget now, which are those placeRows last found in view, not
// the whole of _shown.
QList<QWidget *> StockTakeReportBody::lineWidgets() const
{
    QList<QWidget *> out;
    for (const auto &[index, widget] : _built)
        out << widget;
    return out;
}

QStringList StockTakeReportBody::summaryTexts() const
{
    return shownTexts(_summary);
}

// Red as soon as one line differs; a take without variance gets the same colour as the matched
// count.
QColor StockTakeReportBody::varianceCountColor() const
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    return _figures.withVariance > 0 ? kit.danger : kit.primaryDeep;
}

// The caller owns the placing and the showing: the widget is in no layout, and a child added to a
// visible parent stays hidden until show() is called.
QWidget *StockTakeReportBody::_lineWidget(const StockTakeItem &item, bool last)
{
    if (_tablet)
        return new TabletRow(item, last, viewport());
    return new PhoneCard(item, viewport());
}

// Lays out the top block and the lines for the current width and scroll position. Lines share one
// height, so the place of any line follows from its index and those out of view need no widget.
void StockTakeReportBody::placeRows()
{
    const int width = viewport()->width();
    QLayout *topLayout = _top->layout();
    // Applies pending layout changes, such as the table header just hidden, so that the height
    // measured next isn't a stale one.
    topLayout->activate();
    // Wrapped texts make the top block taller as it gets narrower, so its height is asked for at
    // this width where the layout supports that.
    const int topHeight = topLayout->hasHeightForWidth() ? topLayout->totalHeightForWidth(width) : _top->sizeHint().height();
    const int count = int(_shown.size());
    // Measures one throwaway widget of the first line, which is never shown, and uses its height
    // for all lines. The value is kept through later calls until setView clears it.
    if (_rowHeight == 0 && count > 0) {
        QWidget *probe = _lineWidget(_shown.front(), false);
        _rowHeight = probe->sizeHint().height();
        delete probe;
    }
    const int gap = _tablet ? 0 : kPhoneGap;
    const int step = _rowHeight + gap;
    // The last line has no gap after it: five cards of 90 with a gap of 8 take 5 * 98 - 8 = 482.
    // An empty list is handled apart, as the sum would give -8 on a phone.
    const int linesHeight = count > 0 ? count * step - gap : 0;
    const int offset = scrollOver(topHeight + linesHeight + kBottomRoom, 24);
    _top->setGeometry(0, -offset, width, topHeight);

    const int inset = int(ResponsiveContext(this).contentPadding());
    const auto [first, last] = rowsInView(count, step, topHeight, offset);
    // Rows that left the view are deleted and the rest reused, so the number of widgets follows
    // the height of the viewport, not the length of the take. erase returns the next entry, as the
    // erased iterator can't be advanced.
    for (auto it = _built.begin(); it != _built.end();) {
        if (it->first < first || it->first > last) {
            delete it->second;
            it = _built.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        // A reference into the map: a missing index gets a null entry, and the widget created
        // below is stored straight into it.
        QWidget *&widget = _built[i];
        if (!widget) {
            widget = _lineWidget(_shown[size_t(i)], i == count - 1);
            widget->show();
        }
        widget->setGeometry(inset, topHeight + i * step - offset, width - 2 * inset, _rowHeight);
    }
}

} // namespace velmora
