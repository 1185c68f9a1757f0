/*
 * Shows a balance sheet as a column of a banner, three account sections and an equation card. The
 * constructor hands the base screen the providers, the server fetch and the parser, and the base
 * asks buildContent for new widgets when it has data. The text getters at the end keep no copy of
 * the figures: they find the built widgets by object name and read their texts. Names set in the
 * builders and names looked up in the getters therefore have to change together.
 */
#include "features/reports/ui/screens/balance_sheet_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/report_colors.h"
#include "features/reports/data/server_report_parsers.h"
#include "features/reports/ui/widgets/goods_report_widgets.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>

namespace velmora {

// The chosen day is passed to the server client as it stands, so having no day chosen reaches it
// as an empty optional rather than as some default date.
BalanceSheetScreen::BalanceSheetScreen(QWidget *parent)
    : DatedReportScreen({.name = QStringLiteral("balanceSheet"),
                         .titleEn = QStringLiteral("Balance Sheet"),
                         .titleAr = QStringLiteral("الميزانية العمومية"),
                         .report = &balanceSheetProvider,
                         .filter = &balanceSheetDateProvider,
                         .fetch = [](ServerReportClient &client, const std::optional<QDateTime> &asOf) { return client.balanceSheet(asOf); },
                         .parse = readAtScale<std::optional<QDateTime>>(&ServerReports::balanceSheet)},
                        parent)
{
    // Runs in this constructor's body, when the base is complete. A virtual call made from the
    // base's own constructor would not reach the buildContent defined in this class.
    follow();
}

// Whether the sheet balances is taken from the data and not worked out again here; the difference
// goes along for the banner to use. Only the box is returned, so bannerText later finds the label
// through the name given here.
QWidget *BalanceSheetScreen::_buildBalanceIndicator(const BalanceSheetData &data, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    return reportBalanceBanner(ctx, data.isBalanced, data.difference(),
                               {.name = QStringLiteral("balanceBanner"),
                                .textName = QStringLiteral("bannerText"),
                                .tint = 0.08,
                                .border = 0.5,
                                .radius = AppCorner::field},
                               parent)
        .box;
}

// Builds one section card. The key is an untranslated suffix of the object name, by which
// sectionRows and sectionTotal find the card in either language; the title is what the user reads.
// The total is printed as passed and not summed from the rows, so neither the entries nor the
// extra row change it here.
QWidget *BalanceSheetScreen::_buildSection(const QString &key, const QString &title, MaterialIcon icon, QColor colour,
                                           const std::vector<BalanceSheetEntry> &entries, Money total, QWidget *parent,
                                           std::optional<std::pair<QString, Money>> extraRow, QColor extraColour)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *card = new ReportBox(theme->kit.card, theme->kit.border, AppCorner::card, parent);
    card->setObjectName(QStringLiteral("section:") + key);
    card->body()->setSpacing(8);
    card->body()->addLayout(reportSectionHeading(ctx, icon, title, colour, card));
    card->body()->addWidget(reportDivider(card));

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(6);
    // Keeps room for the account code even in rows without one, so the extra row's label, also in
    // column 1, lines up with the account names.
    rows->setColumnMinimumWidth(0, 60);
    // The name column takes the spare width, which pushes the amounts to the far edge.
    rows->setColumnStretch(1, 1);
    // The next free grid row. With two accounts they fill rows 0 and 1 and the extra row lands in
    // 2; with none, the empty notice spans all three columns of row 0 and the extra row lands in
    // 1.
    int r = 0;
    if (entries.empty())
        rows->addWidget(reportSectionEmpty(ctx, card), r++, 0, 1, 3);
    for (const BalanceSheetEntry &e : entries) {
        // The helper returns three separate labels instead of a finished row, so that all accounts
        // share this grid's columns.
        const ReportAccountRow parts =
            reportAccountRow(ctx, e.accountCode, ReportText::accountName(ctx, e.accountName, e.accountNameAr), e.balance, card);
        rows->addWidget(parts.code, r, 0);
        rows->addWidget(parts.name, r, 1);
        rows->addWidget(parts.amount, r, 2);
        ++r;
    }
    // The label and the amount are made together and both named, because sectionRows reads the
    // label as soon as it finds the amount.
    if (extraRow) {
        auto *label = new VText(extraRow->first, theme->textTheme.bodyMedium.withColor(theme->kit.textSoft), card);
        label->setObjectName(QStringLiteral("extraLabel"));
        rows->addWidget(label, r, 1);
        auto *amount = amountText(extraRow->second, theme->textTheme.bodyMedium.withWeight(600).withColor(extraColour), card);
        amount->setObjectName(QStringLiteral("extraAmount"));
        rows->addWidget(amount, r, 2);
        ++r;
    }
    card->body()->addLayout(rows);
    card->body()->addWidget(reportDivider(card));
    card->body()->addLayout(reportSectionTotal(ctx, ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), total, colour, card));
    return card;
}

