/*
 * Builds a card with a title, a tab bar and three history pages for one product. Each page follows
 * one provider and turns what it reports into a busy ring, a message or a table, stacked in that
 * order. A new table replaces the old one: records become rows of text first, then widgets, with
 * the sums and the header above a scrolling list. Tab labels, page order and the Kind enum share
 * one numbering, so they must change together.
 */
#include "features/products/ui/widgets/product_activity_tabs.h"

#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "features/products/providers/product_display.h"
#include "features/products/providers/product_providers.h"
#include "features/reports/ui/widgets/local_report_follower.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/spread_tab_bar.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The totals above a table, on a faint tint of the primary colour.
class SummaryBar : public QWidget {
public:
    explicit SummaryBar(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), kit::withOpacity(kit::colors(this).primary, 0.08));
    }
};

// Line totals are taken to the base currency's places one by one, as the rows show them, and
// summed exactly. A total no shop holds shows as the plain sum of what the rows hold.
QString amountSum(const std::vector<double> &totals)
{
    const int places = Formatters::amountDecimals();
    // Money adds at a fixed number of places, so 0.10 and 0.20 at two places give exactly 0.30,
    // where adding doubles would leave a tiny remainder.
    Money sum = Money::zero(places);
    try {
        for (double t : totals)
            sum += Money::fromDouble(t, places);
    } catch (const MoneyRangeError &) {
        return QStringLiteral("—");
    }
    return Formatters::amount(sum);
}

// Fractions are added first and cut once at the end: 1.5 and 1.5 show as 3, although each row cuts
// its own quantity and shows 1.
QString quantitySum(const std::vector<double> &quantities)
{
    double sum = 0;
    for (double q : quantities)
        sum += q;
    return QString::number(ProductDisplay::truncated(sum));
}

} // namespace

// A header row uses one style throughout and ignores lastColor. In a data row of four cells with a
// red lastColor, the first three stay at weight 400 in the text colour and the fourth is red at
// 600. The cells are stored as given, so cells() returns them without the direction mark added for
// display.
ProductTableRow::ProductTableRow(QStringList cells, std::optional<QColor> lastColor, bool header, QWidget *parent)
    : QWidget(parent), _cells(std::move(cells)), _header(header)
{
    const KitColors k = kit::colors(this);
    auto *row = rowIn(this, QMargins(16, 8, 16, 8), 8);
    for (int i = 0; i < _cells.size(); ++i) {
        const bool last = i == _cells.size() - 1;
        TextStyle style = header ? kit::textStyle(AppTypeSize::columnHeader, 700, 1.4, k.muted, 0.5)
                                 : kit::textStyle(AppTypeSize::small, last ? 600 : 400, 1.4,
                                                  last && lastColor ? *lastColor : k.text);
        // A left-to-right mark keeps a minus sign in front of its number in a right-to-left row.
        const QString shown = i == 0 || header ? _cells.at(i) : QChar(0x200E) + _cells.at(i);
        auto *text = elidedLine(new VText(shown, style, this));
        text->setAlignment(i == 0 ? Qt::AlignLeading : Qt::AlignTrailing);
        // Equal stretch shares the width evenly among the cells; this lines the columns up
        // although every row has its own layout.
        row->addWidget(text, 1);
        _texts << text;
    }
}

QColor ProductTableRow::lastCellColor() const
{
    return _texts.isEmpty() ? QColor() : _texts.last()->textStyle().color;
}

void ProductTableRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const KitColors k = kit::colors(this);
    if (_header) {
        p.fillRect(rect(), k.tableHeader);
        return;
    }
    p.fillRect(QRect(0, height() - 1, width(), 1), k.border);
}

