/*
 * Translates the print setting enums to and from their stored names and decides a receipt's
 * direction. One table per enum serves both directions through nameOf() and fromName(), so a
 * written name reads back as the same value.
 */
#include "features/settings/data/print_settings.h"

#include <array>
#include <utility>

namespace velmora {

namespace {

// Compares whole names with letter case: "usb" gives PrinterType::usb, while "USB" runs through
// the table and gives none.
template <typename E, size_t N>
std::optional<E> fromName(const std::array<std::pair<E, const char *>, N> &names, QStringView name)
{
    for (const auto &[value, text] : names) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

// A value without a table row gives an empty string, so a new enumerator needs its row here too.
template <typename E, size_t N> QString nameOf(const std::array<std::pair<E, const char *>, N> &names, E value)
{
    for (const auto &[v, text] : names) {
        if (v == value)
            return QString::fromLatin1(text);
    }
    return QString();
}

// These texts are what lies in the preference store. Changing one makes values saved under the old
// name unreadable, and the setting falls back to its default.
constexpr std::array<std::pair<PrinterType, const char *>, 3> kPrinterTypes{
    {{PrinterType::bluetooth, "bluetooth"}, {PrinterType::usb, "usb"}, {PrinterType::network, "network"}}};
constexpr std::array<std::pair<ThermalPaperSize, const char *>, 2> kPaperSizes{
    {{ThermalPaperSize::mm58, "mm58"}, {ThermalPaperSize::mm80, "mm80"}}};
constexpr std::array<std::pair<ReceiptLanguage, const char *>, 3> kReceiptLanguages{
    {{ReceiptLanguage::followApp, "followApp"},
     {ReceiptLanguage::alwaysArabic, "alwaysArabic"},
     {ReceiptLanguage::alwaysEnglish, "alwaysEnglish"}}};

} // namespace

QString printerTypeName(PrinterType type) { return nameOf(kPrinterTypes, type); }
QString paperSizeName(ThermalPaperSize size) { return nameOf(kPaperSizes, size); }
QString receiptLanguageName(ReceiptLanguage language) { return nameOf(kReceiptLanguages, language); }

std::optional<PrinterType> printerTypeFromName(QStringView name) { return fromName(kPrinterTypes, name); }
std::optional<ThermalPaperSize> paperSizeFromName(QStringView name) { return fromName(kPaperSizes, name); }
std::optional<ReceiptLanguage> receiptLanguageFromName(QStringView name) { return fromName(kReceiptLanguages, name); }

QString paperSizeText(ThermalPaperSize size)
{
    return QStringLiteral("ThermalPaperSize.") + paperSizeName(size);
}

QString receiptLanguageText(ReceiptLanguage language)
{
    return QStringLiteral("ReceiptLanguage.") + receiptLanguageName(language);
}

// Only followApp looks at the screen: alwaysArabic gives true on an English screen, and
// alwaysEnglish gives false on an Arabic one.
bool receiptIsRtl(ReceiptLanguage language, bool screenIsRtl)
{
    switch (language) {
    case ReceiptLanguage::alwaysArabic:
        return true;
    case ReceiptLanguage::alwaysEnglish:
        return false;
    case ReceiptLanguage::followApp:
        break;
    }
    return screenIsRtl;
}

} // namespace velmora
