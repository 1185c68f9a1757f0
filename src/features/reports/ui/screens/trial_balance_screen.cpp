/*
 * Shows each account's debit or credit in a table, under a strip that tells whether the two totals
 * agree. The constructor hands a description to the base class, which follows the filter, the
 * local report and the server's answer and calls buildContent with whichever figures are to be
 * shown. That method creates the strip and the table anew each time, and the two query methods
 * look them up in the current content.
 */
#include "features/reports/ui/screens/trial_balance_screen.h"

#include "core/router/ui/screen_registry.h"
#include "features/reports/data/server_report_parsers.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

// The two adapters fit plain functions to the description: the client's request receives the two
// ends of the filter, and the parser receives the answer and the amount scale.
TrialBalanceScreen::TrialBalanceScreen(QWidget *parent)
    : DatedReportScreen({.name = QStringLiteral("trialBalance"),
                         .titleEn = QStringLiteral("Trial Balance"),
                         .titleAr = QStringLiteral("ميزان المراجعة"),
                         .report = &trialBalanceProvider,
                         .filter = &trialBalanceDateFilterProvider,
                         .fetch = fetchRange(&ServerReportClient::trialBalance),
                         .parse = readAtScale<DateRangeFilter>(&ServerReports::trialBalance),
                         .range = {.start = ReportRangeStart::year, .clearable = true}},
                        parent)
{
    // Called here and not in the base constructor, because following can lead to buildContent(),
    // and a virtual call made while the base is under construction would not reach this class.
    follow();
}

ReportTable *TrialBalanceScreen::table() const
{
    // Looked up on each call and not stored, since buildContent makes another table for each set
    // of figures.
    return contentChild<ReportTable>();
}

QString TrialBalanceScreen::balanceText() const
{
    // The name must match the textName given in _buildBalanceIndicator.
    auto *text = contentChild<VText>(QStringLiteral("balanceText"));
    return text ? text->text() : QString();
}

QWidget *TrialBalanceScreen::_buildBalanceIndicator(const TrialBalanceData &data, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // The difference goes in without its sign: debit 500 against credit 520 gives 20, and so does
    // the reverse. The verdict comes from isBalanced and is not worked out from that difference.
    const auto [box, row] = reportBalanceBanner(ctx, data.isBalanced, (data.totalDebit - data.totalCredit).abs(),
                                                {.name = QStringLiteral("balanceIndicator"), .textName = QStringLiteral("balanceText")},
                                                parent);
    auto *totals = columnIn(nullptr, {}, 2);
    const TextStyle small = theme->textTheme.bodySmall.withColor(theme->kit.textSoft);
    for (const auto &[caption, amount] :
         {std::pair{ctx.text(QStringLiteral("Total Debit"), QStringLiteral("إجمالي المدين")), data.totalDebit},
          std::pair{ctx.text(QStringLiteral("Total Credit"), QStringLiteral("إجمالي الدائن")), data.totalCredit}}) {
        auto *line = new VText(caption + QStringLiteral(": ") + reportAmountText(amount), small, box);
        // AlignAbsolute keeps the totals on the physical right; without it Qt would mirror
        // AlignRight to the left in a right-to-left layout.
        line->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        line->setMaxLines(1);
        totals->addWidget(line);
    }
    row->addLayout(totals);
    return box;
}

QWidget *TrialBalanceScreen::buildContent(const TrialBalanceData &data)
{
    // Returns before the strip and the table are made, which is when table() gives null and
    // balanceText() an empty string.
    if (data.entries.empty())
        return reportNoData(_frame);
    const ResponsiveContext ctx(this);
    auto *content = new QWidget(_frame);
    auto *column = columnIn(content);
    column->addWidget(_buildBalanceIndicator(data, content));
    // The rows added below must list their cells in the order of these columns.
    auto *table = new ReportTable({{ctx.text(QStringLiteral("Account Code"), QStringLiteral("رمز الحساب")), false, 90},
                                   {ctx.text(QStringLiteral("Account Name"), QStringLiteral("اسم الحساب")), false, 180},
                                   {ctx.text(QStringLiteral("Debit"), QStringLiteral("مدين")), true, 100},
                                   {ctx.text(QStringLiteral("Credit"), QStringLiteral("دائن")), true, 100}},
                                  content);
    // Leaves a cell blank unless its amount is above zero, so an account with debit 80 and credit
    // 0 shows one figure. The totals row does not use it and prints a zero.
    const auto shown = [](Money amount) { return amount.isPositive() ? reportAmountText(amount) : QString(); };
    for (const TrialBalanceEntry &e : data.entries)
        table->addRow({{e.accountCode}, {ReportText::accountName(ctx, e.accountName, e.accountNameAr)}, {shown(e.debit)}, {shown(e.credit)}});
    // The empty first cell keeps the caption under the names and the totals under their amounts.
    // Both totals come from the report and are not summed from the rows.
    table->addRow({{QString()},
                   {ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), std::nullopt, 700},
                   {reportAmountText(data.totalDebit), std::nullopt, 700},
                   {reportAmountText(data.totalCredit), std::nullopt, 700}},
                  true);
    // Stretch 1 gives the table the height left under the strip.
    column->addWidget(table, 1);
    return content;
}

namespace {
// Each opening of the path gets its own screen, made without a parent.
const ScreenRegistration trialBalanceRoute{
    {"/reports/trial-balance", [](const RouteMatch &) -> QWidget * { return new TrialBalanceScreen; }},
};
} // namespace

} // namespace velmora
