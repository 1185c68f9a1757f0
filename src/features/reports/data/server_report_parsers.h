#pragma once

// The server's report objects turned into the reports' own figures. Missing lists and numbers read
// as empty and 0; a member of the wrong kind throws ServerReportShapeError (or MoneyRangeError for
// a number no amount can hold), which fails the pull. Nothing is recomputed on the device beyond
// what each says.

#include "features/reports/data/aging_repository.h"
#include "features/reports/data/balance_sheet_repository.h"
#include "features/reports/data/daily_sales_repository.h"
#include "features/reports/data/profit_loss_repository.h"
#include "features/reports/data/server_report_client.h"
#include "features/reports/data/trial_balance_repository.h"

#include <QDateTime>

namespace velmora::ServerReports {

// Rows from the first of "data", "aging" and "entries" present; the amounts as given (numbers or
// numeric texts, else the next candidate, else 0), in the server's order and sign; the six totals
// summed here; the name in Arabic when the server gives one, in either language.
AgingReportData aging(const Json &data, AgingType type, int scale = Money::kDefaultScale);
// The rows of "entries" with the server's totals and its "is_balanced" (only the JSON true).
TrialBalanceData trialBalance(const Json &data, int scale = Money::kDefaultScale);
// The three account lists with the server's totals, net profit and "is_balanced".
BalanceSheetData balanceSheet(const Json &data, int scale = Money::kDefaultScale);
// The two account lists with the server's totals and its "net_profit" as sent.
ProfitLossData profitLoss(const Json &data, int scale = Money::kDefaultScale);
// The days of "daily" ("sale_date", "net_revenue", "voucher_count"; a date that does not parse is
// `now`), the totals of "totals" or else of the days; the average is always the days' own.
DailySalesData dailySales(const Json &data, const QDateTime &now, int scale = Money::kDefaultScale);

// A member as a number: none when absent or null; a value of another kind throws.
std::optional<Money> amountAt(const Json &object, const char *key, int scale);
// The member's text form: a text as it is, a number or other value in its JSON form, "" when absent.
QString textAt(const Json &object, const char *key);

} // namespace velmora::ServerReports
