/*
 * Checks the static route table and the conversions between locations, matches and names. The
 * first two tests look at the table as a whole: paths and names are unique, and no route hides
 * another. The data-driven tests then feed single locations to match and single names to
 * namedLocation, and the latter sends its result back through match to prove that building and
 * parsing undo each other. Extras, the values passed beside a location, are read from a RouteMatch
 * and have a test of their own.
 */
#include "core/router/app_routes.h"
#include "support/test_main.h"

#include <QSet>
#include <QTest>

using namespace velmora;

using Params = QMap<QString, QString>;
using Query = QList<std::pair<QString, QString>>;
// The aliases are needed here: a macro splits its arguments at commas, so QMap<QString, QString>
// written out would arrive as two arguments.
Q_DECLARE_METATYPE(Params)
Q_DECLARE_METATYPE(Query)

class AppRoutesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableHasSixRoutesOutsideAndNinetyTwoInside()
    {
        QCOMPARE(AppRoutes::outsideShell().size(), 6);
        QCOMPARE(AppRoutes::insideShell().size(), 93);
        QSet<QString> paths, names;
        for (const RouteDefinition &r : AppRoutes::all()) {
            QVERIFY2(!paths.contains(r.path), qPrintable(r.path));
            paths.insert(r.path);
            // Nameless routes are left out of the duplicate check, since a second empty name would
            // otherwise be reported as a repeat.
            if (r.name.isEmpty())
                continue;
            QVERIFY2(!names.contains(r.name), qPrintable(r.name));
            names.insert(r.name);
        }
        QCOMPARE(names.size(), 97); // two shell routes have no name
        for (const RouteDefinition &r : AppRoutes::outsideShell())
            QVERIFY(!r.insideShell);
        QCOMPARE(AppRoutes::byName(QStringLiteral("scanner"))->screen, QStringLiteral("ScannerScreen"));
        QVERIFY(AppRoutes::byName(QStringLiteral("dashboard"))->insideShell);
    }

    // No route is hidden behind an earlier one: its own path, with every parameter filled in,
    // leads back to it. This is what keeps each literal route before its parameter sibling.
    void everyRouteIsReachable()
    {
        // Turns a pattern such as /orders/:id into /orders/x-id and matches it. The x- prefix
        // keeps the filled-in value from reading like a literal segment such as new. If
        // /vouchers/:id stood before /vouchers/new, the literal location would come back with the
        // parameter pattern and the comparison would fail.
        for (const RouteDefinition &r : AppRoutes::all()) {
            QString location = r.path;
            for (const QString &name : r.parameterNames())
                location.replace(QLatin1Char(':') + name, QStringLiteral("x-") + name);
            const auto m = AppRoutes::match(location);
            QVERIFY2(m, qPrintable(location));
            QCOMPARE(m->route->path, r.path);
        }
    }

    void match_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("pattern"); // empty: no route
        QTest::addColumn<Params>("params");
        QTest::addColumn<Query>("query");
        QTest::newRow("literal before parameter") << "/vouchers/new" << "/vouchers/new" << Params{} << Query{};
        QTest::newRow("parameter") << "/vouchers/42" << "/vouchers/:id" << Params{{"id", "42"}} << Query{};
        QTest::newRow("stock take new") << "/stock-take/new" << "/stock-take/new" << Params{} << Query{};
        QTest::newRow("trailing slash dropped") << "/orders/" << "/orders" << Params{} << Query{};
        // Trailing slashes are dropped however many there are, so the id is 7 and no empty segment
        // follows it.
        QTest::newRow("several trailing slashes") << "/orders/7//" << "/orders/:id" << Params{{"id", "7"}} << Query{};
        QTest::newRow("root") << "/" << "/" << Params{} << Query{};
        // An empty location is read as the root path and is not an error.
        QTest::newRow("empty is root") << "" << "/" << Params{} << Query{};
        QTest::newRow("two parameters") << "/hr/payslip/3/c-9" << "/hr/payslip/:payrollId/:contactId"
                                        << Params{{"payrollId", "3"}, {"contactId", "c-9"}} << Query{};
        QTest::newRow("nested route") << "/purchase-orders/5/grn/new" << "/purchase-orders/:id/grn/new"
                                      << Params{{"id", "5"}} << Query{};
        QTest::newRow("edit before detail") << "/purchase-orders/edit/5" << "/purchase-orders/edit/:id"
                                            << Params{{"id", "5"}} << Query{};
        QTest::newRow("query kept apart") << "/scanner?mode=productSearch" << "/scanner" << Params{}
                                          << Query{{"mode", "productSearch"}};
        // The slash is dropped from the path part, although the location as a whole does not end
        // in one.
        QTest::newRow("trailing slash before query") << "/currency/?focus=USD" << "/currency" << Params{}
                                                     << Query{{"focus", "USD"}};
        QTest::newRow("decoded parameter") << "/orders/a%20b" << "/orders/:id" << Params{{"id", "a b"}} << Query{};
        // The percent escapes are UTF-8 bytes: %D8%B1 is one Arabic letter and %D8%B3 another,
        // with the dot between them left as it is.
        QTest::newRow("decoded query") << "/currency?focus=%D8%B1.%D8%B3" << "/currency" << Params{}
                                       << Query{{"focus", QStringLiteral("ر.س")}};
        // A pattern has to cover the whole path; /orders/:id does not accept the extra segments.
        QTest::newRow("too deep") << "/orders/1/2/3" << "" << Params{} << Query{};
        QTest::newRow("no such route") << "/profile" << "" << Params{} << Query{};
        // Only slashes at the end are dropped. The empty segment in the middle stays, and a
        // parameter does not accept an empty value.
        QTest::newRow("empty segment is no id") << "/orders//refund" << "" << Params{} << Query{};
        QTest::newRow("case matters") << "/Orders" << "" << Params{} << Query{};
    }

    void match()
    {
        QFETCH(QString, location);
        QFETCH(QString, pattern);
        QFETCH(Params, params);
        QFETCH(Query, query);
        const auto m = AppRoutes::match(location);
        if (pattern.isEmpty()) {
            // The message argument can be evaluated even when the check passes, and m is empty
            // then, so it is tested before being dereferenced.
            QVERIFY2(!m, m ? qPrintable(m->route->path) : "");
            return;
        }
        QVERIFY(m);
        QCOMPARE(m->route->path, pattern);
        QCOMPARE(m->pathParameters, params);
        QCOMPARE(m->queryParameters, query);
        // The stored path is the cleaned one: it has no slash at the end unless it is the root
        // itself.
        QVERIFY(!m->path.endsWith(QLatin1Char('/')) || m->path == QLatin1String("/"));
    }

    // The readers return nothing when the extra has another shape, and do not convert it: a text
    // is no map, a map is no text, and the number 5 is not turned into "5". A match made without
    // an extra answers the same way, so screens can ask without checking first.
    void extrasAreReadOnlyInTheShapesTheRoutesAccept()
    {
        RouteMatch m = *AppRoutes::match(QStringLiteral("/accounts/1/statement"), QStringLiteral("Cash"));
        QCOMPARE(m.extraText(), std::optional<QString>(QStringLiteral("Cash")));
        QCOMPARE(m.extraMapText(QStringLiteral("contactId")), std::nullopt);

        m = *AppRoutes::match(QStringLiteral("/vouchers/quick-receipt"),
                              QVariantMap{{"contactId", "c1"}, {"contactName", 5}});
        QCOMPARE(m.extraMapText(QStringLiteral("contactId")), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(m.extraMapText(QStringLiteral("contactName")), std::nullopt); // not a text
        QCOMPARE(m.extraMapText(QStringLiteral("missing")), std::nullopt);
        QCOMPARE(m.extraText(), std::nullopt);

        m = *AppRoutes::match(QStringLiteral("/returns/sales/create"));
        QCOMPARE(m.extraMapText(QStringLiteral("order_id")), std::nullopt);
        QCOMPARE(m.queryParameter(QStringLiteral("focus")), std::nullopt);
    }

    void namedLocation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Params>("params");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("plain") << "dashboard" << Params{} << Query{} << "/dashboard";
        QTest::newRow("path parameter") << "order-details" << Params{{"id", "12"}} << Query{} << "/orders/12";
        // The slash inside the value is escaped as %2F so that it does not start a new segment.
        // Since the test matches the result again and expects "a/b c", match has to split the path
        // before it decodes the segments.
        QTest::newRow("encoded parameter") << "order-details" << Params{{"id", "a/b c"}} << Query{} << "/orders/a%2Fb%20c";
        QTest::newRow("query") << "scanner" << Params{} << Query{{"mode", "stockTake"}} << "/scanner?mode=stockTake";
        QTest::newRow("two parameters") << "hr-payslip" << Params{{"payrollId", "1"}, {"contactId", "2"}} << Query{}
                                        << "/hr/payslip/1/2";
        // A missing parameter gives no location at all, not one with a gap or a leftover :id in
        // it.
        QTest::newRow("missing parameter") << "order-details" << Params{} << Query{} << "";
        QTest::newRow("unknown name") << "nowhere" << Params{} << Query{} << "";
    }

    void namedLocation()
    {
        QFETCH(QString, name);
        QFETCH(Params, params);
        QFETCH(Query, query);
        QFETCH(QString, expected);
        // Values go in decoded and the location comes out encoded, ready to be given to match or
        // to the router.
        const auto location = AppRoutes::namedLocation(name, params, query);
        if (expected.isEmpty()) {
            QVERIFY(!location);
            return;
        }
        QCOMPARE(*location, expected);
        // What a name builds leads back to the same route and values.
        const auto m = AppRoutes::match(*location);
        QVERIFY(m);
        QCOMPARE(m->route->name, name);
        QCOMPARE(m->pathParameters, params);
        QCOMPARE(m->queryParameters, query);
    }
};

VELMORA_TEST_GUILESS_MAIN(AppRoutesTest)
#include "tst_app_routes.moc"
