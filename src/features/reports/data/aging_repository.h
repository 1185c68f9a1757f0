#pragma once

// What customers owe the business and what it owes its suppliers, per contact, split by the age of
// the approved journal lines on the receivables or payables control accounts.

#include "features/reports/data/report_sources.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmora {

enum class AgingType { receivables, payables };

// One contact's outstanding amount; positive is owed on the report's side.
struct AgingEntry {
    QString contactName;
    Money current;    // lines dated today or later
    Money days1To30;  // 1 to 30 days old
    Money days31To60;
    Money days61To90;
    Money days90Plus; // older than 90 days
    Money total;

    bool operator==(const AgingEntry &) const = default;
};

struct AgingReportData {
    AgingType type = AgingType::receivables;
    std::vector<AgingEntry> entries;
    Money totalCurrent, total1To30, total31To60, total61To90, total90Plus, grandTotal;

    // The entries with the six sums over them.
    static AgingReportData of(AgingType type, std::vector<AgingEntry> entries);
    bool operator==(const AgingReportData &) const = default;
};

class AgingRepository {
public:
    explicit AgingRepository(ReportSources sources) : _sources(std::move(sources)) {}

    // Approved vouchers that are not reversal mirrors, their lines on the side's control accounts,
    // grouped by the voucher's contact (customers for receivables, suppliers for payables) into the
    // buckets by the voucher's date against today's local midnight. Contacts not owed on the side,
    // or owed 0.01 or less, are left out; the largest balance comes first.
    QCoro::Task<AgingReportData> getAgingReport(AgingType type) const;
    // Every account whose default_for names the side ("accounts_receivable", "accounts_payable");
    // with none, every account coded "1121" or "2111".
    QCoro::Task<QStringList> _resolveControlAccountIds(AgingType type) const;

private:
    ReportSources _sources;
};

} // namespace velmora
