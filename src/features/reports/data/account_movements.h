#pragma once

// What the trial balance and the balance sheet read of each posting account: its names, nature and
// type, its opening balance and the debits and credits of the journal lines they count
// (LedgerReportSql::countedSumsPerAccount) up to the end of an optional day.

#include "core/db/app_database.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct AccountMovement {
    QString code;
    QString name;
    std::optional<QString> nameAr;
    QString nature;
    QString type;
    Money opening;
    Money debits;
    Money credits;

    // The code and names of a report's row of this account.
    template <typename Entry> Entry entry() const
    {
        Entry e;
        e.accountCode = code;
        e.accountName = name;
        e.accountNameAr = nameAr;
        return e;
    }
};

// The posting accounts that moved, or hold an opening balance, up to the end of `to`'s day (none:
// all time); `condition` (" AND …" over the accounts `a`, fixed text) narrows them; in `order`.
QCoro::Task<std::vector<AccountMovement>> readAccountMovements(std::shared_ptr<AppDatabase> db, int scale,
                                                               std::optional<QDateTime> to, QString condition, QString order);

} // namespace velmora
