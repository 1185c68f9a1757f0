#pragma once

// Every revenue and expense account that moved in the local journal in a period, with its amount,
// the two totals and the net profit or loss.

#include "features/reports/data/report_sources.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

struct ProfitLossEntry {
    QString accountCode;
    QString accountName;
    std::optional<QString> accountNameAr;
    Money amount; // a revenue's credits − debits, an expense's debits − credits

    bool operator==(const ProfitLossEntry &) const = default;
};

struct ProfitLossData {
    std::vector<ProfitLossEntry> revenues;
    std::vector<ProfitLossEntry> expenses;
    Money totalRevenue;
    Money totalExpenses;
    Money netProfit; // negative for a loss

    bool operator==(const ProfitLossData &) const = default;
};

class ProfitLossRepository {
public:
    explicit ProfitLossRepository(ReportSources sources) : _sources(std::move(sources)) {}

    // Lines of approved vouchers that are not reversal mirrors, on accounts that are not parents
    // and whose type is exactly "revenue" or "expense", dated at or after `from` and on or before
    // the end of `to`'s local day where those are given. Without bounds, lines whose voucher row is
    // missing count too. An account that moved neither way is left out; one whose lines cancel out
    // is listed with 0. Each list is by code.
    QCoro::Task<ProfitLossData> getProfitLoss(std::optional<QDateTime> from, std::optional<QDateTime> to) const;

private:
    ReportSources _sources;
};

} // namespace velmora
