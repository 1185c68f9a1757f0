/*
 * Turns a range's daily sales into four summary cards, a chart and one expandable card per day, or
 * into a single notice when there are no days. The base screen obtains the data and calls
 * buildContent, which makes every widget anew. A day card builds its details at once and
 * afterwards only shows or hides them. The getters read the widgets back by object name, type or
 * creation order, so a change to how something is built may need the same change in its getter.
 */
#include "features/reports/ui/screens/daily_sales_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/report_colors.h"
#include "features/reports/data/server_report_parsers.h"
#include "features/reports/ui/widgets/daily_sales_chart.h"
#include "features/reports/ui/widgets/goods_report_widgets.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_tap_area.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLocale>

namespace velmora {

// The date, the order count and the sales share one object name, and headerTexts returns them in
// the order they are created here.
DailySalesDayCard::DailySalesDayCard(const DailySalesEntry &day, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dailySalesDay"));
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ReportBox(theme->kit.card, theme->kit.border, AppCorner::card, this);
    outer->addWidget(card);
    // The flag is read at the moment of the tap, so taps alternate between open and closed. Going
    // through setExpanded keeps the flag and the visibility in step.
    _header = new VTapArea(whileAlive(this, [this] { setExpanded(!_expanded); }), card);
    _header->setObjectName(QStringLiteral("dayHeader"));
    auto *head = rowIn(_header, {}, 8);
    // Made without a widget of its own because it is nested into the header's row below; its
    // labels take the header as their parent directly.
    auto *texts = columnIn(nullptr, {}, 2);
    // English day and month names with Western digits in both languages.
    const QString date = QLocale(QLocale::English, QLocale::UnitedStates).toString(day.saleDate.toLocalTime().date(), QStringLiteral("ddd, MMM d"));
    // The day is taken after the change to local time: a saleDate of 2025-02-28 22:00 UTC reads
    // "Sat, Mar 1" at UTC+3. The pattern has no year, so the same weekday and date of different
    // years look alike.
    auto *dateText = new VText(date, theme->textTheme.titleSmall.withWeight(600), _header);
    dateText->setObjectName(QStringLiteral("dayHeaderText"));
    texts->addWidget(dateText);
    auto *orders = new VText(QString::number(day.orderCount) + QLatin1Char(' ') + ctx.text(QStringLiteral("orders"), QStringLiteral("طلب")),
                             theme->textTheme.bodySmall.withColor(theme->kit.muted), _header);
    orders->setObjectName(QStringLiteral("dayHeaderText"));
    texts->addWidget(orders);
    head->addLayout(texts, 1);
    auto *sales = amountText(day.totalSales, theme->textTheme.titleSmall.withWeight(700).withColor(ReportColors::green), _header);
    sales->setObjectName(QStringLiteral("dayHeaderText"));
    head->addWidget(sales);
    head->addWidget(new MaterialIconView(MaterialIcon::expandMore, 20, theme->kit.muted, _header));
    card->body()->addWidget(_header);

    // A sibling of the header and not its child, so a tap on the details does not reach the tap
    // area and close the card.
    _details = new QWidget(card);
    auto *details = columnIn(_details, QMargins(0, 6, 0, 0), 6);
    const TextStyle label = theme->textTheme.bodyMedium.withColor(theme->kit.textSoft);
    const TextStyle value = theme->textTheme.bodyMedium.withWeight(600).withColor(theme->kit.text);
    // Every call makes exactly one label and one value, so the nth label belongs to the nth value.
    // detailRows pairs them by that position.
    const auto line = [&](const QString &caption, const QString &figure) {
        auto *row = new QHBoxLayout;
        auto *c = new VText(caption, label, _details);
        c->setObjectName(QStringLiteral("detailLabel"));
        row->addWidget(c, 1);
        auto *v = figureText(figure, value, _details);
        v->setObjectName(QStringLiteral("detailValue"));
        row->addWidget(v);
        details->addLayout(row);
    };
    // These three lines are made for every day and must come first: detailRows counts on the
    // payment methods starting at index 3.
    line(ctx.text(QStringLiteral("Tax"), QStringLiteral("الضريبة")), reportAmountText(day.totalTax));
    line(ctx.text(QStringLiteral("Discount"), QStringLiteral("الخصم")), reportAmountText(day.totalDiscount));
    line(ctx.text(QStringLiteral("Average Order"), QStringLiteral("متوسط الطلب")), reportAmountText(day.averageOrderValue));
    // A day without payment methods gets neither the divider nor the heading.
    if (!day.paymentMethods.empty()) {
        details->addWidget(reportDivider(_details));
        auto *heading = new VText(ctx.text(QStringLiteral("Payment Methods"), QStringLiteral("طرق الدفع")),
                                  theme->textTheme.titleSmall.withWeight(600), _details);
        heading->setObjectName(QStringLiteral("detailHeading"));
        details->addWidget(heading);
        for (const PaymentMethodBreakdown &m : day.paymentMethods)
            line(DailySalesScreen::_localizePaymentMethod(ctx, m.method),
                 reportAmountText(m.total) + QStringLiteral(" (") + QString::number(m.count) + QLatin1Char(')'));
    }
    card->body()->addWidget(_details);
    // Matches the initial _expanded of false. A widget hidden explicitly stays hidden when its
    // parents are shown, so the details wait for setExpanded.
    _details->hide();
}

// The state is kept in a flag because a widget's isVisible is also false while a parent is hidden,
// which would make an open card on an unseen page look closed.
void DailySalesDayCard::setExpanded(bool expanded)
{
    _expanded = expanded;
    _details->setVisible(expanded);
}

QStringList DailySalesDayCard::headerTexts() const
{
    QStringList out;
    for (VText *t : _header->findChildren<VText *>(QStringLiteral("dayHeaderText")))
        out << t->text();
    return out;
}

// Rebuilds the rows from the labels and values, matched by position. A collapsed card gives an
// empty list although its detail widgets exist.
QStringList DailySalesDayCard::detailRows() const
{
    QStringList out;
    if (!_expanded)
        return out;
    const auto labels = _details->findChildren<VText *>(QStringLiteral("detailLabel"));
    const auto values = _details->findChildren<VText *>(QStringLiteral("detailValue"));
    for (qsizetype i = 0; i < labels.size() && i < values.size(); ++i) {
        // Index 3 is the first payment method, after tax, discount and average order, so the
        // heading goes in just before it. Without methods the loop ends at index 2 and no heading
        // is added.
        if (i == 3)
            if (auto *heading = _details->findChild<VText *>(QStringLiteral("detailHeading")))
                out << heading->text();
        out << labels[i]->text() + QLatin1Char('|') + values[i]->text();
    }
    return out;
}

// The keys are compared exactly, including case, so "Cash" with a capital would come back
// unchanged, like any unknown key. It is static because the day card calls it without having a
// screen.
QString DailySalesScreen::_localizePaymentMethod(const ResponsiveContext &ctx, const QString &method)
{
    if (method == QLatin1String("cash"))
        return ctx.text(QStringLiteral("Cash"), QStringLiteral("نقدي"));
    if (method == QLatin1String("card"))
        return ctx.text(QStringLiteral("Card"), QStringLiteral("بطاقة"));
    if (method == QLatin1String("bank_transfer"))
        return ctx.text(QStringLiteral("Bank Transfer"), QStringLiteral("تحويل بنكي"));
    return method;
}

// The parser is wrapped in a lambda because it wants the moment before the scale and has no use
// for the range, whereas the base passes the range, the scale and then the moment.
DailySalesScreen::DailySalesScreen(QWidget *parent)
    : DatedReportScreen({.name = QStringLiteral("dailySales"),
                         .titleEn = QStringLiteral("Daily Sales Report"),
                         .titleAr = QStringLiteral("تقرير المبيعات اليومي"),
                         .report = &dailySalesProvider,
                         .filter = &dailySalesDateFilterProvider,
                         .fetch = fetchRange(&ServerReportClient::dailySales),
                         .parse = [](const Json &data, const DateRangeFilter &, int scale,
                                     const QDateTime &moment) { return ServerReports::dailySales(data, moment, scale); }},
                        parent)
{
    // Left to the end of this constructor, when the base and its settings are in place.
    follow();
}

// Builds the page from top to bottom in the order of the add calls.
QWidget *DailySalesScreen::buildContent(const DailySalesData &data)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // The test is on the list of days, not on the totals. The notice becomes the whole content, so
    // there is then no summary, chart or day card for the getters to find.
    if (data.days.empty())
        return reportFace({.name = QStringLiteral("dailySalesNoOrders"),
                           .text = ctx.text(QStringLiteral("No orders found"), QStringLiteral("لا توجد طلبات")),
                           .icon = MaterialIcon::receiptLong},
                          _frame);
    auto *column = new ReportColumn(_frame, 12);
    column->setObjectName(QStringLiteral("dailySalesContent"));
    QWidget *host = column->widget();

