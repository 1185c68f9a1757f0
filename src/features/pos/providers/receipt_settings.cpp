/*
 * Gathers the print settings into one value and copies that value onto a sale's receipt input.
 * readReceiptPrintSettings takes a snapshot from the scope and applyTo writes it out later, so a
 * setting changed between the two calls does not reach that receipt.
 */
#include "features/pos/providers/receipt_settings.h"

#include "features/settings/providers/print_settings_providers.h"

namespace velmora {

namespace {
std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

void ReceiptPrintSettings::applyTo(SaleReceiptInput &input, bool screenIsRtl) const
{
    input.header = header;
    input.footer = footer;
    input.taxNumber = taxNumber;
    input.currencySymbol = currencySymbol;
    input.logo = logo;
    // Direction depends on the stored language and on the printing screen together, so it is
    // settled here and not when the settings are read.
    input.isRtl = receiptIsRtl(language, screenIsRtl);
}

ReceiptPrintSettings readReceiptPrintSettings(ProviderScope &scope)
{
    ReceiptPrintSettings s;
    s.language = scope.read(receiptLanguageProvider);
    if (scope.read(showLogoProvider))
        s.logo = scope.read(logoProvider);
    s.currencySymbol = scope.read(currencySymbolProvider);
    s.taxNumber = unlessEmpty(scope.read(taxRegNumberProvider));
    s.footer = unlessEmpty(scope.read(receiptFooterProvider));
    s.header = unlessEmpty(scope.read(receiptHeaderProvider));
    return s;
}

} // namespace velmora
