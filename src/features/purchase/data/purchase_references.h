#pragma once

// How the purchase stores name a record to the server: by its server id (a number when it reads
// as one) once it has one, else by its local id, which the push swaps for the server id before it
// sends the entry.

#include "core/db/query_executor.h"
#include "core/platform/json.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// The tables a purchase document refers to. Only these reach the SQL, each with its own fixed
// statement.
enum class PurchaseRefTable { contacts, products, productVariants, units, currencies, warehouses };

// A stored server id as the server wants it back: a number when the trimmed text is a whole
// number, else the trimmed text.
Json purchaseServerReference(const QString &serverId);

// The trimmed server id, none when it is absent or blank.
std::optional<QString> knownPurchaseServerId(const std::optional<QString> &stored);

// The row's server id when it is stored and has a non-blank one.
QCoro::Task<std::optional<QString>> purchaseServerIdOf(QueryExecutor executor, PurchaseRefTable table, QString localId);

// The record as a payload names it: purchaseServerReference of its server id, else the local id.
QCoro::Task<Json> purchaseReference(QueryExecutor executor, PurchaseRefTable table, QString localId);

// The whole number a server id reads as, none for any other text.
std::optional<qint64> purchaseIntegerId(const std::optional<QString> &serverId);

// The exact sum of unrounded amounts (line totals, products of a quantity and a price), taken at
// the finest money scale that holds them: millionths, else ten-thousandths, else hundredths for
// amounts too large for the finer ones; amounts that are not numbers, or too large even for
// hundredths, are added as they are.
double purchaseSum(const std::vector<double> &amounts);

// An invoice's total less what was paid, each read as money at `scale` (its currency's places), so
// that 0.1 + 0.2 paid against 0.3 leaves exactly nothing; a figure that is not a number, or beyond
// what money holds, leaves 0.
Money purchaseBalance(double total, double paid, int scale);
// The same, never below 0: what is left to pay.
Money purchaseLeftToPay(double total, double paid, int scale);

// "yyyy-MM-dd" of the local date.
QString purchaseYmd(const QDateTime &date);

} // namespace velmora
