/*
 * Keeps the automatic-sync switch, decides whether the sync diagnostics are offered, and writes
 * the time of the last sync as text. The switch and the marker are read from the preference store;
 * the other functions work from their arguments.
 */
#include "features/settings/providers/settings_providers.h"

#include "core/platform/preference_store.h"

namespace velmora {

AutoSyncNotifier::AutoSyncNotifier()
    : StateNotifier<bool>(PreferenceStore::instance().boolean(preferenceKey).value_or(true))
{
}

QCoro::Task<> AutoSyncNotifier::toggle()
{
    const bool next = !state();
    // The state changes before the write starts, so a second toggle during the write flips the new
    // value, not the old one.
    setState(next);
    auto saved = PreferenceStore::instance().setBool(preferenceKey, next);
    co_await saved;
}

std::optional<QString> syncDebugMarker()
{
    const std::optional<QString> marker = PreferenceStore::instance().string(settingsKeys::syncDebugMarker);
    if (!marker || marker->isEmpty())
        return std::nullopt;
    return marker;
}

bool offersSyncDebug(const std::optional<QString> &marker, const std::optional<QString> &tenantDomain,
                     const CurrentUserProfile &profile)
{
    // An empty marker must stop here: every string contains the empty one, so it would match any
    // tenant domain, even an absent one.
    if (!marker || marker->isEmpty())
        return false;
    if (!tenantDomain.value_or(QString()).toLower().contains(marker->toLower()))
        return false;
    return profile.hasPermission(ModulePermission::employeeRole);
}

namespace {
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

QString lastSyncDateTimeText(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::number(d.year()) + u'-' + twoDigits(d.month()) + u'-' + twoDigits(d.day()) + u' ' +
           twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

QString lastSyncClockText(const QDateTime &at)
{
    const QTime t = at.toLocalTime().time();
    return twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
}

} // namespace velmora
