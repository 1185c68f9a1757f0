#pragma once

// What the print settings put on the receipt of a sale, read as they are stored at the moment the
// receipt is built. Shared by every place that prints a sale, so that each leaves off the same
// empty texts and hides the logo behind the same switch.

#include "core/platform/provider_scope.h"
#include "features/pos/data/receipt_builder.h"
#include "features/settings/data/print_settings.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora {

struct ReceiptPrintSettings {
    std::optional<QString> header;    // absent when empty
    std::optional<QString> footer;    // absent when empty
    std::optional<QString> taxNumber; // absent when empty
    QString currencySymbol;
    std::optional<QByteArray> logo; // absent while the logo switch is off
    ReceiptLanguage language = ReceiptLanguage::followApp;

    // Fills the receipt's texts, logo and direction; `screenIsRtl` is the printing screen's own.
    void applyTo(SaleReceiptInput &input, bool screenIsRtl) const;
};

ReceiptPrintSettings readReceiptPrintSettings(ProviderScope &scope);

} // namespace velmora
