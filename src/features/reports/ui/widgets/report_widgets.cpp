/*
 * Builds the styled widgets and layouts that report screens are put together from, and reads their
 * texts back. Builders and readers are tied by object names such as rowCode and sectionTotal, so a
 * name changed on one side must change on the other. Amounts go through amountText() to
 * figureText(), which fixes their direction and keeps them on one line. ReportTable stores its
 * cells as data besides showing them as labels, and its grid widget paints shading and rules from
 * the table's own row list. Layouts returned by the helpers have no owner until the caller adds
 * them to another layout.
 */
#include "features/reports/ui/widgets/report_widgets.h"

#include "core/theme/app_metrics.h"
#include "core/theme/report_colors.h"
#include "core/utils/iso_day.h"
#include "features/reports/data/report_sources.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace ReportText {

QString date(const QDateTime &moment)
{
    // The conversion comes before the date is taken, since the day can differ: 22:30 UTC on
    // 2025-03-14 is already 2025-03-15 at UTC+3.
    return isoDay(moment.toLocalTime().date());
}

QString range(const ResponsiveContext &ctx, const DateRangeFilter &filter)
{
    const QString none = QStringLiteral("...");
    return ctx.text(QStringLiteral("From"), QStringLiteral("من")) + QStringLiteral(": ") + (filter.from ? date(*filter.from) : none)
         + QStringLiteral("  ") + ctx.text(QStringLiteral("To"), QStringLiteral("إلى")) + QStringLiteral(": ")
         + (filter.to ? date(*filter.to) : none);
}

QString accountName(const ResponsiveContext &ctx, const QString &name, const std::optional<QString> &arabic)
{
    // The layout direction makes the choice, and an Arabic name that is absent or empty falls back
    // to the plain one, so a row is not left blank for want of a translation.
    return ctx.isRtl() && arabic && !arabic->isEmpty() ? *arabic : name;
}

} // namespace ReportText

QColor reportTint(QColor color, qreal opacity)
{
    // The opacity replaces the alpha the colour had and does not multiply it: a half-transparent
    // colour tinted at 0.1 ends at 0.1, not 0.05. The argument is a copy, so the caller's colour
    // is untouched.
    color.setAlphaF(opacity);
    return color;
}

QWidget *reportFace(const ReportFace &face, QWidget *parent)
{
    const auto theme = ResponsiveContext(parent).theme();
    auto *box = new QWidget(parent);
    box->setObjectName(face.name);
    auto *column = new QVBoxLayout(box);
    // This stretch and the equal one after the text share the spare height, which centres the face
    // vertically.
    column->addStretch(1);
    if (face.icon)
        column->addWidget(new MaterialIconView(*face.icon, face.iconSize, face.iconColour.value_or(theme->kit.muted), box), 0,
                          Qt::AlignHCenter);
    auto *text = new VText(face.text, theme->textTheme.bodyLarge.withColor(theme->kit.muted), box);
    if (!face.textName.isEmpty())
        text->setObjectName(face.textName);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

QWidget *reportNoData(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    return reportFace({.name = QStringLiteral("reportNoData"),
                       .text = ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات"))},
                      parent);
}

QStringList reportLabelledValues(const QWidget *box, QChar separator)
{
    QStringList out;
    if (!box)
        return out;
    // Labels and values are found at any depth and paired purely by position, so a box must create
    // both in the same order. Surplus entries are dropped: 3 labels with 2 values give 2 lines.
    const auto labels = box->findChildren<VText *>(QStringLiteral("summaryLabel"));
    const auto values = box->findChildren<VText *>(QStringLiteral("summaryValue"));
    for (qsizetype i = 0; i < labels.size() && i < values.size(); ++i)
        out << labels[i]->text() + separator + values[i]->text();
    return out;
}

QHBoxLayout *reportSectionHeading(const ResponsiveContext &ctx, MaterialIcon icon, const QString &title, QColor colour, QWidget *parent)
{
    // The layout is created without a parent while its widgets already belong to the parent given,
    // so the caller must add the layout somewhere for them to be placed.
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new MaterialIconView(icon, 20, colour, parent));
    head->addWidget(new VText(title, ctx.textTheme().titleMedium.withWeight(700).withColor(colour), parent), 1);
    return head;
}

VText *reportSectionEmpty(const ResponsiveContext &ctx, QWidget *parent)
{
    auto *none = new VText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                           ctx.textTheme().bodySmall.withColor(ctx.theme()->kit.muted), parent);
    none->setObjectName(QStringLiteral("sectionEmpty"));
    return none;
}

