/*
 * Asks the tenant's server once whether the exchange rates are stale, turns the answer into a
 * value for the screen and, when it is stale, reminds the owner. The provider function collects
 * the services into a probe, a small coroutine keeps that probe alive while it runs, and the
 * result comes out as a QFuture. Request and reminder fail separately: a failed request yields no
 * value, while a failed reminder leaves the value already obtained untouched. The day of the last
 * reminder lives in the preference store, which is what carries the once-a-day rule from one run
 * to the next.
 */
#include "features/currency/providers/rate_freshness_provider.h"

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/auth/current_user_profile.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preference_store.h"
#include "core/platform/task_future.h"

#include <cmath>
#include <exception>
#include <stdexcept>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("RateFreshness");

QString hoursText(double hours)
{
    // Rounds to whole hours, so 49.6 reads "50". Infinity and NaN have no meaningful integer form
    // for llround and are shown as 0.
    return QString::number(std::isfinite(hours) ? std::llround(hours) : 0);
}

// A member of the answer as text: a text as it is, any other value in its JSON form.
QString elementText(const Json &value)
{
    return value.is_string() ? jsonString(value) : toJsonText(value);
}

} // namespace

RateReminder systemRateReminder()
{
    // The message is taken by value, so it belongs to the coroutine and outlives the caller's
    // string.
    return [](QString message) -> QCoro::Task<void> {
        auto show = NotificationService::instance().showGeneric(std::move(message));
        co_await show;
    };
}

double RateFreshnessProbe::_toDouble(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        // The whole text has to be a number: " 48 " gives 48, while "48h" fails to parse and gives
        // 0.
        const double parsed = jsonString(value).trimmed().toDouble(&ok);
        return ok ? parsed : 0.0;
    }
    return 0.0;
}

// Reads an answer leniently: a missing or oddly typed member falls back to a default, and only a
// body that is not an object or a threshold not above 0 rejects the whole answer. The threshold
// test is written as a negated "greater than" so that NaN is rejected too.
std::optional<RateFreshness> RateFreshnessProbe::parse(const Json &body)
{
    if (!body.is_object())
        return std::nullopt;
    const auto data = body.find("data");
    // The members may sit inside a "data" object or directly in the body; a "data" that is not an
    // object is passed over and the body itself is read.
    const Json &fields = data != body.end() && data->is_object() ? *data : body;
    // A missing key comes back as an empty Json, which fails the type tests below and so ends up
    // as 0, false or an empty list.
    const auto at = [&fields](const char *key) -> Json {
        const auto it = fields.find(key);
        return it == fields.end() ? Json() : *it;
    };
    // Without a threshold the server has no rule to judge by: the answer says nothing.
    if (!(_toDouble(at("threshold")) > 0.0))
        return std::nullopt;
    RateFreshness out;
    const Json stale = at("stale");
    // Only a JSON true or the number 1 counts as stale; text such as "true" does not.
    out.stale = (stale.is_boolean() && stale.get<bool>()) || (stale.is_number() && stale.get<double>() == 1.0);
    out.hoursSinceLast = _toDouble(at("hours_since_last"));
    const Json foreign = at("foreign_currencies");
    if (foreign.is_array()) {
        for (const Json &code : foreign)
            out.foreignCurrencies << elementText(code);
    }
    return out;
}

QString RateFreshnessProbe::reminderText(double hoursSinceLast)
{
    return QStringLiteral("مرّ ") + hoursText(hoursSinceLast)
         + QStringLiteral(" ساعة منذ آخر تحديث لأسعار الصرف — يُنصح بتحديثها الآن.");
}

QString RateFreshnessProbe::bannerText(double hoursSinceLast)
{
    return QStringLiteral("أسعار الصرف لم تُحدَّث منذ ") + hoursText(hoursSinceLast)
         + QStringLiteral(" ساعة — يُنصح بتحديثها لضمان دقة التسعير");
}

QCoro::Task<std::optional<RateFreshness>> RateFreshnessProbe::run() const
{
    // Without a connectivity monitor the request is tried anyway.
    if (connectivity && !connectivity->isOnline())
        co_return std::nullopt;
    std::optional<RateFreshness> value;
    try {
        // Thrown inside the try so that a missing client takes the same path as a failed request:
        // logged, then no value.
        if (!client)
            throw std::runtime_error("no tenant client");
        auto ask = client->get(QStringLiteral("/currency/rate-freshness"));
        const HttpResponse answer = co_await ask;
        value = parse(answer.data);
    } catch (...) {
        debugLog(kComponent, QStringLiteral("probe failed (non-fatal): ") + exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
    // Ignored and fresh answers end here; what follows runs for a stale answer alone.
    if (!value || !value->stale)
        co_return value;

    // A second try block of its own: whatever goes wrong with the reminder is logged, and the
    // stale answer still reaches the caller for the banner.
    try {
        const bool owner = profile && profile->state().roleId == 1;
        if (owner) {
            const QDateTime now = clock ? clock->now() : QDateTime::currentDateTime();
            // The day is the local calendar day as ISO text, so the reminder becomes due again at
            // local midnight and not 24 hours after the last one.
            const QString today = now.toLocalTime().date().toString(Qt::ISODate);
            auto &prefs = PreferenceStore::instance();
            auto read = prefs.getString(reminderPreferenceKey);
            const std::optional<QString> last = co_await read;
            // Compares for inequality, not for later: no stored day at all also counts as
            // different, so the first stale answer on a device reminds.
            if (last != today) {
                // Stored first: a reminder that fails is not tried again that day.
                auto store = prefs.setString(reminderPreferenceKey, today);
                if (!co_await store)
                    throw std::runtime_error("the reminder's day could not be stored");
                // The day is already stored at this point, so it counts as used even when no
                // reminder function is set.
                if (reminder) {
                    auto remind = reminder(reminderText(value->hoursSinceLast));
                    co_await remind;
                }
            }
        }
    } catch (...) {
        debugLog(kComponent, QStringLiteral("reminder failed (non-fatal): ") + exceptionText(std::current_exception()));
    }
    co_return value;
}

QFuture<std::optional<RateFreshness>> probeRateFreshness(RateFreshnessProbe probe)
{
    // The lambda captures nothing and takes the probe as a parameter, which puts it in the
    // coroutine's frame. The member coroutine run() works through a pointer to that copy, so it
    // must live until run() has finished; calling run() on the local probe of the outer function
    // would leave the pointer dangling after the first suspension.
    auto run = [](RateFreshnessProbe p) -> QCoro::Task<std::optional<RateFreshness>> {
        auto asking = p.run();
        co_return co_await asking;
    };
    return toFuture(run(std::move(probe)));
}

QFuture<std::optional<RateFreshness>> makeRateFreshness(Ref &ref)
{
    // The services are read, not watched, so a later change of connection, profile or client does
    // not start another request.
    RateFreshnessProbe probe;
    probe.client = ref.read(tenantClientProvider);
    probe.connectivity = ref.read(connectivityMonitorProvider);
    probe.profile = ref.readNotifier(currentUserProfileProvider);
    probe.clock = ref.read(clockProvider);
    probe.reminder = ref.read(rateReminderProvider);
    return probeRateFreshness(std::move(probe));
}

} // namespace velmora
