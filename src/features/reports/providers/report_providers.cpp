/*
 * Reads one stored count from the preferences in a coroutine and hands it out as a future. A
 * missing value and a failed read both give 0, so only the log line tells them apart.
 */
#include "features/reports/providers/report_providers.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/preference_store.h"

#include <exception>

namespace velmora {

namespace {

QCoro::Task<qint64> readCount()
{
    try {
        auto read = PreferenceStore::instance().getInt(QStringLiteral("sync_skipped_voucher_lines"));
        const std::optional<qint64> count = co_await read;
        co_return count.value_or(0);
    } catch (...) {
        debugLog(QStringLiteral("Reports"), QStringLiteral("skipped voucher lines not read: ") + exceptionText(std::current_exception()));
        co_return 0;
    }
}

} // namespace

QFuture<qint64> readSkippedVoucherLines()
{
    return toFuture(readCount());
}

} // namespace velmora
