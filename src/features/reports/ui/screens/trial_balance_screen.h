#pragma once

#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/trial_balance_repository.h"
#include "features/reports/ui/widgets/dated_report_screen.h"

namespace velmora {

class ReportTable;

// The trial balance at "/reports/trial-balance": every posting account's balance in the debit or
// the credit column up to the chosen end, the totals and whether they agree; the server's figures
// for the chosen range on demand.
class TrialBalanceScreen : public DatedReportScreen<TrialBalanceData, DateRangeFilter> {
    Q_OBJECT
public:
    explicit TrialBalanceScreen(QWidget *parent = nullptr);

    // The table shown, or null.
    ReportTable *table() const;
    // The balance strip's text, or empty.
    QString balanceText() const;

protected:
    QWidget *buildContent(const TrialBalanceData &data) override;

private:
    QWidget *_buildBalanceIndicator(const TrialBalanceData &data, QWidget *parent);
};

} // namespace velmora
