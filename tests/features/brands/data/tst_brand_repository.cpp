// The brand list the product form and the brand screen show: active brands only, by name in byte
// order, narrowed by the search text the provider holds.
#include "core/db/database_test_support.h"
#include "features/brands/data/brand_repository.h"
#include "features/brands/providers/brand_providers.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class BrandRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void brandListSearchesActiveBrands_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty text: every active brand") << "" << QStringList{"Nadia", "acme"};
        QTest::newRow("name, ASCII case ignored") << "ACM" << QStringList{"acme"};
        QTest::newRow("arabic name") << "نادي" << QStringList{"Nadia"};
        QTest::newRow("an inactive brand never shows") << "Old" << QStringList{};
        QTest::newRow("underscore is a wildcard") << "N_dia" << QStringList{"Nadia"};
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
            if (!snapshot.data)
                return QStringList{"<loading>"};
            QStringList out;
            for (const Brand &b : *snapshot.data)
                out << b.name;
            return out;
        };
        QTRY_COMPARE(names(), expected);
    }
};

VELMORA_TEST_GUILESS_MAIN(BrandRepositoryTest)
#include "tst_brand_repository.moc"
