// The brand store: the list the product form and the brand screen show (active brands only, by
// name in byte order, narrowed by the search text the provider holds) and what its writes store
// and queue.
#include "core/db/database_test_support.h"
#include "features/brands/data/brand_repository.h"
#include "features/brands/providers/brand_providers.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Each slot builds its own CatalogueFixture, so rows, search text and queue entries from one test
// never reach another, and counts can be exact.
class BrandRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Byte order puts capitals ahead of small letters: 'N' is 0x4E and 'a' is 0x61, so Nadia comes
    // before acme. A comparison that ignored case would turn the first row's result around.
    void brandListSearchesActiveBrands_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty text: every active brand") << "" << QStringList{"Nadia", "acme"};
        QTest::newRow("name, ASCII case ignored") << "ACM" << QStringList{"acme"};
        // The text is the first four letters of the stored نادية, so this row needs a partial
        // match on name_ar; the Latin name cannot match it.
        QTest::newRow("arabic name") << "نادي" << QStringList{"Nadia"};
        // "Old" does match the name Old Mill, so only the active = 0 flag can keep that brand out.
        QTest::newRow("an inactive brand never shows") << "Old" << QStringList{};
        QTest::newRow("underscore is a wildcard") << "N_dia" << QStringList{"Nadia"};
        // Joined into the SQL as it stands, this text would close the string and add a condition
        // true for every row. The empty result shows that it is compared as plain characters.
        QTest::newRow("a quote is only text") << "' OR '1'='1" << QStringList{};
    }
    void brandListSearchesActiveBrands()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        test::CatalogueFixture fx;
        fx.exec(QStringLiteral("INSERT INTO brands (id, name, name_ar, active) VALUES "
                               "('b-1', 'acme', NULL, 1), ('b-2', 'Nadia', 'نادية', 1), ('b-3', 'Old Mill', NULL, 0)"));
        fx.scope.notifier(brandSearchProvider)->set(search);
        const auto names = [&] {
            const auto snapshot = fx.scope.read(brandListProvider);
            // The marker keeps "not loaded yet" apart from "loaded and empty". With a plain empty
            // list here, the rows that expect no brands would pass before the query had answered.
            if (!snapshot.data)
                return QStringList{"<loading>"};
            QStringList out;
            for (const Brand &b : *snapshot.data)
                out << b.name;
            return out;
        };
        // names() is read again on each try, so the comparison waits for the list to load.
        QTRY_COMPARE(names(), expected);
    }

    void brandWritesAndTheirEntries()
    {
        test::CatalogueFixture fx;
        auto brands = fx.scope.read(brandRepositoryProvider);
        // A column name cannot be a bound parameter, so it is joined into the statement, while the
        // id is bound. Values come back as text, with NULL as "<null>".
        const auto column = [&](const char *name, const QString &id) {
            return fx.value(QStringLiteral("SELECT ") + QLatin1String(name) + QStringLiteral(" FROM brands WHERE id = ?"), {id});
        };

        const QString id = test::result(brands->create("Acme"));
        QCOMPARE(column("name_ar", id), QStringLiteral("<null>"));
        // The three values are joined as text: active 1, synced 0 and version 1 read "101".
        QCOMPARE(column("active", id) + column("synced", id) + column("version", id), QStringLiteral("101"));
        QCOMPARE(column("created_at", id), QString::number(test::StillClock::kNow));
        // The variable holds the queue as it was at this call, so it is read again after later
        // writes before back() is checked.
        auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued.back().endpoint, QStringLiteral("/brand/store"));
        QCOMPARE(queued.back().method, QStringLiteral("POST"));
        QCOMPARE(queued.back().entityType, QStringLiteral("brand"));
        QCOMPARE(queued.back().entityId, id);
        QCOMPARE(queued.back().priority, 1);
        QVERIFY(!queued.back().idempotencyKey.isEmpty());
        QCOMPARE(toJsonText(queued.back().payload),
                 toJsonText(Json{{"local_id", id.toStdString()}, {"name", "Acme"}, {"name_ar", nullptr}}));

        // A synced brand becomes unsynced; an update without an Arabic name keeps the stored one and
        // sends it.
        fx.exec(QStringLiteral("UPDATE brands SET synced = 1, server_id = '41' WHERE id = ?"), {id});
        test::finish(brands->update(id, "Acme", QStringLiteral("أكمي")));
        // nullopt means "no Arabic name given", not "clear it". The update before this one stored
        // a name, so there is something to keep.
        test::finish(brands->update(id, "Acme Ltd", std::nullopt));
        QCOMPARE(column("name", id), QStringLiteral("Acme Ltd"));
        QCOMPARE(column("name_ar", id), QStringLiteral("أكمي"));
        QCOMPARE(column("synced", id), QStringLiteral("0"));
        // The newest entry belongs to the second update. Its _edited holds only name, with the old
        // value Acme, because name_ar did not change; version is still 1 after two local updates.
        queued = fx.queue();
        QCOMPARE(queued.back().endpoint, QStringLiteral("/brand/update"));
        QCOMPARE(queued.back().method, QStringLiteral("POST"));
        // It names the version it was made on and, for a merge should the server hold a newer
        // one, the field the user changed with the value it replaced.
        QCOMPARE(toJsonText(queued.back().payload),
                 toJsonText(Json{{"id", id.toStdString()}, {"name", "Acme Ltd"}, {"name_ar", "أكمي"}, {"version", 1},
                                 {"_edited", {{"name", "Acme"}}}}));

        test::finish(brands->remove(id));
        // Removal keeps the row and marks it inactive: active 0 and synced 0 read "00".
        QCOMPARE(column("active", id) + column("synced", id), QStringLiteral("00"));
        queued = fx.queue();
        // One create, two updates and one removal make four entries, so the two updates of the
        // same brand are not merged into one.
        QCOMPARE(queued.size(), size_t(4));
        QCOMPARE(queued.back().endpoint, QStringLiteral("/brand/delete"));
        QCOMPARE(queued.back().method, QStringLiteral("GET"));
        QCOMPARE(queued.back().operation, QStringLiteral("delete"));
        QCOMPARE(toJsonText(queued.back().payload), toJsonText(Json{{"id", id.toStdString()}}));
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it;
// without that the build lacks its meta-object code.
VELMORA_TEST_GUILESS_MAIN(BrandRepositoryTest)
#include "tst_brand_repository.moc"
