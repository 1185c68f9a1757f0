/*
 * Loads, holds and saves the chosen language, and resolves which one to show. The constructor
 * starts loadStoredLocale, which reports back through _finishLoad; setLocale may run before that.
 * A shared flag tells the coroutine whether the notifier can still be used.
 */
#include "core/l10n/locale_provider.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"

#include <exception>

namespace velmora {

namespace {
QCoro::Task<std::optional<QString>> readStoredLanguage()
{
    auto read = PreferenceStore::instance().getString(LocaleNotifier::preferenceKey);
    co_return co_await read;
}
} // namespace

QCoro::Task<> loadStoredLocale(LocaleNotifier *self, LocaleNotifier::Reader reader, std::shared_ptr<bool> alive)
{
    std::optional<Locale> stored;
    // An exception from the reader ends in the log, so _finishLoad is still reached and isLoaded
    // turns true.
    try {
        auto read = reader();
        const std::optional<QString> code = co_await read;
        if (code && !code->isEmpty()) {
            // A language the program has no table for (left by another version, or typed into the
            // file) counts as none chosen: the language picker asks again.
            if (AppLocalizations::delegate().isSupported(Locale(*code)))
                stored = Locale(*code);
            else
                debugLog(QStringLiteral("LocaleNotifier"), QStringLiteral("stored language not available: ") + *code);
        }
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("LocaleNotifier"), QStringLiteral("could not read the language: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debugLog(QStringLiteral("LocaleNotifier"), QStringLiteral("could not read the language"));
    }
    // The notifier may have been disposed or destroyed during the wait. The coroutine co-owns the
    // flag, so it can test it without touching self.
    if (*alive)
        self->_finishLoad(stored);
}

LocaleNotifier::LocaleNotifier(Reader reader) : StateNotifier<std::optional<Locale>>(std::nullopt)
{
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    loadStoredLocale(this, reader ? std::move(reader) : Reader(&readStoredLanguage), _alive);
}

LocaleNotifier::~LocaleNotifier()
{
    *_alive = false;
}

void LocaleNotifier::dispose()
{
    *_alive = false;
    StateNotifier<std::optional<Locale>>::dispose();
}

void LocaleNotifier::_finishLoad(std::optional<Locale> stored)
{
    // The flag turns true together with the value, and watchers hear of it in one notification
    // even when the value stays none.
    _loaded = true;
    // If the user picks "en" while a read that will yield "ar" is pending, _chosen is true, "ar"
    // is dropped and only the loaded flag is announced.
    const bool takeStored = stored && !_chosen && state() != stored;
    if (takeStored)
        setState(std::move(stored));
    else
        notifyListeners();
}

QCoro::Task<> LocaleNotifier::setLocale(Locale locale)
{
    // Set before the first suspension, so a stored value that arrives later cannot replace this
    // one.
    _chosen = true;
    // Taken before locale is moved from. The region is not stored: "ar_EG" comes back as "ar" on
    // the next start.
    const QString code = locale.languageCode;
    setState(std::move(locale));
    auto saved = PreferenceStore::instance().setString(preferenceKey, code);
    co_await saved;
}

Locale resolveAppLocale(const std::optional<Locale> &chosen, const QStringList &preferredLanguages)
{
    if (chosen)
        return *chosen;
    const auto &delegate = AppLocalizations::delegate();
    for (const QString &lang : preferredLanguages) {
        const Locale l = Locale::fromString(lang);
        // For "fr-FR" then "en-US" the result is "en": French has no table, and the region is cut
        // off.
        if (delegate.isSupported(l))
            return Locale(l.languageCode);
    }
    return AppLocalizations::supportedLocales().first();
}

} // namespace velmora