    auto *cards = new QWidget(host);
    cards->setObjectName(QStringLiteral("dailySalesSummary"));
    auto *grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    const int columns = ctx.isTablet() ? 4 : 2;
    // Stored on the widget so that summaryColumns can report the choice made at build time without
    // inspecting the grid.
    cards->setProperty("columns", columns);
    // One entry per summary card, with the values already formatted as text; the order count is a
    // plain number, the others are amounts. The order here is the order in the grid.
    const struct {
        QString label;
        QString value;
        QColor colour;
        MaterialIcon icon;
    } figures[] = {
        {ctx.text(QStringLiteral("Total Sales"), QStringLiteral("إجمالي المبيعات")), reportAmountText(data.totalSales), ReportColors::green,
         MaterialIcon::payments},
        {ctx.text(QStringLiteral("Order Count"), QStringLiteral("عدد الطلبات")), QString::number(data.totalOrders), ReportColors::blue,
         MaterialIcon::receiptLong},
        {ctx.text(QStringLiteral("Average Order"), QStringLiteral("متوسط الطلب")), reportAmountText(data.averageOrderValue),
         ReportColors::purple, MaterialIcon::barChart},
        {ctx.text(QStringLiteral("Total Tax"), QStringLiteral("إجمالي الضريبة")), reportAmountText(data.totalTax), ReportColors::orange,
         MaterialIcon::accountBalance},
    };
    int index = 0;
    for (const auto &f : figures) {
        // A copy is made because only the background is to be faint; the icon and the value use
        // the full colour.
        QColor tint = f.colour;
        tint.setAlphaF(0.08);
        auto *card = new ReportBox(tint, std::nullopt, AppCorner::card, cards);
        card->setObjectName(QStringLiteral("summaryCard"));
        auto *top = new QHBoxLayout;
        top->addWidget(new MaterialIconView(f.icon, 18, f.colour, card));
        auto *label = elidedLine(new VText(f.label, theme->textTheme.bodySmall.withColor(theme->kit.textSoft), card));
        label->setObjectName(QStringLiteral("summaryLabel"));
        top->addWidget(label, 1);
        card->body()->addLayout(top);
        auto *value = figureText(f.value, theme->textTheme.titleLarge.withWeight(700).withColor(f.colour), card);
        value->setObjectName(QStringLiteral("summaryValue"));
        card->body()->addWidget(value);
        // Fills the grid row by row. The fourth card, index 3, lands in row 0, column 3 with four
        // columns, and in row 1, column 1 with two.
        grid->addWidget(card, index / columns, index % columns);
        ++index;
    }
    column->add(cards);

