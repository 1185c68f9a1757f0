#include "features/purchase/data/purchase_filter_support.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <cmath>
#include <deque>
#include <memory>

namespace velmora::purchase_filter {

namespace {

// The widest instants a saved filter may name: 100,000,000 days either side of the epoch.
constexpr qint64 kMaxDateMs = 8'640'000'000'000'000;

const Json *find(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

std::optional<QDateTime> dateAt(const Json &map, const char *key)
{
    const Json *value = find(map, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    const bool inRange = value->is_number_unsigned()
                             ? value->get<quint64>() <= quint64(kMaxDateMs)
                             : value->get<qint64>() >= -kMaxDateMs && value->get<qint64>() <= kMaxDateMs;
    if (!inRange)
        throw FilterFormatError(std::string("a saved purchase filter's date is out of range: ") + key);
    return QDateTime::fromMSecsSinceEpoch(value->get<qint64>(), Qt::LocalTime);
}

} // namespace

std::optional<QString> optionalText(const Json &map, const char *key)
{
    const Json *value = find(map, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw FilterFormatError(std::string("a saved purchase filter's ") + key + " is not a text");
    return QString::fromStdString(value->get<std::string>());
}

bool hasValue(const Json &map, const char *key)
{
    const Json *value = find(map, key);
    return value && !value->is_null();
}

QStringList textList(const Json &map, const char *key)
{
    const Json *value = find(map, key);
    if (!value || value->is_null())
        return {};
    if (!value->is_array())
        throw FilterFormatError(std::string("a saved purchase filter's ") + key + " is not a list");
    QStringList out;
    out.reserve(int(value->size()));
    for (const Json &element : *value)
        out << (element.is_string() ? QString::fromStdString(element.get<std::string>()) : QString::fromStdString(element.dump()));
    return out;
}

Json toJsonList(const QStringList &values)
{
    Json out = Json::array();
    for (const QString &v : values)
        out.push_back(v.toStdString());
    return out;
}

DateRange dateRange(const Json &map, const char *fromKey, const char *toKey)
{
    return {dateAt(map, fromKey), dateAt(map, toKey)};
}

std::optional<double> amount(const Json &map, const char *key)
{
    const Json *value = find(map, key);
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (!value->is_string())
        return std::nullopt;
    bool ok = false;
    const double number = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
    // A bound that is not finite would not survive the saved form (JSON has no NaN).
    if (!ok || !std::isfinite(number))
        throw FilterFormatError(std::string("a saved purchase filter's ") + key + " is not a number");
    return number;
}

AmountRange amountRange(const Json &map, const char *minKey, const char *maxKey)
{
    return {amount(map, minKey), amount(map, maxKey)};
}

SqlExpression idIn(const QString &columnSql, const QStringList &ids)
{
    if (ids.isEmpty())
        return SqlExpression(QStringLiteral("0"));
    if (ids.size() > maxPlaceholders)
        return SqlExpression(columnSql + QStringLiteral(" IN (SELECT value FROM json_each(?))"),
                             {toJsonText(toJsonList(ids))});
    SqlArgs args;
    args.reserve(ids.size());
    QString marks;
    marks.reserve(ids.size() * 3);
    for (const QString &id : ids) {
        if (!marks.isEmpty())
            marks += QStringLiteral(", ");
        marks += QLatin1Char('?');
        args.emplace_back(id);
    }
    return SqlExpression(columnSql + QStringLiteral(" IN (") + marks + QLatin1Char(')'), std::move(args));
}

QStringList toList(const IdSet &ids)
{
    QStringList out(ids.begin(), ids.end());
    out.sort();
    return out;
}

namespace {

struct Chain : std::enable_shared_from_this<Chain> {
    IdSources sources;
    std::function<WatchSubscription(std::optional<IdSet>)> follow;
    std::function<void()> deliverEmpty;
    WatchErrorHandler onError;
    bool cancelled = false;
    bool following = false;
    IdSet supplierIds;
    WatchSubscription lines;
    WatchSubscription base;
    // Line deliveries waiting for their narrowing to the suppliers' documents, in order.
    std::deque<IdSet> narrowQueue;
    bool narrowing = false;

    void take(std::optional<IdSet> ids)
    {
        if (cancelled || following)
            return;
        if (ids && ids->isEmpty()) {
            deliverEmpty();
            return;
        }
        following = true;
        // Sets the lines would still deliver are not applied any more.
        lines.close();
        narrowQueue.clear();
        base = follow(std::move(ids));
    }

    void fail(std::exception_ptr error)
    {
        if (cancelled)
            return;
        if (onError)
            onError(error);
        else
            debugLog(QStringLiteral("PurchaseFilter"), exceptionText(error));
    }

    void cancel()
    {
        cancelled = true;
        lines.close();
        base.close();
        narrowQueue.clear();
    }
};

QCoro::Task<void> narrow(std::shared_ptr<Chain> c)
{
    c->narrowing = true;
    try {
        while (!c->narrowQueue.empty() && !c->cancelled && !c->following) {
            IdSet documents = std::move(c->narrowQueue.front());
            c->narrowQueue.pop_front();
            auto reading = c->sources.documentsOfSuppliers(toList(c->supplierIds));
            const IdSet ofSuppliers = co_await reading;
            if (c->cancelled)
                break;
            documents.intersect(ofSuppliers);
            c->take(std::move(documents));
        }
    } catch (...) {
        c->fail(std::current_exception());
    }
    c->narrowing = false;
}

void onLineDocuments(const std::shared_ptr<Chain> &c, IdSet documents)
{
    if (c->cancelled || c->following)
        return;
    if (!c->sources.supplierActive) {
        c->take(std::move(documents));
        return;
    }
    c->narrowQueue.push_back(std::move(documents));
    if (!c->narrowing)
        narrow(c);
}

QCoro::Task<void> run(std::shared_ptr<Chain> c)
{
    try {
        const IdSources &s = c->sources;
        if (!s.supplierActive && !s.productActive) {
            c->take(std::nullopt);
            co_return;
        }
        if (s.supplierActive) {
            auto resolving = s.resolveSupplierIds();
            IdSet suppliers = co_await resolving;
            if (c->cancelled)
                co_return;
            // No supplier qualifies: nothing can, whatever the products say.
            if (suppliers.isEmpty()) {
                c->take(IdSet{});
                co_return;
            }
            c->supplierIds = std::move(suppliers);
        }
        if (s.productActive) {
            auto resolving = s.resolveProductIds();
            const IdSet products = co_await resolving;
            if (c->cancelled)
                co_return;
            // No product qualifies: no later line can make a document match.
            if (products.isEmpty()) {
                c->take(IdSet{});
                co_return;
            }
            std::weak_ptr<Chain> weak = c;
            c->lines = s.followLines(
                toList(products),
                [weak](IdSet documents) {
                    if (auto chain = weak.lock())
                        onLineDocuments(chain, std::move(documents));
                },
                [weak](std::exception_ptr error) {
                    if (auto chain = weak.lock())
                        chain->fail(error);
                });
            co_return;
        }
        // The suppliers' documents as they are now; later ones do not join this set.
        auto reading = s.documentsOfSuppliers(toList(c->supplierIds));
        IdSet documents = co_await reading;
        if (c->cancelled)
            co_return;
        c->take(std::move(documents));
    } catch (...) {
        c->fail(std::current_exception());
    }
}

} // namespace

WatchSubscription watchUnderIds(IdSources sources, std::function<WatchSubscription(std::optional<IdSet>)> follow,
                                std::function<void()> deliverEmpty, WatchErrorHandler onError)
{
    auto chain = std::make_shared<Chain>();
    chain->sources = std::move(sources);
    chain->follow = std::move(follow);
    chain->deliverEmpty = std::move(deliverEmpty);
    chain->onError = std::move(onError);
    run(chain);
    return WatchSubscription([chain] { chain->cancel(); });
}

} // namespace velmora::purchase_filter
