#pragma once

#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/trial_balance_repository.h"
#include "features/reports/ui/widgets/report_screen_base.h"

#include <QCoroTask>

namespace velmora {

class ReportFilterStrip;
class ReportTable;
class VButton;

// The trial balance at "/reports/trial-balance": every posting account's balance in the debit or
// the credit column up to the chosen end, the totals and whether they agree; the server's figures
// for the chosen range on demand.
class TrialBalanceScreen : public ReportScreenBase {
    Q_OBJECT
public:
    explicit TrialBalanceScreen(QWidget *parent = nullptr);

    const ReportSourceSwitch<TrialBalanceData> &sourceSwitch() const { return *_switch; }
    VButton *rangeButton() const { return _rangeButton; }
    VButton *clearButton() const { return _clearButton; }
    ReportFilterStrip *rangeStrip() const { return _strip; }
    // The table shown, or null.
    ReportTable *table() const;
    // The balance strip's text, or empty.
    QString balanceText() const;

    QCoro::Task<void> _pickDateRange();
    void _clearDateFilter();
    QCoro::Task<void> _pullFromServer();

protected:
    void retranslate() override;
    void render() override;

private:
    QWidget *_buildContent(const TrialBalanceData &data);
    QWidget *_buildBalanceIndicator(const TrialBalanceData &data, QWidget *parent);
    void _refresh();

    std::shared_ptr<ReportSourceSwitch<TrialBalanceData>> _switch = ReportSourceSwitch<TrialBalanceData>::create();
    LocalReportState<TrialBalanceData> _local;
    DateRangeFilter _filter;
    VButton *_rangeButton;
    VButton *_clearButton;
    ReportFilterStrip *_strip;
};

} // namespace velmora
