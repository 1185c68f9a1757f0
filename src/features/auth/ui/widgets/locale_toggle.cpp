/*
 * Keeps a chip's label in step with the stored locale and switches that locale on a tap. The tap
 * only writes the locale; the label, the Arabic flag and the signal are updated in the watch
 * callback alone. Without a scope the chip stays at "AR" and a tap does nothing.
 */
#include "features/auth/ui/widgets/locale_toggle.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"

namespace velmora {

LocaleToggle::LocaleToggle(ProviderScope *scope, QWidget *parent)
    : VChip(QStringLiteral("AR"), {.icon = MaterialIcon::language}, parent), _scope(scope)
{
    setOnTap([this] { _toggle(); });
    if (_scope) {
        _scope->watch(this, localeProvider, [this](const std::optional<Locale> &locale) {
            // No stored locale, or one in some other language, counts as not Arabic, so the chip
            // offers "AR".
            _arabic = locale && locale->languageCode == QLatin1String("ar");
            setLabel(_arabic ? QStringLiteral("EN") : QStringLiteral("AR"));
            Q_EMIT localeChanged(_arabic);
        });
    }
}

void LocaleToggle::_toggle()
{
    if (!_scope)
        return;
    const std::optional<Locale> current = _scope->read(localeProvider);
    const bool arabic = current && current->languageCode == QLatin1String("ar");
    _scope->notifier(localeProvider)->setLocale(Locale(arabic ? QStringLiteral("en") : QStringLiteral("ar")));
}

} // namespace velmora