    auto *chartCard = new ReportBox(theme->kit.card, theme->kit.border, AppCorner::card, host);
    chartCard->setObjectName(QStringLiteral("dailySalesChartCard"));
    chartCard->body()->addWidget(new VText(ctx.text(QStringLiteral("Sales Chart"), QStringLiteral("رسم بياني للمبيعات")),
                                           theme->textTheme.titleSmall.withWeight(700), chartCard));
    // The chart is handed the complete list of days; choosing which of them to draw is left to the
    // widget.
    chartCard->body()->addWidget(new DailySalesChart(data.days, ReportColors::teal, chartCard));
    column->add(chartCard);

    column->add(new VText(ctx.text(QStringLiteral("Daily Breakdown"), QStringLiteral("التفاصيل اليومية")),
                          theme->textTheme.titleMedium.withWeight(700), host));
    // The cards follow the order of the data, with no sorting here. Each starts collapsed, so days
    // the user had opened are closed again once the content is rebuilt.
    for (const DailySalesEntry &day : data.days)
        column->add(new DailySalesDayCard(day, host));
    // Comes after the last card has been added.
    column->finish();
    return column;
}

QStringList DailySalesScreen::summary() const
{
    return reportLabelledValues(contentChild(QStringLiteral("dailySalesSummary")), QLatin1Char('|'));
}

// Gives 0 when there is no summary, as with the notice for no orders.
int DailySalesScreen::summaryColumns() const
{
    auto *cards = contentChild(QStringLiteral("dailySalesSummary"));
    return cards ? cards->property("columns").toInt() : 0;
}

// Found by type alone, which is enough as long as the content holds a single chart.
DailySalesChart *DailySalesScreen::chart() const
{
    return contentChild<DailySalesChart>();
}

// The search goes through all levels below the content, so it does not matter how deep the column
// places the cards. The list is empty before there is content and when the notice is shown.
QList<DailySalesDayCard *> DailySalesScreen::dayCards() const
{
    return _frame->content() ? _frame->content()->findChildren<DailySalesDayCard *>() : QList<DailySalesDayCard *>();
}

// The notice is the content itself and not something inside it, so the content's own name is
// compared; a search among its children would miss it.
bool DailySalesScreen::showsNoOrders() const
{
    return _frame->content() && _frame->content()->objectName() == QStringLiteral("dailySalesNoOrders");
}

namespace {
// The factory ignores the match, as the path carries no parameters; the range comes from the
// filter provider instead. The new screen has no parent, so whoever calls the factory must take it
// over.
const ScreenRegistration dailySalesRoute{
    {"/reports/daily-sales", [](const RouteMatch &) -> QWidget * { return new DailySalesScreen; }},
};
} // namespace

} // namespace velmora