// Prints the three totals as an equation without checking that they add up; that verdict is left
// to the banner.
QWidget *BalanceSheetScreen::_buildEquationSummary(const BalanceSheetData &data, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *card = new ReportBox(theme->colorScheme.surfaceContainerHighest, std::nullopt, AppCorner::card, parent);
    card->setObjectName(QStringLiteral("equation"));
    auto *title = new VText(ctx.text(QStringLiteral("Accounting Equation"), QStringLiteral("معادلة الميزانية")),
                            theme->textTheme.titleSmall.withWeight(700), card);
    title->setAlignment(Qt::AlignHCenter);
    card->body()->addWidget(title);
    // The direction is picked once, when the card is built, and recorded in the layout's name,
    // which is how equationInRow learns it.
    const bool row = ctx.isTablet();
    auto *items = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    items->setObjectName(row ? QStringLiteral("equationRow") : QStringLiteral("equationColumn"));
    items->setSpacing(8);
    // Each figure sits in a named box that is a direct child of the card, since equationItems
    // looks only at direct children. In a row the boxes share the width through their stretch of
    // 1; in a column they get no stretch.
    const auto item = [&](const QString &label, Money amount, QColor colour) {
        auto *box = new QWidget(card);
        box->setObjectName(QStringLiteral("equationItem"));
        auto *column = columnIn(box, {}, 2);
        auto *caption = new VText(label, theme->textTheme.bodySmall.withColor(theme->kit.muted), box);
        caption->setAlignment(Qt::AlignHCenter);
        column->addWidget(caption);
        auto *figure = amountText(amount, theme->textTheme.titleMedium.withWeight(700).withColor(colour), box);
        figure->setAlignment(Qt::AlignHCenter);
        column->addWidget(figure);
        items->addWidget(box, row ? 1 : 0);
    };
    // A sign is a bare label carrying the same name as the figure boxes, so equationItems lists it
    // among them. Without stretch it stays narrow between the figures.
    const auto sign = [&](const QString &text) {
        auto *mark = new VText(text, theme->textTheme.titleLarge.withColor(theme->kit.muted), card);
        mark->setObjectName(QStringLiteral("equationItem"));
        mark->setAlignment(Qt::AlignHCenter);
        items->addWidget(mark, 0, Qt::AlignCenter);
    };
    // The order of these five calls sets both the order on screen and the order in which
    // equationItems returns the texts.
    item(ctx.text(QStringLiteral("Assets"), QStringLiteral("الأصول")), data.totalAssets, ReportColors::blue);
    sign(QStringLiteral("="));
    item(ctx.text(QStringLiteral("Liabilities"), QStringLiteral("الالتزامات")), data.totalLiabilities, ReportColors::orange);
    sign(QStringLiteral("+"));
    item(ctx.text(QStringLiteral("Equity"), QStringLiteral("حقوق الملكية")), data.totalEquity, ReportColors::purple);
    card->body()->addLayout(items);
    return card;
}

