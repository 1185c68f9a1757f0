/*
 * Converts scan modes to and from text through one shared table, so both directions use the same
 * names.
 */
#include "core/scanner/scan_mode.h"

#include "core/utils/named_values.h"

namespace velmora {

namespace {

constexpr NamedValue<ScanMode> kScanModes[] = {
    {ScanMode::pos, QLatin1String("pos")},
    {ScanMode::productSearch, QLatin1String("productSearch")},
    {ScanMode::stockTake, QLatin1String("stockTake")},
};

} // namespace

QString scanModeName(ScanMode mode)
{
    return nameOf(kScanModes, mode);
}

std::optional<ScanMode> scanModeFromName(const QString &name)
{
    return valueNamed(kScanModes, name);
}

ScanMode scanModeFromQuery(const std::optional<QString> &mode)
{
    if (!mode)
        return ScanMode::pos;
    // The match is exact, so "stockTake" gives that mode while "stocktake" falls back to pos.
    return scanModeFromName(*mode).value_or(ScanMode::pos);
}

} // namespace velmora
