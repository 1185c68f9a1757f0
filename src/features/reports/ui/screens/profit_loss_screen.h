#pragma once

#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/profit_loss_repository.h"
#include "features/reports/ui/widgets/report_screen_base.h"

#include <QCoroTask>
#include <QStringList>

namespace velmora {

class ReportFilterStrip;
class VButton;

// The profit and loss report at "/reports/profit-loss": the revenue and expense accounts that
// moved in the chosen period, their totals and the net profit or loss; the server's figures for the
// period on demand.
class ProfitLossScreen : public ReportScreenBase {
    Q_OBJECT
public:
    explicit ProfitLossScreen(QWidget *parent = nullptr);

    const ReportSourceSwitch<ProfitLossData> &sourceSwitch() const { return *_switch; }
    VButton *rangeButton() const { return _rangeButton; }
    VButton *clearButton() const { return _clearButton; }
    ReportFilterStrip *rangeStrip() const { return _strip; }
    // For tests: the summary's figures ("Revenue 200.00", …, "Net Profit 150.00") and each list's
    // rows ("code|name|amount"), or "(empty)".
    QStringList summary() const;
    QStringList rows(const QString &section) const;
    QString sectionTotal(const QString &section) const;

    QCoro::Task<void> _pickDateRange();
    void _clearDateFilter();
    QCoro::Task<void> _pullFromServer();

protected:
    void retranslate() override;
    void render() override;

private:
    QWidget *_buildContent(const ProfitLossData &data);
    void _refresh();

    std::shared_ptr<ReportSourceSwitch<ProfitLossData>> _switch = ReportSourceSwitch<ProfitLossData>::create();
    LocalReportState<ProfitLossData> _local;
    DateRangeFilter _filter;
    VButton *_rangeButton;
    VButton *_clearButton;
    ReportFilterStrip *_strip;
};

} // namespace velmora
