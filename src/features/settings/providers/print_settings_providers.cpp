/*
 * Keeps the print settings in notifiers backed by the preference store. Each reads its stored
 * value once, in its constructor, with a default when nothing usable is stored. A change sets the
 * state first and then goes to the store, so listeners need not wait for the write.
 */
#include "features/settings/providers/print_settings_providers.h"

#include "core/platform/preference_store.h"
#include "features/settings/providers/settings_providers.h"

namespace velmora {

namespace {

PreferenceStore &store()
{
    return PreferenceStore::instance();
}

// A missing key and a text that parse does not know both give the fallback: "mm100" stored as the
// paper size gives mm58.
template <typename E> E storedEnum(const QString &key, std::optional<E> (*parse)(QStringView), E fallback)
{
    const std::optional<QString> text = store().string(key);
    if (!text)
        return fallback;
    return parse(*text).value_or(fallback);
}

bool storedBool(const QString &key, bool fallback)
{
    return store().boolean(key).value_or(fallback);
}

// Key and value come by value because the coroutine keeps its parameters while it waits;
// references could dangle by then.
QCoro::Task<> writeString(QString key, QString value)
{
    auto saved = store().setString(std::move(key), std::move(value));
    co_await saved;
}

QCoro::Task<> writeBool(QString key, bool value)
{
    auto saved = store().setBool(std::move(key), value);
    co_await saved;
}

// Missing, empty and malformed text all give none. One bad character rejects the whole logo
// instead of being skipped.
std::optional<QByteArray> decodeLogo(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Characters beyond Latin-1 turn into '?', which the strict decoder refuses like any other.
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

} // namespace

PrinterTypeNotifier::PrinterTypeNotifier()
    : StateNotifier<PrinterType>(storedEnum(printSettingKeys::printerType, &printerTypeFromName, PrinterType::bluetooth))
{
}

// Not a coroutine itself: the state has changed when this returns, and the task covers only the
// write.
QCoro::Task<> PrinterTypeNotifier::setType(PrinterType type)
{
    setState(type);
    return writeString(printSettingKeys::printerType, printerTypeName(type));
}

AutoPrintNotifier::AutoPrintNotifier() : StateNotifier<bool>(storedBool(printSettingKeys::autoPrint, false)) {}

QCoro::Task<> AutoPrintNotifier::toggle()
{
    const bool next = !state();
    setState(next);
    return writeBool(printSettingKeys::autoPrint, next);
}

PaperSizeNotifier::PaperSizeNotifier()
    : StateNotifier<ThermalPaperSize>(storedEnum(printSettingKeys::paperSize, &paperSizeFromName, ThermalPaperSize::mm58))
{
}

QCoro::Task<> PaperSizeNotifier::setSize(ThermalPaperSize size)
{
    setState(size);
    return writeString(printSettingKeys::paperSize, paperSizeName(size));
}

ReceiptLanguageNotifier::ReceiptLanguageNotifier()
    : StateNotifier<ReceiptLanguage>(
          storedEnum(printSettingKeys::receiptLanguage, &receiptLanguageFromName, ReceiptLanguage::followApp))
{
}

QCoro::Task<> ReceiptLanguageNotifier::setLanguage(ReceiptLanguage language)
{
    setState(language);
    return writeString(printSettingKeys::receiptLanguage, receiptLanguageName(language));
}

// The base is built before _key, so the key is still whole for the read and is moved from
// afterwards.
StringSettingNotifier::StringSettingNotifier(QString key)
    : StateNotifier<QString>(store().string(key).value_or(QString())), _key(std::move(key))
{
}

// Does what write() does, for callers with no use for the store's result.
QCoro::Task<> StringSettingNotifier::setValue(QString text)
{
    auto written = write(std::move(text));
    co_await written;
}

// Gives back the store's result; the state keeps the new text whatever that is.
QCoro::Task<bool> StringSettingNotifier::write(QString text)
{
    setState(text);
    auto saved = store().setString(_key, std::move(text));
    co_return co_await saved;
}

// Unlike auto-print, a switch that was never stored starts as true.
BoolSettingNotifier::BoolSettingNotifier(QString key) : StateNotifier<bool>(storedBool(key, true)), _key(std::move(key))
{
}

QCoro::Task<> BoolSettingNotifier::toggle()
{
    const bool next = !state();
    setState(next);
    return writeBool(_key, next);
}

LogoNotifier::LogoNotifier() : StateNotifier<std::optional<QByteArray>>(decodeLogo(store().string(printSettingKeys::logo)))
{
}

QCoro::Task<> LogoNotifier::setLogo(QByteArray bytes)
{
    // Encoded before bytes is moved into the state. Base64 is plain ASCII, so Latin-1 loses
    // nothing.
    const QString text = QString::fromLatin1(bytes.toBase64());
    setState(std::move(bytes));
    return writeString(printSettingKeys::logo, text);
}

QCoro::Task<> LogoNotifier::removeLogo()
{
    setState(std::nullopt);
    // The key is taken out altogether, and a missing key reads as no logo when the notifier is
    // next built.
    auto removed = store().remove(printSettingKeys::logo);
    co_await removed;
}

} // namespace velmora
