/*
 * Builds the profit and loss page: a summary box with revenue, expenses and the net result, then a
 * section for each side with its accounts and total. The constructor describes the report to the
 * base class, and buildContent() turns one ProfitLossData into a fresh widget tree. The totals and
 * the net result are shown as the data gives them; nothing here adds up the entries. summary(),
 * rows() and sectionTotal() read the page back through the object names that buildContent() sets,
 * so a renamed widget needs a change on both sides.
 */
#include "features/reports/ui/screens/profit_loss_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/report_colors.h"
#include "features/reports/data/server_report_parsers.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/fill_line.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QFrame>

namespace velmora {

ProfitLossScreen::ProfitLossScreen(QWidget *parent)
    : DatedReportScreen({.name = QStringLiteral("profitLoss"),
                         .titleEn = QStringLiteral("Profit & Loss"),
                         .titleAr = QStringLiteral("قائمة الأرباح والخسائر"),
                         .report = &profitLossProvider,
                         .filter = &profitLossDateFilterProvider,
                         .fetch = fetchRange(&ServerReportClient::profitLoss),
                         .parse = readAtScale<DateRangeFilter>(&ServerReports::profitLoss),
                         .range = {.start = ReportRangeStart::year, .clearable = true}},
                        parent)
{
    // Called from this constructor because a virtual call made during the base constructor would
    // not yet reach this class's buildContent().
    follow();
}

QWidget *ProfitLossScreen::buildContent(const ProfitLossData &data)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = new ReportColumn(_frame, 12);
    column->setObjectName(QStringLiteral("profitLossContent"));
    QWidget *host = column->widget();

    // Zero counts as a profit: a net result of 0.00 gets green, the upward arrow and "Net Profit",
    // while -50.00 gets red, the downward arrow and "Net Loss".
    const bool profit = !data.netProfit.isNegative();
    const QColor netColour = profit ? ReportColors::green : ReportColors::red;
    auto *summary = new ReportBox(reportTint(netColour, 0.08), netColour, AppCorner::card, host);
    summary->setObjectName(QStringLiteral("profitLossSummary"));
    auto *figures = new QHBoxLayout;
    // The cell layout has no parent until figures takes it, while its texts belong to summary from
    // the start. The equal stretch shares the width evenly between revenue and expenses.
    const auto figure = [&](const QString &label, Money amount, QColor colour) {
        auto *cell = columnIn(nullptr, {}, 2);
        auto *caption = new VText(label, theme->textTheme.bodySmall.withColor(theme->kit.muted), summary);
        caption->setObjectName(QStringLiteral("summaryLabel"));
        cell->addWidget(caption);
        auto *value = amountText(amount, theme->textTheme.titleMedium.withWeight(700).withColor(colour), summary);
        value->setObjectName(QStringLiteral("summaryValue"));
        cell->addWidget(value);
        figures->addLayout(cell, 1);
    };
    figure(ctx.text(QStringLiteral("Revenue"), QStringLiteral("الإيرادات")), data.totalRevenue, ReportColors::green);
    figure(ctx.text(QStringLiteral("Expenses"), QStringLiteral("المصروفات")), data.totalExpenses, ReportColors::red);
    summary->body()->addLayout(figures);
    summary->body()->addWidget(fillLine(summary, reportTint(netColour, 0.4)));
    auto *net = rowIn(nullptr, {}, 8);
    net->addWidget(new MaterialIconView(profit ? MaterialIcon::arrowUpward : MaterialIcon::arrowDownward, 20, netColour, summary));
    auto *netLabel = new VText(profit ? ctx.text(QStringLiteral("Net Profit"), QStringLiteral("صافي الربح"))
                                      : ctx.text(QStringLiteral("Net Loss"), QStringLiteral("صافي الخسارة")),
                               theme->textTheme.titleSmall.withWeight(700).withColor(netColour), summary);
    netLabel->setObjectName(QStringLiteral("summaryLabel"));
    net->addWidget(netLabel, 1);
    // The label, arrow and colour already tell the direction, so the sign is dropped: -50.00 reads
    // as "Net Loss" with 50.00.
    auto *netValue = amountText(data.netProfit.abs(), theme->textTheme.titleLarge.withWeight(700).withColor(netColour), summary);
    netValue->setObjectName(QStringLiteral("summaryValue"));
    net->addWidget(netValue);
    summary->body()->addLayout(net);
    column->add(summary);

    // Builds one titled list and adds it to the column. The key becomes part of the object name,
    // and rows() and sectionTotal() must be given the same key, "revenue" or "expenses", to find
    // the box.
    const auto section = [&](const QString &key, const QString &heading, MaterialIcon icon, QColor colour,
                             const std::vector<ProfitLossEntry> &entries, const QString &totalLabel, Money total) {
        auto *box = new QWidget(host);
        box->setObjectName(QStringLiteral("section:") + key);
        auto *list = columnIn(box, QMargins(0, 8, 0, 0), 6);
        list->addLayout(reportSectionHeading(ctx, icon, heading, colour, box));
        // An empty list gets a notice in place of rows; the line and the total still follow.
        if (entries.empty())
            list->addWidget(reportSectionEmpty(ctx, box));
        for (const ProfitLossEntry &e : entries) {
            const ReportAccountRow parts =
                reportAccountRow(ctx, e.accountCode, ReportText::accountName(ctx, e.accountName, e.accountNameAr), e.amount, box);
            // The rows are separate layouts, so nothing else lines up their columns. The minimum
            // makes the names start at the same place for codes up to 56 pixels wide; a wider code
            // pushes its own name further along.
            parts.code->setMinimumWidth(56);
            auto *row = rowIn(nullptr, {}, 10);
            row->addWidget(parts.code);
            row->addWidget(parts.name, 1);
            row->addWidget(parts.amount);
            list->addLayout(row);
        }
        list->addWidget(fillLine(box, theme->kit.border));
        list->addLayout(reportSectionTotal(ctx, totalLabel, total, colour, box));
        column->add(box);
    };
    section(QStringLiteral("revenue"), ctx.text(QStringLiteral("Revenue"), QStringLiteral("الإيرادات")), MaterialIcon::trendingUp,
            ReportColors::green, data.revenues, ctx.text(QStringLiteral("Total Revenue"), QStringLiteral("إجمالي الإيرادات")),
            data.totalRevenue);
    section(QStringLiteral("expenses"), ctx.text(QStringLiteral("Expenses"), QStringLiteral("المصروفات")), MaterialIcon::trendingDown,
            ReportColors::red, data.expenses, ctx.text(QStringLiteral("Total Expenses"), QStringLiteral("إجمالي المصروفات")),
            data.totalExpenses);
    column->finish();
    return column;
}

QStringList ProfitLossScreen::summary() const
{
    return reportLabelledValues(contentChild(QStringLiteral("profitLossSummary")), QLatin1Char(' '));
}

QStringList ProfitLossScreen::rows(const QString &section) const
{
    auto *box = contentChild(QStringLiteral("section:") + section);
    // The notice is looked for first, so a section without accounts reads as "(empty)" and can be
    // told from one whose rows were not found.
    if (box && box->findChild<VText *>(QStringLiteral("sectionEmpty")))
        return {QStringLiteral("(empty)")};
    return reportAccountRows(box);
}

QString ProfitLossScreen::sectionTotal(const QString &section) const
{
    return reportSectionTotalText(contentChild(QStringLiteral("section:") + section));
}

namespace {
const ScreenRegistration profitLossRoute{
    {"/reports/profit-loss", [](const RouteMatch &) -> QWidget * { return new ProfitLossScreen; }},
};
} // namespace

} // namespace velmora
