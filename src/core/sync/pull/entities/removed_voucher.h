#pragma once

// A voucher the server no longer holds (deleted there, or left out of a whole list) leaves the
// device with its lines. The balances the device keeps itself (held back from the chart's pull for
// local work) held its booked lines: they let go of them here, before the lines are deleted, so
// each stays its opening plus its lines. A balance taken from the server follows the server's.

#include "core/db/query_executor.h"

#include <QCoroTask>
#include <QString>

namespace velmora {

// Takes the lines of the local voucher `voucherId` out of the balances the device keeps itself,
// when the voucher stands booked; run in the transaction that deletes it.
QCoro::Task<void> releaseRemovedVoucher(QueryExecutor on, QString voucherId);

} // namespace velmora