ProductHistoryTab::ProductHistoryTab(Kind kind, QString productId, QWidget *parent)
    : QWidget(parent), _kind(kind), _productId(std::move(productId))
{
    setObjectName(QStringLiteral("productHistoryTab"));
    const ResponsiveContext ctx(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    layout->addWidget(_pages);

    // The pages are reached by number later on: 0 is the ring, 1 the message, 2 the table. The
    // order of the addWidget calls sets those numbers.
    auto *loading = busyRingPage(20, _pages);
    _pages->addWidget(loading);

    auto *messagePage = new QWidget(_pages);
    auto *messageColumn = new QVBoxLayout(messagePage);
    _message = new VText(QString(), ctx.textTheme().bodyMedium.withColor(ctx.theme()->kit.muted), messagePage);
    _message->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    messageColumn->addStretch(1);
    messageColumn->addWidget(_message);
    messageColumn->addStretch(1);
    _pages->addWidget(messagePage);

    _table = new QWidget(_pages);
    _tableLayout = columnIn(_table);
    _pages->addWidget(_table);

    // Following starts last because its callback uses the pages, the message and the table layout
    // made above. The provider chosen here also fixes the record type, and with it the columns
    // that _show() builds.
    switch (_kind) {
    case Kind::sales:
        _follow(productSalesHistoryProvider(_productId));
        break;
    case Kind::purchases:
        _follow(productPurchaseHistoryProvider(_productId));
        break;
    case Kind::stockTakes:
        _follow(productStockTakeHistoryProvider(_productId));
        break;
    }
}

QString ProductHistoryTab::messageText() const
{
    // _message keeps its last text while another page is up, so the face decides whether that text
    // counts.
    return _face == Face::error || _face == Face::empty ? _message->text() : QString();
}

QStringList ProductHistoryTab::summaryTexts() const
{
    return shownTexts(_summary);
}

QStringList ProductHistoryTab::headerTexts() const
{
    return _header ? _header->cells() : QStringList();
}

template <typename Record> void ProductHistoryTab::_follow(const Provider<QFuture<std::vector<Record>>> &history)
{
    followLocalReport<std::vector<Record>>(this, history, [this](LocalReportState<std::vector<Record>> read) {
        // The order of the tests matters: data is dereferenced once loading and error are ruled
        // out. While loading, just the face and the page change; the rows of an earlier table stay
        // listed until the next result calls _clear().
        if (read.loading) {
            _face = Face::loading;
            _pages->setCurrentIndex(0);
        } else if (read.error) {
            _showMessage(Face::error, *read.error);
        } else if (read.data->empty()) {
            _showMessage(Face::empty,
                         ResponsiveContext(this).text(QStringLiteral("No transactions found"), QStringLiteral("لا توجد حركات")));
        } else {
            _show(*read.data);
        }
    });
}

void ProductHistoryTab::_showMessage(Face face, const QString &text)
{
    _clear();
    _face = face;
    _message->setText(text);
    _pages->setCurrentIndex(1);
}

// Empties the layout and forgets the pointers in one step; _summary, _header and _rows would
// otherwise refer to widgets that are no longer in the table.
void ProductHistoryTab::_clear()
{
    dropLayoutItems(_tableLayout);
    _summary.clear();
    _header = nullptr;
    _rows.clear();
}

template <typename Record> void ProductHistoryTab::_show(const std::vector<Record> &records)
{
    _clear();
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    auto t = [&ctx](const char *english, const char *arabic) {
        return ctx.text(QString::fromUtf8(english), QString::fromUtf8(arabic));
    };
    QStringList header;
    std::vector<std::pair<QStringList, std::optional<QColor>>> lines;
    std::optional<std::pair<QString, QString>> summary;
    QColor summaryEnd;
    // The branch that does not fit the record type is not compiled for it, so a type needs just
    // the fields its own branch reads.
    if constexpr (std::is_same_v<Record, StockTakeRecord>) {
        header = {t("Date", "التاريخ"), t("System Qty", "الكمية بالنظام"), t("Counted Qty", "الكمية المعدودة"),
                  t("Variance", "الفرق")};
        for (const StockTakeRecord &r : records) {
            // The sign of the variance picks the tone: 2 gives primary, -2 gives danger, and 0
            // leaves it unset, so the cell keeps the normal text colour.
            std::optional<QColor> tone;
            if (r.variance > 0)
                tone = k.primary;
            else if (r.variance < 0)
                tone = k.danger;
            lines.push_back({{Formatters::date(r.date), QString::number(ProductDisplay::truncated(r.systemQuantity)),
                              QString::number(ProductDisplay::truncated(r.countedQuantity)),
                              ProductDisplay::varianceText(r.variance)},
                             tone});
        }
    } else {
        header = {t("Date", "التاريخ"), t("Quantity", "الكمية"), t("Price", "السعر"), t("Total", "الإجمالي")};
        std::vector<double> quantities;
        std::vector<double> totals;
        for (const Record &r : records) {
            // A sale's unit figure is its price and a purchase's is its cost; both land in the
            // same Price column.
            double unit = 0;
            if constexpr (std::is_same_v<Record, SaleRecord>)
                unit = r.price;
            else
                unit = r.cost;
            quantities.push_back(r.quantity);
            totals.push_back(r.total);
            lines.push_back({{Formatters::date(r.date), QString::number(ProductDisplay::truncated(r.quantity)),
                              Formatters::amount(unit), Formatters::amount(r.total)},
                             std::nullopt});
        }
        if constexpr (std::is_same_v<Record, SaleRecord>) {
            summary = {{t("Total Sold", "إجمالي المبيعات") + QStringLiteral(": ") + quantitySum(quantities),
                        t("Total Revenue", "إجمالي الإيرادات") + QStringLiteral(": ") + amountSum(totals)}};
            summaryEnd = k.primary;
        } else {
            summary = {{t("Total Purchased", "إجمالي المشتريات") + QStringLiteral(": ") + quantitySum(quantities),
                        t("Total", "الإجمالي") + QStringLiteral(": ") + amountSum(totals)}};
            summaryEnd = k.info;
        }
    }

    // The bar and the header go into the table's own layout, outside the scroll area, so they stay
    // in view while the rows move. Stock takes leave the summary unset and get no bar.
    if (summary) {
        auto *bar = new SummaryBar(_table);
        bar->setObjectName(QStringLiteral("historySummary"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 10, 16, 10);
        auto *start = new VText(summary->first, ctx.textTheme().titleSmall.withColor(k.primary), bar);
        auto *end = new VText(summary->second, ctx.textTheme().titleSmall.withColor(summaryEnd), bar);
        row->addWidget(start);
        row->addStretch(1);
        row->addWidget(end);
        _summary << start << end;
        _tableLayout->addWidget(bar);
    }
    _header = new ProductTableRow(header, std::nullopt, true, _table);
    _tableLayout->addWidget(_header);
    QScrollArea *scroll = pageScroll(_table);
    // Made without a parent because QScrollArea::setWidget() takes ownership of it below.
    auto *list = new QWidget;
    auto *listColumn = columnIn(list);
    for (auto &[cells, tone] : lines) {
        auto *row = new ProductTableRow(cells, tone, false, list);
        listColumn->addWidget(row);
        _rows << row;
    }
    listColumn->addStretch(1);
    scroll->setWidget(list);
    _tableLayout->addWidget(scroll, 1);
    // Set once the table is complete, so that face() agrees with what rows() and headerTexts()
    // return.
    _face = Face::table;
    _pages->setCurrentIndex(2);
}

ProductActivityTabs::ProductActivityTabs(QString productId, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("productActivityTabs"));
    const ResponsiveContext ctx(this);
    const CardColumn card = fillWithCardColumn(this, 0, {.padding = QMargins(0, 0, 0, 0)});
    // The card's own title would sit on its edge with no padding, which the tables need.
    auto *title = new VText(ctx.text(QStringLiteral("Product Activity"), QStringLiteral("نشاط المنتج")),
                            kit::textStyle(11, 600, 1.5, kit::colors(this).muted, 0.55), card.body);
    title->setObjectName(QStringLiteral("productActivityTitle"));
    auto *titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(20, 16, 20, 4);
    titleRow->addWidget(title);
    card.column->addLayout(titleRow);
    _tabs = spreadTabBar(card.body, "productActivityTabBar",
                         {ctx.text(QStringLiteral("Sales History"), QStringLiteral("سجل المبيعات")),
                          ctx.text(QStringLiteral("Purchase History"), QStringLiteral("سجل المشتريات")),
                          ctx.text(QStringLiteral("Stock Movements"), QStringLiteral("حركات المخزون"))});
    card.column->addWidget(_tabs);
    _views = new QStackedWidget(card.body);
    // A fixed height keeps the card the same size whichever tab is open and however long its
    // history is.
    _views->setFixedHeight(viewHeight);
    // The three tabs are made together, so their histories are followed from the start and not
    // when a tab is first opened. The order must match the labels above and the values of Kind,
    // because tab() uses the enum's number as an index: purchases is 1, the second label and the
    // second page.
    for (auto kind : {ProductHistoryTab::Kind::sales, ProductHistoryTab::Kind::purchases, ProductHistoryTab::Kind::stockTakes}) {
        auto *tab = new ProductHistoryTab(kind, productId, _views);
        _views->addWidget(tab);
        _bodies << tab;
    }
    card.column->addWidget(_views);
    connect(_tabs, &QTabBar::currentChanged, _views, &QStackedWidget::setCurrentIndex);
}

ProductHistoryTab *ProductActivityTabs::tab(ProductHistoryTab::Kind kind) const
{
    // value() returns a null pointer for an index outside the list.
    return _bodies.value(int(kind));
}

} // namespace velmora
