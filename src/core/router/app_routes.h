#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace velmora {

// One entry of the route table: a path pattern whose ":name" segments each match one segment.
struct RouteDefinition {
    QString path;   // "/orders/:id"
    QString name;   // "order-details"; empty for the two unnamed routes
    QString screen; // the screen the route shows ("OrderDetailScreen")
    bool insideShell = false;

    // The names of the ":name" segments, in order.
    QStringList parameterNames() const;
};

// The place a navigation leads to: the route, and what the location and the caller gave it.
struct RouteMatch {
    const RouteDefinition *route = nullptr;
    QString location; // the path with its query, as navigated to (trailing "/" dropped)
    QString path;     // without the query
    QMap<QString, QString> pathParameters;
    QList<std::pair<QString, QString>> queryParameters; // decoded, in order
    QVariant extra; // what the caller handed over, if anything

    QString pathParameter(const QString &name) const { return pathParameters.value(name); }
    // The first value of a query parameter; none when the query does not name it.
    std::optional<QString> queryParameter(const QString &name) const;
    // The extra object when it is a text ("/accounts/:id/statement" takes the account's name so).
    std::optional<QString> extraText() const;
    // The entry `key` of an extra map when that entry is a text; none for any other extra.
    std::optional<QString> extraMapText(const QString &key) const;
};

// The program's route table: six routes outside the navigation shell, then the shell's routes.
class AppRoutes {
public:
    AppRoutes() = delete;

    static const QList<RouteDefinition> &outsideShell();
    static const QList<RouteDefinition> &insideShell();
    // Both lists, outside first: the order in which a location is matched.
    static const QList<RouteDefinition> &all();

    static const RouteDefinition *byName(const QString &name);
    static const RouteDefinition *byPattern(const QString &pattern);

    // The first route, in table order, whose pattern matches the location's path segment by
    // segment. Literal routes stand before parameter routes at the same place, so "/vouchers/new"
    // is the journal entry form and not a voucher whose id is "new".
    static std::optional<RouteMatch> match(const QString &location, QVariant extra = {});

    // The path with one or more trailing "/" dropped ("/" stays "/"), and a leading "/" added when
    // missing. The query is kept as it was.
    static QString normalizeLocation(const QString &location);
    // The location's path without its query or fragment.
    static QString pathOf(const QString &location);

    // The location of a named route: its pattern with each ":name" replaced by the (percent-encoded)
    // parameter, then the query. None when no route has the name or a parameter is missing.
    static std::optional<QString> namedLocation(const QString &name, const QMap<QString, QString> &pathParameters = {},
                                                const QList<std::pair<QString, QString>> &queryParameters = {});
};

} // namespace velmora
