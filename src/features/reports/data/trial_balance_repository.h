#pragma once

// Every posting account with its balance in the debit or the credit column, cumulated from its
// opening balance up to an optional end day.

#include "features/reports/data/report_sources.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

struct TrialBalanceEntry {
    QString accountCode;
    QString accountName;
    std::optional<QString> accountNameAr;
    Money debit;  // 0 or more
    Money credit; // 0 or more

    bool operator==(const TrialBalanceEntry &) const = default;
};

struct TrialBalanceData {
    std::vector<TrialBalanceEntry> entries;
    Money totalDebit;
    Money totalCredit;
    bool isBalanced = true;

    bool operator==(const TrialBalanceData &) const = default;
};

// The two totals agree to the minor unit: debits equal credits exactly, never within a tolerance.
bool balancedExactly(Money left, Money right);

class TrialBalanceRepository {
public:
    explicit TrialBalanceRepository(ReportSources sources) : _sources(std::move(sources)) {}

    // Accounts that are not parents, with a counted debit or credit above 0 or an opening balance
    // above 0.001 in size, by code (as text). A "debit" account's net (opening + debits − credits)
    // stands in the debit column when 0 or more, else in the credit column; any other account's net
    // (opening + credits − debits) the other way round. With an end date, lines dated after the end
    // of that local day do not count.
    QCoro::Task<TrialBalanceData> getTrialBalance(std::optional<QDateTime> to) const;

private:
    ReportSources _sources;
};

} // namespace velmora
