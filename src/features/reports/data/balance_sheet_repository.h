#pragma once

// The asset, liability and equity accounts with their balances as of an optional day, the net
// income of the revenue and expense accounts added to equity, and whether assets equal liabilities
// plus equity.

#include "features/reports/data/report_sources.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

struct BalanceSheetEntry {
    QString accountCode;
    QString accountName;
    std::optional<QString> accountNameAr;
    Money balance; // positive on the section's normal side

    bool operator==(const BalanceSheetEntry &) const = default;
};

struct BalanceSheetData {
    std::vector<BalanceSheetEntry> assets;
    std::vector<BalanceSheetEntry> liabilities;
    std::vector<BalanceSheetEntry> equity;
    Money totalAssets;
    Money totalLiabilities;
    Money totalEquity; // the equity balances plus the net income
    Money netIncome;   // revenue minus expenses
    bool isBalanced = true;

    // What the banner shows: |assets − (liabilities + equity)|.
    Money difference() const { return (totalAssets - (totalLiabilities + totalEquity)).abs(); }
    bool operator==(const BalanceSheetData &) const = default;
};

class BalanceSheetRepository {
public:
    explicit BalanceSheetRepository(ReportSources sources) : _sources(std::move(sources)) {}

    // The lines the trial balance counts, over accounts that are not parents and whose type is one
    // of the five, listed as the trial balance lists them and ordered by type, then code. An asset's
    // balance is opening + debits − credits, a liability's and an equity account's opening +
    // credits − debits, whatever the account's nature; revenue and expense accounts only make the
    // net income.
    QCoro::Task<BalanceSheetData> getBalanceSheet(std::optional<QDateTime> asOf) const;

private:
    ReportSources _sources;
};

} // namespace velmora
