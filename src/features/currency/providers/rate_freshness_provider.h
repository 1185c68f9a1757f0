#pragma once

// Whether the tenant's server says the exchange rates need updating. The server alone decides what
// stale means; the device asks once per run and reports what it was told: a banner while the rates
// are stale, and a reminder to the account's owner at most once a day on this device.

#include "core/platform/json.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class ConnectivityMonitor;
class CurrentUserProfileNotifier;
class HttpClient;

struct RateFreshness {
    bool stale = false;
    double hoursSinceLast = 0.0;
    QStringList foreignCurrencies; // codes of the non-base currencies, in the server's order

    bool operator==(const RateFreshness &) const = default;
};

// Hands the owner's reminder on; the system notification by default.
using RateReminder = std::function<QCoro::Task<void>(QString message)>;

RateReminder systemRateReminder();

inline const Provider<RateReminder> rateReminderProvider{"rateReminderProvider",
                                                         [](Ref &) { return systemRateReminder(); }};

struct RateFreshnessProbe {
    static inline const QString reminderPreferenceKey = QStringLiteral("rate_stale_reminder_last_day");

    std::shared_ptr<HttpClient> client;
    std::shared_ptr<ConnectivityMonitor> connectivity;
    std::shared_ptr<CurrentUserProfileNotifier> profile;
    std::shared_ptr<Clock> clock;
    RateReminder reminder;

    // Asks "/currency/rate-freshness" once: none offline, for an answer that is not an object or
    // has no threshold above 0, and after any failure (logged, never shown). A stale answer seen by
    // the owner hands on the day's first reminder.
    QCoro::Task<std::optional<RateFreshness>> run() const;

    // A number as a double, a numeric text parsed (0 when it does not parse), anything else 0.
    static double _toDouble(const Json &value);
    // The value of an answer body; none when it is ignored.
    static std::optional<RateFreshness> parse(const Json &body);
    // "مرّ 50 ساعة منذ آخر تحديث لأسعار الصرف — يُنصح بتحديثها الآن."
    static QString reminderText(double hoursSinceLast);
    // "أسعار الصرف لم تُحدَّث منذ 50 ساعة — يُنصح بتحديثها لضمان دقة التسعير"
    static QString bannerText(double hoursSinceLast);
};

QFuture<std::optional<RateFreshness>> probeRateFreshness(RateFreshnessProbe probe);

// Made the first time something reads it and kept for the whole run: nothing asks again, not even
// a successful rate update.
QFuture<std::optional<RateFreshness>> makeRateFreshness(Ref &ref);

inline const Provider<QFuture<std::optional<RateFreshness>>> rateFreshnessProvider{"rateFreshnessProvider",
                                                                                    &makeRateFreshness};

} // namespace velmora