ReportAccountRow reportAccountRow(const ResponsiveContext &ctx, const QString &code, const QString &name, Money amount, QWidget *parent)
{
    const auto theme = ctx.theme();
    // The three texts get a parent and a name but no layout; placing them is up to the caller.
    // reportAccountRows() finds them again by these names.
    ReportAccountRow row;
    row.code = new VText(code, theme->textTheme.bodySmall.withColor(theme->kit.muted), parent);
    row.code->setObjectName(QStringLiteral("rowCode"));
    row.code->setMaxLines(1);
    row.name = elidedLine(new VText(name, theme->textTheme.bodyMedium, parent));
    row.name->setObjectName(QStringLiteral("rowName"));
    row.amount = amountText(amount, theme->textTheme.bodyMedium.withWeight(600).withColor(theme->kit.text), parent);
    row.amount->setObjectName(QStringLiteral("rowAmount"));
    return row;
}

QHBoxLayout *reportSectionTotal(const ResponsiveContext &ctx, const QString &label, Money total, QColor colour, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    // The label takes all the spare width, which pushes the total to the far edge of the row.
    row->addWidget(new VText(label, ctx.textTheme().titleSmall.withWeight(700), parent), 1);
    auto *sum = amountText(total, ctx.textTheme().titleSmall.withWeight(700).withColor(colour), parent);
    sum->setObjectName(QStringLiteral("sectionTotal"));
    row->addWidget(sum);
    return row;
}

QStringList reportAccountRows(const QWidget *section)
{
    QStringList out;
    if (!section)
        return out;
    const auto codes = section->findChildren<VText *>(QStringLiteral("rowCode"));
    const auto names = section->findChildren<VText *>(QStringLiteral("rowName"));
    const auto amounts = section->findChildren<VText *>(QStringLiteral("rowAmount"));
    // Rows are rebuilt by matching positions in the three lists, stopping at the shortest. A
    // section without account rows gives an empty list.
    for (qsizetype i = 0; i < codes.size() && i < names.size() && i < amounts.size(); ++i)
        out << codes[i]->text() + QLatin1Char('|') + names[i]->text() + QLatin1Char('|') + amounts[i]->text();
    return out;
}

QString reportSectionTotalText(const QWidget *section)
{
    // Only one match is returned, so pass a single section rather than a container holding
    // several. A null section and a section without a total both give an empty string.
    auto *total = section ? section->findChild<VText *>(QStringLiteral("sectionTotal")) : nullptr;
    return total ? total->text() : QString();
}

VText *figureText(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new VText(text, style, parent);
    // In a right-to-left paragraph the leading minus of "-1,250.00" would move to the other end; a
    // fixed left-to-right direction keeps it in front.
    label->setLayoutDirection(Qt::LeftToRight);
    label->setMaxLines(1);
    return label;
}

VText *amountText(Money amount, const TextStyle &style, QWidget *parent)
{
    return figureText(reportAmountText(amount), style, parent);
}

ReportBox::ReportBox(QColor fill, std::optional<QColor> border, qreal radius, QWidget *parent)
    : QWidget(parent), _fill(std::move(fill)), _border(std::move(border)), _radius(radius)
{
    _body = columnIn(this, QMargins(16, 12, 16, 12), 6);
}

void ReportBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 pixel wide is centred on its path, so the half-pixel inset keeps the border whole
    // and sharp: in a box 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, _radius, _radius);
    p.fillPath(path, _fill);
    // Drawn after the fill so that the fill does not cover the inner half of the stroke.
    if (_border) {
        p.setPen(QPen(*_border, 1));
        p.drawPath(path);
    }
}

ReportFilterStrip::ReportFilterStrip(QWidget *parent)
    : ReportBox(ResponsiveContext(parent).theme()->colorScheme.primaryContainer, std::nullopt, 0, parent)
{
    setObjectName(QStringLiteral("reportFilterStrip"));
    const auto theme = ResponsiveContext(parent).theme();
    // Replaces the margins set by ReportBox, taking the space above and below from 12 to 8.
    body()->setContentsMargins(16, 8, 16, 8);
    _text = elidedLine(new VText(QString(), theme->textTheme.bodyMedium.withColor(theme->colorScheme.onPrimaryContainer), this));
    body()->addWidget(_text);
}

