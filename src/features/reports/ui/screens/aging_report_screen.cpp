/*
 * Shows what customers owe or what suppliers are owed, split by age, as a total card above a
 * table. The constructor hands the base screen the local provider, the filter, and the fetch and
 * parse steps for the server's figures. A press on one of the two side buttons only sets
 * agingTypeProvider; agingReportProvider watches it and computes the figures for the new side.
 * Figures from either source have the same type, AgingReportData, which is what buildContent
 * draws.
 */
#include "features/reports/ui/screens/aging_report_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/report_colors.h"
#include "features/reports/data/server_report_parsers.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>

namespace velmora {

// Zero and negative amounts show as "-" in normal weight. Danger is tested first, so it wins over
// a warning, and a threshold below 0 turns the warning off. With a threshold of 0, an amount of 50
// gets the warning tone, while 0 does not because the comparison is strict.
AgingAmountCell AgingAmountCell::of(Money amount, bool isDanger, double warnThreshold)
{
    AgingAmountCell cell;
    const bool positive = amount.isPositive();
    cell.text = positive ? reportAmountText(amount) : QStringLiteral("-");
    cell.medium = positive;
    if (isDanger && positive)
        cell.tone = Tone::danger;
    else if (warnThreshold >= 0 && amount.toDouble() > warnThreshold)
        cell.tone = Tone::warning;
    return cell;
}

AgingReportScreen::AgingReportScreen(QWidget *parent)
    : DatedReportScreen({.name = QStringLiteral("agingReport"),
                         .titleEn = QStringLiteral("Aging Report"),
                         .titleAr = QStringLiteral("تقرير أعمار الديون"),
                         .report = &agingReportProvider,
                         .filter = &agingTypeProvider,
                         .fetch =
                             [](ServerReportClient &client, const AgingType &type) {
                                 // The type picks the request here and is passed to the parser
                                 // too, which needs it beside the JSON.
                                 return type == AgingType::receivables ? client.agingReceivables() : client.agingPayables();
                             },
                         .parse = [](const Json &data, const AgingType &type, int scale,
                                     const QDateTime &) { return ServerReports::aging(data, type, scale); }},
                        parent)
{
    auto *segments = new QWidget(_frame);
    auto *row = rowIn(segments, QMargins(16, 10, 16, 6), 8);
    // Both buttons start with an empty label; retranslateReport gives them their text and their
    // variant.
    _receivables = new VButton(QString(), whileAlive(this, [this] { _choose(AgingType::receivables); }),
                               {.size = VButtonSize::sm, .expanded = true, .icon = MaterialIcon::arrowDownward}, segments);
    _receivables->setObjectName(QStringLiteral("agingReceivables"));
    _payables = new VButton(QString(), whileAlive(this, [this] { _choose(AgingType::payables); }),
                            {.size = VButtonSize::sm, .expanded = true, .icon = MaterialIcon::arrowUpward}, segments);
    _payables->setObjectName(QStringLiteral("agingPayables"));
    row->addWidget(_receivables, 1);
    row->addWidget(_payables, 1);
    _frame->headerArea()->addWidget(segments);
    // Comes after the buttons are made: retranslateReport uses both without a null check, so they
    // must exist before it can run.
    follow();
}

void AgingReportScreen::_choose(AgingType type)
{
    // Without a scope there is no notifier to set, and the press does nothing.
    if (_scope)
        _scope->notifier(agingTypeProvider)->set(type);
}

void AgingReportScreen::retranslateReport()
{
    const ResponsiveContext ctx(this);
    _receivables->setLabel(ctx.text(QStringLiteral("Receivables"), QStringLiteral("ذمم العملاء")));
    _payables->setLabel(ctx.text(QStringLiteral("Payables"), QStringLiteral("ذمم الموردين")));
    // The highlight follows the filter's value, not the last button pressed, so exactly one of the
    // two is primary.
    const bool receivables = _filter == AgingType::receivables;
    _receivables->setVariant(receivables ? VButtonVariant::primary : VButtonVariant::outlined);
    _payables->setVariant(receivables ? VButtonVariant::outlined : VButtonVariant::primary);
}

QWidget *AgingReportScreen::_buildGrandTotalCard(const AgingReportData &data, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // The side is read from the data and not from _filter, so the colour, the icon and the party
    // word always belong to the figures on the card.
    const bool receivables = data.type == AgingType::receivables;
    QColor colour = receivables ? ReportColors::blue : ReportColors::orange;
    // A copy takes the 8% opacity for the background; the icon and the figures keep the full
    // colour.
    QColor tint = colour;
    tint.setAlphaF(0.08);
    auto *card = new ReportBox(tint, std::nullopt, AppCorner::card, parent);
    card->setObjectName(QStringLiteral("agingGrandTotal"));
    // The layouts are made without a parent widget and reach the card through addLayout at the
    // end, so each widget names the card as its parent itself.
    auto *row = rowIn(nullptr, {}, 12);
    row->addWidget(new MaterialIconView(receivables ? MaterialIcon::wallet : MaterialIcon::receipt, 28, colour, card));
    auto *left = columnIn(nullptr, {}, 2);
    left->addWidget(new VText(ctx.text(QStringLiteral("Total Outstanding"), QStringLiteral("إجمالي المستحقات")),
                              theme->textTheme.bodyMedium.withColor(theme->kit.textSoft), card));
    auto *total = amountText(data.grandTotal, theme->textTheme.headlineSmall.withWeight(700).withColor(colour), card);
    // grandTotal() finds the value, the count and the party by their object names; a name changed
    // here must change there too.
    total->setObjectName(QStringLiteral("grandTotalValue"));
    left->addWidget(total);
    row->addLayout(left, 1);
    auto *right = columnIn(nullptr, {}, 2);
    // Counts the entries, one per contact row of the table, with the closing total row left out.
    auto *count = figureText(QString::number(data.entries.size()), theme->textTheme.headlineSmall.withWeight(700).withColor(colour), card);
    count->setObjectName(QStringLiteral("grandTotalCount"));
    count->setAlignment(Qt::AlignHCenter);
    right->addWidget(count);
    auto *party = new VText(receivables ? ctx.text(QStringLiteral("Customers"), QStringLiteral("العملاء"))
                                        : ctx.text(QStringLiteral("Suppliers"), QStringLiteral("الموردون")),
                            theme->textTheme.bodySmall.withColor(theme->kit.textSoft), card);
    party->setObjectName(QStringLiteral("grandTotalParty"));
    party->setAlignment(Qt::AlignHCenter);
    right->addWidget(party);
    row->addLayout(right);
    card->body()->addLayout(row);
    return card;
}

QWidget *AgingReportScreen::buildContent(const AgingReportData &data)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // The test is on the entries, not on the totals; without entries neither the card nor the
    // table is built.
    if (data.entries.empty())
        return reportFace({.name = QStringLiteral("reportNoData"),
                           .text = ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                           .icon = MaterialIcon::checkCircle,
                           .iconColour = theme->kit.available},
                          _frame);
    auto *content = new QWidget(_frame);
    const int inset = int(ctx.contentPadding());
    auto *column = columnIn(content, QMargins(inset, 8, inset, 0), 12);
    column->addWidget(_buildGrandTotalCard(data, content));
    auto *table = new ReportTable({{ctx.text(QStringLiteral("Name"), QStringLiteral("الاسم")), false, 120},
                                   {ctx.text(QStringLiteral("Current"), QStringLiteral("جاري")), true, 80},
                                   {QStringLiteral("1-30"), true, 80},
                                   {QStringLiteral("31-60"), true, 80},
                                   {QStringLiteral("61-90"), true, 80},
                                   {QStringLiteral("90+"), true, 80},
                                   {ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), true, 90}},
                                  content);
    // A cell without a tone passes no colour on, and only a positive amount gets the heavier
    // weight of 500.
    const auto toned = [](const AgingAmountCell &c) -> ReportCell {
        std::optional<QColor> colour;
        if (c.tone == AgingAmountCell::Tone::danger)
            colour = ReportColors::red;
        else if (c.tone == AgingAmountCell::Tone::warning)
            colour = ReportColors::orange800;
        return {c.text, colour, c.medium ? 500 : 400};
    };
    // The seven cells must keep the order of the column headings above. An entry with 0 current,
    // 200 in 1-30, 0 in 31-60, 50 in 61-90 and 10 in 90+ shows a dash, a plain 200, a dash, an
    // orange 50 and a red 10.
    for (const AgingEntry &e : data.entries) {
        table->addRow({{e.contactName},
                       toned(AgingAmountCell::of(e.current)),
                       toned(AgingAmountCell::of(e.days1To30)),
                       toned(AgingAmountCell::of(e.days31To60, false, 0)),
                       toned(AgingAmountCell::of(e.days61To90, false, 0)),
                       toned(AgingAmountCell::of(e.days90Plus, true)),
                       {reportAmountText(e.total), std::nullopt, 700}});
    }
    // The totals come ready from the data and are not summed from the rows here. They skip
    // AgingAmountCell, so a zero total is written as an amount and not as a dash, and only the 90+
    // total can turn red.
    const bool overdue = data.total90Plus.isPositive();
    table->addRow({{ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), std::nullopt, 700},
                   {reportAmountText(data.totalCurrent), std::nullopt, 600},
                   {reportAmountText(data.total1To30), std::nullopt, 600},
                   {reportAmountText(data.total31To60), std::nullopt, 600},
                   {reportAmountText(data.total61To90), std::nullopt, 600},
                   {reportAmountText(data.total90Plus), overdue ? std::optional<QColor>(ReportColors::red) : std::nullopt,
                    overdue ? 700 : 600},
                   {reportAmountText(data.grandTotal), std::nullopt, 700}},
                  true);
    // The stretch gives the table the height the card leaves free.
    column->addWidget(table, 1);
    return content;
}

ReportTable *AgingReportScreen::table() const
{
    return contentChild<ReportTable>();
}

// Gives the card's texts in the order value, count, party. A text that is not found is left out
// without a placeholder, so the list can be shorter than three, and it is empty while the frame
// has no content.
QStringList AgingReportScreen::grandTotal() const
{
    QStringList out;
    auto *content = _frame->content();
    if (!content)
        return out;
    for (const char *name : {"grandTotalValue", "grandTotalCount", "grandTotalParty"}) {
        if (auto *t = content->findChild<VText *>(QString::fromLatin1(name)))
            out << t->text();
    }
    return out;
}

namespace {
// Each call of the factory builds a new screen without a parent; the route match is ignored, as
// the path carries no parameters.
const ScreenRegistration agingRoute{
    {"/reports/aging", [](const RouteMatch &) -> QWidget * { return new AgingReportScreen; }},
};
} // namespace

} // namespace velmora
