#pragma once

// The device's print settings: which printing path it uses, the thermal paper, and the direction a
// receipt is laid out in. Each value is stored in the preference store under its name, exactly as
// the enumerators are spelt here; a stored text that names no value gives the setting's default.

#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// bluetooth selects the thermal receipt printer; usb and network the A4 document print.
enum class PrinterType { bluetooth, usb, network };
enum class ThermalPaperSize { mm58, mm80 };
// followApp lays a receipt out in the direction of the application's language.
enum class ReceiptLanguage { followApp, alwaysArabic, alwaysEnglish };

// The stored names: "bluetooth", "mm80", "alwaysArabic", ...
QString printerTypeName(PrinterType type);
QString paperSizeName(ThermalPaperSize size);
QString receiptLanguageName(ReceiptLanguage language);

// The value whose name is exactly `name` (letter case counts), or none.
std::optional<PrinterType> printerTypeFromName(QStringView name);
std::optional<ThermalPaperSize> paperSizeFromName(QStringView name);
std::optional<ReceiptLanguage> receiptLanguageFromName(QStringView name);

// Diagnostic text forms: "ThermalPaperSize.mm58", "ReceiptLanguage.followApp".
QString paperSizeText(ThermalPaperSize size);
QString receiptLanguageText(ReceiptLanguage language);

// Whether a receipt is laid out right to left, given the direction of the screen that prints it.
bool receiptIsRtl(ReceiptLanguage language, bool screenIsRtl);

// The preference keys of the print settings.
namespace printSettingKeys {
inline const QString printerType = QStringLiteral("printer_type");
inline const QString autoPrint = QStringLiteral("auto_print_after_sale");
inline const QString paperSize = QStringLiteral("print_paper_size");
inline const QString receiptLanguage = QStringLiteral("print_receipt_language");
inline const QString header = QStringLiteral("print_receipt_header");
inline const QString footer = QStringLiteral("print_receipt_footer");
inline const QString currencySymbol = QStringLiteral("print_currency_symbol");
inline const QString taxRegNumber = QStringLiteral("print_tax_reg_number");
inline const QString logo = QStringLiteral("print_logo_base64");
inline const QString showLogo = QStringLiteral("print_show_logo");
inline const QString showOrderNumber = QStringLiteral("print_show_order_number");
inline const QString showDate = QStringLiteral("print_show_date");
inline const QString showCustomerName = QStringLiteral("print_show_customer_name");
inline const QString showTaxNumber = QStringLiteral("print_show_tax_number");
inline const QString showPaymentDetails = QStringLiteral("print_show_payment_details");
} // namespace printSettingKeys

} // namespace velmora
