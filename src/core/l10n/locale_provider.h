#pragma once

#include "core/l10n/app_localizations.h"
#include "core/l10n/locale.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// The user's language, stored under "locale" as its language code. None until a language is
// chosen (a first start); it never returns to none.
class LocaleNotifier : public StateNotifier<std::optional<Locale>> {
public:
    static inline const QString preferenceKey = QStringLiteral("locale");
    // Reads the stored language code; the preference store's by default.
    using Reader = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit LocaleNotifier(Reader reader = {});
    ~LocaleNotifier() override;
    void dispose() override;

    // True once the stored choice has been read, or the read has failed: whatever waits for it
    // (the splash screen) must not wait for ever. Watchers are notified when it turns true.
    bool isLoaded() const { return _loaded; }

    // Applies the language at once, then stores its code.
    QCoro::Task<> setLocale(Locale locale);

private:
    friend QCoro::Task<> loadStoredLocale(LocaleNotifier *self, Reader reader, std::shared_ptr<bool> alive);
    void _finishLoad(std::optional<Locale> stored);

    bool _loaded = false;
    bool _chosen = false; // a language set before the stored one was read wins
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

inline const StateNotifierProvider<LocaleNotifier> localeProvider{
    "localeProvider", [](Ref &) { return std::make_shared<LocaleNotifier>(); }};

// The language the user interface shows: the chosen one, else the first of the desktop's
// preferred languages that has a table, else Arabic.
Locale resolveAppLocale(const std::optional<Locale> &chosen, const QStringList &preferredLanguages);

inline const Provider<Locale> resolvedLocaleProvider{"resolvedLocaleProvider", [](Ref &ref) {
                                                         return resolveAppLocale(ref.watch(localeProvider),
                                                                                 QLocale::system().uiLanguages());
                                                     }};

// The string table of the language in force; a new table whenever the language changes.
inline const Provider<std::shared_ptr<const AppLocalizations>> appLocalizationsProvider{
    "appLocalizationsProvider",
    [](Ref &ref) { return AppLocalizations::delegate().load(ref.watch(resolvedLocaleProvider)); }};

} // namespace velmora
