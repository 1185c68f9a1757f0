#pragma once

// What a printed receipt carries and how it is laid out: texts, logo, thermal paper, language and
// the receipt design switches. Each holder reads its stored value when it is made and writes every
// change back at once; the values live only in the device's preference store.

#include "core/platform/provider_scope.h"
#include "features/settings/data/print_settings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class PaperSizeNotifier : public StateNotifier<ThermalPaperSize> {
public:
    PaperSizeNotifier();
    QCoro::Task<> setSize(ThermalPaperSize size);
};

class ReceiptLanguageNotifier : public StateNotifier<ReceiptLanguage> {
public:
    ReceiptLanguageNotifier();
    QCoro::Task<> setLanguage(ReceiptLanguage language);
};

// One text setting; the empty text by default.
class StringSettingNotifier : public StateNotifier<QString> {
public:
    explicit StringSettingNotifier(QString key);
    const QString &key() const { return _key; }
    // Stored as given: trimming is the caller's.
    QCoro::Task<> setValue(QString text);
    // setValue that says how the write ended: false when the store could not keep the text (the
    // text stays in effect in memory all the same).
    QCoro::Task<bool> write(QString text);

private:
    QString _key;
};

// One switch; on by default.
class BoolSettingNotifier : public StateNotifier<bool> {
public:
    explicit BoolSettingNotifier(QString key);
    const QString &key() const { return _key; }
    QCoro::Task<> toggle();

private:
    QString _key;
};

// The receipt logo as image bytes, stored as standard Base64 text. Text that does not decode gives
// no logo and stays stored until a new logo replaces it or the logo is removed.
class LogoNotifier : public StateNotifier<std::optional<QByteArray>> {
public:
    LogoNotifier();
    QCoro::Task<> setLogo(QByteArray bytes);
    QCoro::Task<> removeLogo();
};

inline const StateNotifierProvider<PaperSizeNotifier> paperSizeProvider{
    "paperSizeProvider", [](Ref &) { return std::make_shared<PaperSizeNotifier>(); }};
inline const StateNotifierProvider<ReceiptLanguageNotifier> receiptLanguageProvider{
    "receiptLanguageProvider", [](Ref &) { return std::make_shared<ReceiptLanguageNotifier>(); }};

inline const StateNotifierProvider<StringSettingNotifier> receiptHeaderProvider{
    "receiptHeaderProvider", [](Ref &) { return std::make_shared<StringSettingNotifier>(printSettingKeys::header); }};
inline const StateNotifierProvider<StringSettingNotifier> receiptFooterProvider{
    "receiptFooterProvider", [](Ref &) { return std::make_shared<StringSettingNotifier>(printSettingKeys::footer); }};
inline const StateNotifierProvider<StringSettingNotifier> currencySymbolProvider{
    "currencySymbolProvider",
    [](Ref &) { return std::make_shared<StringSettingNotifier>(printSettingKeys::currencySymbol); }};
inline const StateNotifierProvider<StringSettingNotifier> taxRegNumberProvider{
    "taxRegNumberProvider", [](Ref &) { return std::make_shared<StringSettingNotifier>(printSettingKeys::taxRegNumber); }};

inline const StateNotifierProvider<LogoNotifier> logoProvider{"logoProvider",
                                                              [](Ref &) { return std::make_shared<LogoNotifier>(); }};

inline const StateNotifierProvider<BoolSettingNotifier> showLogoProvider{
    "showLogoProvider", [](Ref &) { return std::make_shared<BoolSettingNotifier>(printSettingKeys::showLogo); }};
// The five design switches below are stored and edited; no receipt reads them.
inline const StateNotifierProvider<BoolSettingNotifier> showOrderNumberProvider{
    "showOrderNumberProvider",
    [](Ref &) { return std::make_shared<BoolSettingNotifier>(printSettingKeys::showOrderNumber); }};
inline const StateNotifierProvider<BoolSettingNotifier> showDateProvider{
    "showDateProvider", [](Ref &) { return std::make_shared<BoolSettingNotifier>(printSettingKeys::showDate); }};
inline const StateNotifierProvider<BoolSettingNotifier> showCustomerNameProvider{
    "showCustomerNameProvider",
    [](Ref &) { return std::make_shared<BoolSettingNotifier>(printSettingKeys::showCustomerName); }};
inline const StateNotifierProvider<BoolSettingNotifier> showTaxNumberProvider{
    "showTaxNumberProvider",
    [](Ref &) { return std::make_shared<BoolSettingNotifier>(printSettingKeys::showTaxNumber); }};
inline const StateNotifierProvider<BoolSettingNotifier> showPaymentDetailsProvider{
    "showPaymentDetailsProvider",
    [](Ref &) { return std::make_shared<BoolSettingNotifier>(printSettingKeys::showPaymentDetails); }};

} // namespace velmora
