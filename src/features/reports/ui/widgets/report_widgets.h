#pragma once

// Pieces the report screens share: amounts and dates written as the reports write them, the strip
// that names a filter, a table that scrolls both ways, a tinted box and an outlined section.

#include "core/theme/theme_data.h"
#include "core/utils/money.h"
#include "features/reports/data/date_range_filter.h"
#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

class ResponsiveContext;
class VText;

namespace ReportText {

// "yyyy-MM-dd" of the local day, with Western digits in both languages.
QString date(const QDateTime &moment);
// "From: 2025-03-01  To: 2025-03-15", "..." for a missing bound.
QString range(const ResponsiveContext &ctx, const DateRangeFilter &filter);
// The name a report row shows: the Arabic one in a right-to-left layout when there is one.
QString accountName(const ResponsiveContext &ctx, const QString &name, const std::optional<QString> &arabic);

} // namespace ReportText

// A colour at an opacity, for the tinted boxes of the reports.
QColor reportTint(QColor color, qreal opacity);

// A centred face of a report with nothing to show: an icon, when given, over a muted text.
struct ReportFace {
    QString name;
    QString text;
    std::optional<MaterialIcon> icon;
    int iconSize = 48;
    // The muted colour where none is given.
    std::optional<QColor> iconColour;
    QString textName;
};
QWidget *reportFace(const ReportFace &face, QWidget *parent);

// A centred "No data available" / "لا توجد بيانات".
QWidget *reportNoData(QWidget *parent);

// "label" + separator + "value" for each pair of summaryLabel and summaryValue texts in a box, in
// order; nothing without a box.
QStringList reportLabelledValues(const QWidget *box, QChar separator);

// The parts of a section of accounts (profit and loss, balance sheet): the heading's icon and title
// in the section's colour; the muted "No data available" of a section without accounts (named
// sectionEmpty); one account's code, name and amount (rowCode, rowName, rowAmount); the foot with
// its label and total in the section's colour (sectionTotal).
QHBoxLayout *reportSectionHeading(const ResponsiveContext &ctx, MaterialIcon icon, const QString &title, QColor colour, QWidget *parent);
VText *reportSectionEmpty(const ResponsiveContext &ctx, QWidget *parent);
struct ReportAccountRow {
    VText *code;
    VText *name;
    VText *amount;
};
ReportAccountRow reportAccountRow(const ResponsiveContext &ctx, const QString &code, const QString &name, Money amount, QWidget *parent);
QHBoxLayout *reportSectionTotal(const ResponsiveContext &ctx, const QString &label, Money total, QColor colour, QWidget *parent);
// What a section shows, for the tests: "code|name|amount" of each account row, and its total.
QStringList reportAccountRows(const QWidget *section);
QString reportSectionTotalText(const QWidget *section);

// An amount in a style, kept in figure order inside a right-to-left screen.
VText *amountText(Money amount, const TextStyle &style, QWidget *parent);
// Any figure text the same way.
VText *figureText(const QString &text, const TextStyle &style, QWidget *parent);

// A full-width box filled with a colour (a filter strip, a tinted summary), with a body layout.
class ReportBox : public QWidget {
    Q_OBJECT
public:
    ReportBox(QColor fill, std::optional<QColor> border, qreal radius, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return _body; }
    QColor fill() const { return _fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _fill;
    std::optional<QColor> _border;
    qreal _radius;
    QVBoxLayout *_body;
};

// Whether a statement balances, as a box named `name`: a tick or a warning and "Balanced" or
// "Unbalanced (Difference: …)" (a text named `textName`) in deep green or red, on the green or red
// at the opacity `tint`, bordered by it at `border` when given. `row` holds the icon and the line,
// for more beside them.
struct BalanceBanner {
    ReportBox *box;
    QHBoxLayout *row;
};
struct BalanceBannerLook {
    QString name;
    QString textName;
    qreal tint = 0.1;
    std::optional<qreal> border;
    qreal radius = 0;
};
BalanceBanner reportBalanceBanner(const ResponsiveContext &ctx, bool balanced, Money difference, const BalanceBannerLook &look,
                                  QWidget *parent);

// The strip on the primary container colour under the app bar that names the report's dates.
class ReportFilterStrip : public ReportBox {
    Q_OBJECT
public:
    explicit ReportFilterStrip(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

private:
    VText *_text;
};

struct ReportTableColumn {
    QString heading;
    bool numeric = false;
    int minWidth = 90;
};

struct ReportCell {
    QString text;
    std::optional<QColor> color;
    int weight = 400;
};

// A table of text cells under a shaded heading row, scrolling vertically and horizontally. Numeric
// columns hold figures at the cell's far edge.
class ReportTable : public QScrollArea {
    Q_OBJECT
public:
    ReportTable(QList<ReportTableColumn> columns, QWidget *parent = nullptr);

    void addRow(const QList<ReportCell> &cells, bool shaded = false);
    int rowCount() const { return _rows; }
    int columnCount() const { return int(_columns.size()); }
    // The heading row is row -1.
    QString cellText(int row, int column) const;
    const ReportCell &cell(int row, int column) const;

private:
    void _addCell(int gridRow, int column, const ReportCell &cell, bool heading);

    QList<ReportTableColumn> _columns;
    QWidget *_grid;
    QGridLayout *_layout;
    QList<QList<ReportCell>> _cells;
    QList<int> _shadedRows;
    int _rows = 0;
    friend class ReportTableGrid;
};

// A scrolling column for a report's content, inset by the screen's content padding.
class ReportColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit ReportColumn(QWidget *parent = nullptr, int spacing = 12);
    QVBoxLayout *body() const { return _body; }
    // Adds a widget in order.
    void add(QWidget *widget);
    void finish(int trailingSpace = 0);

private:
    QVBoxLayout *_body;
};

} // namespace velmora