void ReportFilterStrip::setText(const QString &text)
{
    _text->setText(text);
}

QString ReportFilterStrip::text() const
{
    return _text->text();
}

// The cells' grid, with the shaded rows painted behind them.
class ReportTableGrid : public QWidget {
public:
    // The grid sits inside the table's scroll area, so the table outlives it and the raw pointer
    // stays usable while the grid paints.
    ReportTableGrid(ReportTable *table, QWidget *parent) : QWidget(parent), _table(table) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const KitColors k = kit::colors(this);
        auto *grid = _table->_layout;
        const int last = grid->columnCount() - 1;
        for (int row : _table->_shadedRows) {
            const QRect first = grid->cellRect(row, 0);
            const QRect end = grid->cellRect(row, last);
            // The layout gives an invalid rectangle for a cell it has not placed, and such a row
            // is skipped.
            if (!first.isValid() || !end.isValid())
                continue;
            // The 4 pixels on each side are half the vertical spacing of 8, so neighbouring bands
            // meet without a gap: a row 20 high at y 8 fills 4 to 31, and the next band starts at
            // 32. The band spans the full width, side margins included.
            p.fillRect(QRect(0, first.top() - 4, width(), first.height() + 8), k.hover);
        }
        p.setPen(QPen(k.border, 1));
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QRect cell = grid->cellRect(row, 0);
            // The rule lies in the middle of the gap between rows, on the last pixel line of a
            // shaded band: a cell ending at 27 gets its rule at 31.
            if (cell.isValid())
                p.drawLine(0, cell.bottom() + 4, width(), cell.bottom() + 4);
        }
    }

private:
    ReportTable *_table;
};

ReportTable::ReportTable(QList<ReportTableColumn> columns, QWidget *parent) : QScrollArea(parent), _columns(std::move(columns))
{
    setObjectName(QStringLiteral("reportTable"));
    setFrameShape(QFrame::NoFrame);
    // The grid grows with the viewport but not below its minimum width, which is where horizontal
    // scrolling begins.
    setWidgetResizable(true);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _grid = new ReportTableGrid(this, this);
    _layout = new QGridLayout(_grid);
    _layout->setContentsMargins(12, 8, 12, 8);
    _layout->setHorizontalSpacing(16);
    _layout->setVerticalSpacing(8);
    // Starts with the left and right margins, 12 each. Every column then adds its minimum width
    // and one spacing of 16, so three columns of 90 give 24 + 3 * 106 = 342. These numbers must
    // follow the margins and spacing set above.
    int minimum = 24;
    for (int c = 0; c < _columns.size(); ++c) {
        _layout->setColumnMinimumWidth(c, _columns[c].minWidth);
        // Text columns share the spare width equally, while numeric ones keep to what their
        // content needs.
        _layout->setColumnStretch(c, _columns[c].numeric ? 0 : 1);
        minimum += _columns[c].minWidth + 16;
        _addCell(0, c, {_columns[c].heading, std::nullopt, 700}, true);
    }
    _grid->setMinimumWidth(minimum);
    // The headings occupy grid row 0, which is shaded in every table.
    _shadedRows.append(0);
    // The empty row below the last one takes the spare height, so the rows stay together at the
    // top. addRow() moves this stretch down each time.
    _layout->setRowStretch(1, 1);
    setWidget(_grid);
}

// Creates one label and places it in the grid. It reads _columns[column] unchecked, so the column
// must exist, and a cell without a colour takes the theme's text colour.
void ReportTable::_addCell(int gridRow, int column, const ReportCell &cell, bool heading)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    TextStyle style = heading ? theme->textTheme.labelLarge : theme->textTheme.bodyMedium;
    style = style.withWeight(cell.weight).withColor(cell.color.value_or(theme->kit.text));
    const bool numeric = _columns[column].numeric;
    VText *text = numeric ? figureText(cell.text, style, _grid) : new VText(cell.text, style, _grid);
    // The side is already chosen from the reading direction, so AlignAbsolute keeps Qt from
    // mirroring it again.
    if (numeric) {
        // The figures stand at the column's far edge in the reading direction.
        text->setAlignment((ctx.isRtl() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute);
        // Replaces the edge alignment just set, so the heading of a numeric column is centred
        // above its figures.
        if (heading)
            text->setAlignment(Qt::AlignHCenter);
    } else {
        text->setMaxLines(1);
        text->setElide(true);
    }
    _layout->addWidget(text, gridRow, column);
}

