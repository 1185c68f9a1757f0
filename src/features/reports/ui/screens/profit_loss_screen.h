#pragma once

#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/profit_loss_repository.h"
#include "features/reports/ui/widgets/dated_report_screen.h"

#include <QStringList>

namespace velmora {


// The profit and loss report at "/reports/profit-loss": the revenue and expense accounts that
// moved in the chosen period, their totals and the net profit or loss; the server's figures for the
// period on demand.
class ProfitLossScreen : public DatedReportScreen<ProfitLossData, DateRangeFilter> {
    Q_OBJECT
public:
    explicit ProfitLossScreen(QWidget *parent = nullptr);

    // For tests: the summary's figures ("Revenue 200.00", …, "Net Profit 150.00") and each list's
    // rows ("code|name|amount"), or "(empty)".
    QStringList summary() const;
    QStringList rows(const QString &section) const;
    QString sectionTotal(const QString &section) const;

protected:
    QWidget *buildContent(const ProfitLossData &data) override;
};

} // namespace velmora