QWidget *BalanceSheetScreen::buildContent(const BalanceSheetData &data)
{
    const ResponsiveContext ctx(this);
    auto *column = new ReportColumn(_frame, 16);
    column->setObjectName(QStringLiteral("balanceSheetContent"));
    QWidget *host = column->widget();
    column->add(_buildBalanceIndicator(data, host));
    column->add(_buildSection(QStringLiteral("assets"), ctx.text(QStringLiteral("Assets"), QStringLiteral("الأصول")), MaterialIcon::wallet,
                              ReportColors::blue, data.assets, data.totalAssets, host));
    column->add(_buildSection(QStringLiteral("liabilities"), ctx.text(QStringLiteral("Liabilities"), QStringLiteral("الالتزامات")),
                              MaterialIcon::receipt, ReportColors::orange, data.liabilities, data.totalLiabilities, host));
    // Only equity passes an extra row; the other two sections leave it unset. The net income turns
    // red when negative, while zero or a profit is green.
    column->add(_buildSection(QStringLiteral("equity"), ctx.text(QStringLiteral("Equity"), QStringLiteral("حقوق الملكية")),
                              MaterialIcon::savings, ReportColors::purple, data.equity, data.totalEquity, host,
                              std::pair{ctx.text(QStringLiteral("Net Profit/Loss"), QStringLiteral("صافي الربح/الخسارة")), data.netIncome},
                              data.netIncome.isNegative() ? ReportColors::red : ReportColors::green));
    column->add(_buildEquationSummary(data, host));
    column->finish(80);
    return column;
}

// Gives an empty string when there is no banner to read.
QString BalanceSheetScreen::bannerText() const
{
    auto *text = contentChild<VText>(QStringLiteral("bannerText"));
    return text ? text->text() : QString();
}

// Lists the account rows first, then the extra row, which has no code and so only two parts.
// Equity without accounts and with a net income of 50 reads "(empty)", then "Net
// Profit/Loss|50.00".
QStringList BalanceSheetScreen::sectionRows(const QString &section) const
{
    auto *card = contentChild(QStringLiteral("section:") + section);
    if (!card)
        return {};
    QStringList out = reportAccountRows(card);
    if (auto *extra = card->findChild<VText *>(QStringLiteral("extraAmount")))
        out << card->findChild<VText *>(QStringLiteral("extraLabel"))->text() + QLatin1Char('|') + extra->text();
    if (card->findChild<VText *>(QStringLiteral("sectionEmpty")))
        out.prepend(QStringLiteral("(empty)"));
    return out;
}

QString BalanceSheetScreen::sectionTotal(const QString &section) const
{
    return reportSectionTotalText(contentChild(QStringLiteral("section:") + section));
}

// Returns, for instance, "Assets 100.00", "=", "Liabilities 60.00", "+", "Equity 40.00". The
// card's title is also a direct child but has another name, so it is left out.
QStringList BalanceSheetScreen::equationItems() const
{
    QStringList out;
    auto *card = contentChild(QStringLiteral("equation"));
    if (!card)
        return out;
    for (QObject *child : card->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->objectName() != QStringLiteral("equationItem"))
            continue;
        QStringList parts;
        // A sign is itself the label, and findChildren searches only below a widget, so it has to
        // be read here; a figure's caption and amount are picked up by the loop that follows.
        if (auto *text = qobject_cast<VText *>(w))
            parts << text->text();
        for (VText *t : w->findChildren<VText *>())
            parts << t->text();
        out << parts.join(QLatin1Char(' '));
    }
    return out;
}

// False for the stacked layout, whose name differs, and also when there is no equation card.
bool BalanceSheetScreen::equationInRow() const
{
    auto *card = contentChild(QStringLiteral("equation"));
    return card && card->findChild<QBoxLayout *>(QStringLiteral("equationRow"));
}

namespace {
// The route's match is ignored because the screen takes nothing from the path. The screen is made
// without a parent, so the caller of the factory has to take it over.
const ScreenRegistration balanceSheetRoute{
    {"/reports/balance-sheet", [](const RouteMatch &) -> QWidget * { return new BalanceSheetScreen; }},
};
} // namespace

} // namespace velmora