void ReportTable::addRow(const QList<ReportCell> &cells, bool shaded)
{
    // Grid row 0 holds the headings, so data row 0 goes to grid row 1 and data row 4 to grid row
    // 5. _shadedRows holds grid rows, not data rows.
    const int gridRow = _rows + 1;
    // This grid row carried the stretch until now; without the reset the new row would share the
    // spare height with the empty row below it.
    _layout->setRowStretch(gridRow, 0);
    // A row with too few cells is padded with blank labels. Cells beyond the last column get no
    // label.
    for (int c = 0; c < _columns.size(); ++c)
        _addCell(gridRow, c, c < cells.size() ? cells[c] : ReportCell{}, false);
    if (shaded)
        _shadedRows.append(gridRow);
    // The row is stored as given, without padding, so cell() answers from what the caller passed
    // and not from the labels. _rows must grow along with this list.
    _cells.append(cells);
    ++_rows;
    _layout->setRowStretch(gridRow + 1, 1);
}

QString ReportTable::cellText(int row, int column) const
{
    // Any negative row means the headings. value() returns a default column when the index is out
    // of range, which gives an empty string.
    if (row < 0)
        return _columns.value(column).heading;
    return cell(row, column).text;
}

const ReportCell &ReportTable::cell(int row, int column) const
{
    // Static, because the method returns a reference and needs an object that outlives the call
    // when the position does not exist.
    static const ReportCell none;
    if (row < 0 || row >= _cells.size() || column < 0 || column >= _cells[row].size())
        return none;
    return _cells[row][column];
}

ReportColumn::ReportColumn(QWidget *parent, int spacing) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The content is held to the viewport's width and scrolls only vertically, so wide pieces have
    // to elide, wrap or scroll by themselves.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The longer selector reaches through the viewport to the inner widget, so that what lies
    // behind the column shows through.
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *inner = new QWidget(this);
    const int inset = int(ResponsiveContext(parent).contentPadding());
    _body = columnIn(inner, QMargins(inset, inset, inset, inset), spacing);
    setWidget(inner);
}

void ReportColumn::add(QWidget *widget)
{
    // The parameter hides the widget() method, hence the explicit "this". The new parent is the
    // inner widget, which then owns the added one.
    widget->setParent(this->widget());
    _body->addWidget(widget);
}

void ReportColumn::finish(int trailingSpace)
{
    if (trailingSpace > 0)
        _body->addSpacing(trailingSpace);
    // Call finish() after the last add(): this stretch holds the content at the top, and a widget
    // added later would land below it.
    _body->addStretch(1);
}

BalanceBanner reportBalanceBanner(const ResponsiveContext &ctx, bool balanced, Money difference, const BalanceBannerLook &look,
                                  QWidget *parent)
{
    const QColor colour = balanced ? ReportColors::green : ReportColors::red;
    const QColor deep = balanced ? ReportColors::green800 : ReportColors::red800;
    std::optional<QColor> border;
    // The border has its own opacity, separate from the fill's tint; without one the box is drawn
    // with no outline.
    if (look.border)
        border = reportTint(colour, *look.border);
    auto *box = new ReportBox(reportTint(colour, look.tint), border, look.radius, parent);
    box->setObjectName(look.name);
    // The row starts without a parent and gets its owner when it is added to the body below, while
    // its icon and label are children of the box from the start.
    auto *row = rowIn(nullptr, {}, 8);
    row->addWidget(new MaterialIconView(balanced ? MaterialIcon::checkCircle : MaterialIcon::warning, 20, deep, box));
    // The caller's flag alone picks the wording, icon and colours. The difference is read only in
    // the unbalanced case and is not checked against the flag.
    const QString text = balanced ? ctx.text(QStringLiteral("Balanced"), QStringLiteral("متوازن"))
                                  : ctx.text(QStringLiteral("Unbalanced"), QStringLiteral("غير متوازن")) + QStringLiteral(" (")
                                        + ctx.text(QStringLiteral("Difference"), QStringLiteral("الفرق")) + QStringLiteral(": ")
                                        + reportAmountText(difference) + QStringLiteral(")");
    auto *label = new VText(text, ctx.theme()->textTheme.titleSmall.withWeight(600).withColor(deep), box);
    label->setObjectName(look.textName);
    // The label stretches, so whatever the caller appends to the returned row stands at its far
    // end.
    row->addWidget(label, 1);
    box->body()->addLayout(row);
    return {box, row};
}

} // namespace velmora
