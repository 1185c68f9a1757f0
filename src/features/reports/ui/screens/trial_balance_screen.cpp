#include "features/reports/ui/screens/trial_balance_screen.h"

#include "core/platform/state_controller.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/report_colors.h"
#include "features/reports/data/server_report_parsers.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/ui/widgets/report_date_dialog.h"
#include "features/reports/ui/widgets/report_icons.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

QColor tinted(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return color;
}

} // namespace

TrialBalanceScreen::TrialBalanceScreen(QWidget *parent) : ReportScreenBase({.switching = true}, parent)
{
    setObjectName(QStringLiteral("trialBalance"));
    QPointer<TrialBalanceScreen> self(this);
    _rangeButton = _frame->makeAction(ReportIcons::dateRange, QString(), [self] {
        if (self)
            self->_pickDateRange();
    });
    _rangeButton->setObjectName(QStringLiteral("reportDateRange"));
    _frame->addAction(_rangeButton);
    _clearButton = _frame->makeAction(ReportIcons::clear, QString(), [self] {
        if (self)
            self->_clearDateFilter();
    });
    _clearButton->setObjectName(QStringLiteral("reportClearDates"));
    _frame->addAction(_clearButton);
    _strip = new ReportFilterStrip(_frame);
    _frame->headerArea()->addWidget(_strip);

    _frame->setOnRefresh([self] {
        if (self)
            self->_refresh();
    });
    _frame->setOnPull([self] {
        if (self)
            self->_pullFromServer();
    });
    _frame->setOnRevert([self] {
        if (self)
            self->_switch->revert();
    });
    _switch->onChanged = [self] {
        if (self)
            self->render();
    };
    _switch->onPullFailed = [self](std::exception_ptr) {
        if (self)
            self->tellPullFailed();
    };
    if (_scope) {
        _scope->watch(this, trialBalanceDateFilterProvider, [self](const DateRangeFilter &filter) {
            if (!self)
                return;
            self->_filter = filter;
            self->retranslate();
        });
        followLocalReport<TrialBalanceData>(this, trialBalanceProvider, [self](const LocalReportState<TrialBalanceData> &state) {
            if (!self)
                return;
            self->_local = state;
            self->render();
        });
    }
    followLook();
}

void TrialBalanceScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    _frame->setTitle(ctx.text(QStringLiteral("Trial Balance"), QStringLiteral("ميزان المراجعة")));
    _rangeButton->setToolTip(ctx.text(QStringLiteral("Date Range"), QStringLiteral("نطاق التاريخ")));
    _clearButton->setToolTip(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
    _clearButton->setVisible(!_filter.isEmpty());
    _strip->setVisible(!_filter.isEmpty());
    _strip->setText(ReportText::range(ctx, _filter));
}

void TrialBalanceScreen::render()
{
    QPointer<TrialBalanceScreen> self(this);
    renderSwitching<TrialBalanceData>(
        *_switch, _local, [self](const TrialBalanceData &data) { return self->_buildContent(data); },
        [self] {
            if (self && self->_scope)
                self->_scope->invalidate(trialBalanceProvider);
        });
}

void TrialBalanceScreen::_refresh()
{
    if (_scope)
        _scope->invalidate(trialBalanceProvider);
    _switch->revert();
}

QCoro::Task<void> TrialBalanceScreen::_pickDateRange()
{
    QPointer<TrialBalanceScreen> self(this);
    const QDate today = now().date();
    const bool both = _filter.from && _filter.to;
    const QDate from = both ? _filter.from->toLocalTime().date() : QDate(today.year(), 1, 1);
    const QDate to = both ? _filter.to->toLocalTime().date() : today;
    auto picking = ReportDatePicker::pickRange(this, firstPickableDate(), today, from, to);
    const std::optional<ReportDateRangeChoice> picked = co_await picking;
    if (!self || !picked || !self->_scope)
        co_return;
    self->_scope->notifier(trialBalanceDateFilterProvider)
        ->set(DateRangeFilter{QDateTime(picked->from, QTime(0, 0), Qt::LocalTime), QDateTime(picked->to, QTime(0, 0), Qt::LocalTime)});
}

void TrialBalanceScreen::_clearDateFilter()
{
    if (_scope)
        _scope->notifier(trialBalanceDateFilterProvider)->set(DateRangeFilter{});
}

