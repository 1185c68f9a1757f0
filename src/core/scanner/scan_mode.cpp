#include "core/scanner/scan_mode.h"

namespace velmora {

QString scanModeName(ScanMode mode)
{
    switch (mode) {
    case ScanMode::pos:
        return QStringLiteral("pos");
    case ScanMode::productSearch:
        return QStringLiteral("productSearch");
    case ScanMode::stockTake:
        return QStringLiteral("stockTake");
    }
    return QStringLiteral("pos");
}

std::optional<ScanMode> scanModeFromName(const QString &name)
{
    for (ScanMode m : {ScanMode::pos, ScanMode::productSearch, ScanMode::stockTake}) {
        if (scanModeName(m) == name)
            return m;
    }
    return std::nullopt;
}

ScanMode scanModeFromQuery(const std::optional<QString> &mode)
{
    if (!mode)
        return ScanMode::pos;
    return scanModeFromName(*mode).value_or(ScanMode::pos);
}

} // namespace velmora