QCoro::Task<void> TrialBalanceScreen::_pullFromServer()
{
    if (!_scope)
        co_return;
    const DateRangeFilter filter = _scope->read(trialBalanceDateFilterProvider);
    std::shared_ptr<ServerReportClient> client = _scope->read(serverReportClientProvider);
    const int scale = amountScale();
    std::shared_ptr<ReportSourceSwitch<TrialBalanceData>> source = _switch;
    auto pulling = source->pull([client, filter] { return client->trialBalance(filter.from, filter.to); },
                                [scale](const Json &data) { return ServerReports::trialBalance(data, scale); });
    co_await pulling;
}

ReportTable *TrialBalanceScreen::table() const
{
    return _frame->content() ? _frame->content()->findChild<ReportTable *>() : nullptr;
}

QString TrialBalanceScreen::balanceText() const
{
    auto *content = _frame->content();
    auto *text = content ? content->findChild<VText *>(QStringLiteral("balanceText")) : nullptr;
    return text ? text->text() : QString();
}

QWidget *TrialBalanceScreen::_buildBalanceIndicator(const TrialBalanceData &data, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const QColor colour = data.isBalanced ? ReportColors::green : ReportColors::red;
    const QColor deep = data.isBalanced ? ReportColors::green800 : ReportColors::red800;
    auto *box = new ReportBox(tinted(colour, 0.1), std::nullopt, 0, parent);
    box->setObjectName(QStringLiteral("balanceIndicator"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new MaterialIconView(data.isBalanced ? MaterialIcon::checkCircle : MaterialIcon::warning, 20, deep, box));
    const QString text = data.isBalanced
                             ? ctx.text(QStringLiteral("Balanced"), QStringLiteral("متوازن"))
                             : ctx.text(QStringLiteral("Unbalanced"), QStringLiteral("غير متوازن")) + QStringLiteral(" (")
                                   + ctx.text(QStringLiteral("Difference"), QStringLiteral("الفرق")) + QStringLiteral(": ")
                                   + reportAmountText((data.totalDebit - data.totalCredit).abs()) + QStringLiteral(")");
    auto *label = new VText(text, theme->textTheme.titleSmall.withWeight(600).withColor(deep), box);
    label->setObjectName(QStringLiteral("balanceText"));
    row->addWidget(label, 1);
    auto *totals = new QVBoxLayout;
    totals->setSpacing(2);
    const TextStyle small = theme->textTheme.bodySmall.withColor(theme->kit.textSoft);
    for (const auto &[caption, amount] :
         {std::pair{ctx.text(QStringLiteral("Total Debit"), QStringLiteral("إجمالي المدين")), data.totalDebit},
          std::pair{ctx.text(QStringLiteral("Total Credit"), QStringLiteral("إجمالي الدائن")), data.totalCredit}}) {
        auto *line = new VText(caption + QStringLiteral(": ") + reportAmountText(amount), small, box);
        line->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        line->setMaxLines(1);
        totals->addWidget(line);
    }
    row->addLayout(totals);
    box->body()->addLayout(row);
    return box;
}

QWidget *TrialBalanceScreen::_buildContent(const TrialBalanceData &data)
{
    if (data.entries.empty())
        return reportNoData(_frame);
    const ResponsiveContext ctx(this);
    auto *content = new QWidget(_frame);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildBalanceIndicator(data, content));
    auto *table = new ReportTable({{ctx.text(QStringLiteral("Account Code"), QStringLiteral("رمز الحساب")), false, 90},
                                   {ctx.text(QStringLiteral("Account Name"), QStringLiteral("اسم الحساب")), false, 180},
                                   {ctx.text(QStringLiteral("Debit"), QStringLiteral("مدين")), true, 100},
                                   {ctx.text(QStringLiteral("Credit"), QStringLiteral("دائن")), true, 100}},
                                  content);
    const auto shown = [](Money amount) { return amount.isPositive() ? reportAmountText(amount) : QString(); };
    for (const TrialBalanceEntry &e : data.entries)
        table->addRow({{e.accountCode}, {ReportText::accountName(ctx, e.accountName, e.accountNameAr)}, {shown(e.debit)}, {shown(e.credit)}});
    table->addRow({{QString()},
                   {ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), std::nullopt, 700},
                   {reportAmountText(data.totalDebit), std::nullopt, 700},
                   {reportAmountText(data.totalCredit), std::nullopt, 700}},
                  true);
    column->addWidget(table, 1);
    return content;
}

namespace {
const ScreenRegistration trialBalanceRoute{
    {"/reports/trial-balance", [](const RouteMatch &) -> QWidget * { return new TrialBalanceScreen; }},
};
} // namespace

} // namespace velmora
