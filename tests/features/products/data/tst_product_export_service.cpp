// The product export over a migrated database: the file's bytes, which products and references it
// holds, the refusal when there is nothing to export, and the template.
#include "core/db/query_plan_support.h"
#include "features/products/data/product_export_service.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs the product export and the template over a seeded database and compares the written files
// byte for byte, or the failure's message. Each test builds its own Fixture, so no rows carry
// over; product() and exec() seed by plain SQL, and the service then reads that same database.
// Successful calls go through result(), expected refusals through outcome(). The export's file
// name is made from the clock's time, which StillClock::kNow lets the tests work out beforehand.
struct Fixture : CatalogueFixture {
    std::shared_ptr<ProductExportService> service = scope.read(productExportServiceProvider);

    // The extra values must match extraColumns in number and order, as one placeholder is added
    // for each value: two extras give "?, ?, 1, ?, ?". The selling price is fixed at 1, so a test
    // that needs another sets it afterwards.
    void product(const QString &id, const QString &name, const QString &extraColumns = {}, SqlArgs extra = {})
    {
        SqlArgs args{id, name};
        args.insert(args.end(), extra.begin(), extra.end());
        QString columns = QStringLiteral("id, name, selling_price");
        QString values = QStringLiteral("?, ?, 1");
        if (!extraColumns.isEmpty()) {
            columns += QStringLiteral(", ") + extraColumns;
            for (qsizetype i = 0; i < qsizetype(extra.size()); ++i)
                values += QStringLiteral(", ?");
        }
        exec(QStringLiteral("INSERT INTO products (") + columns + QStringLiteral(") VALUES (") + values + QLatin1Char(')'), args);
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened from comparing equal to an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Without a line end: in the expected bytes each row brings its own leading "\r\n", so the file
// ends right after its last field.
const QByteArray kHeader = "Code,Name (EN),Name (AR),Selling Price,Purchase Price,Quantity,Tax%,Discount,Discount Type,"
                           "Category,Brand,Unit";

} // namespace

class ProductExportServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFileHoldsEveryActiveProductByName()
    {
        Fixture fx;
        fx.exec(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Drinks'), ('c2', 'Old')"));
        // Biscuit points at this inactive category, and its category field is expected to be empty
        // in the file.
        fx.exec(QStringLiteral("UPDATE categories SET active = 0 WHERE id = 'c2'"));
        fx.exec(QStringLiteral("INSERT INTO brands (id, name, name_ar) VALUES ('b1', 'Acme', 'أكمي')"));
        fx.exec(QStringLiteral("INSERT INTO units (id, name) VALUES ('u1', 'kg')"));
        fx.product(QStringLiteral("p1"), QStringLiteral("Tea, \"green\""),
                   QStringLiteral("code, name_ar, purchase_price, quantity, tax, discount, discount_type, "
                                  "category_id, brand_id, unit_id"),
                   {QString(QStringLiteral("T-1")), QString(QStringLiteral("شاي أخضر")), 4.5, 3.0, 15.0, 0.25,
                    QString(QStringLiteral("percent")), QString(QStringLiteral("c1")), QString(QStringLiteral("b1")),
                    QString(QStringLiteral("u1"))});
        fx.exec(QStringLiteral("UPDATE products SET selling_price = 10 WHERE id = 'p1'"));
        fx.product(QStringLiteral("p2"), QStringLiteral("Apple"));
        fx.product(QStringLiteral("p3"), QStringLiteral("Biscuit"), QStringLiteral("category_id, code"),
                   {QString(QStringLiteral("c2")), QString(QStringLiteral("=HYPERLINK(1)"))});
        fx.product(QStringLiteral("p4"), QStringLiteral("Deleted"), QStringLiteral("active"), {qint64(0)});

        const ExportResult exported = result(fx.service->exportToCsv());
        QCOMPARE(exported.count, 3);
        // kNow is in seconds and the name carries milliseconds, hence the factor 1000.
        QCOMPARE(exported.filePath, QDir(fx.env.documentsDir()).filePath(QStringLiteral("products_export_")
                                                                        + QString::number(StillClock::kNow * 1000)
                                                                        + QStringLiteral(".csv")));
        // After the byte order mark and the header, rows go by name: Apple, Biscuit, Tea. Whole
        // numbers keep one decimal (1.0), and missing references leave empty fields. A comma or
        // quote in a name puts the field in quotes with inner quotes doubled, and a code that
        // starts with "=" gets a leading apostrophe, so that a spreadsheet shows it as text and
        // does not run it as a formula.
        const QByteArray expected = QByteArray("\xEF\xBB\xBF") + kHeader
                                    + "\r\n,Apple,,1.0,0.0,0.0,0.0,0.0,flat,,,"
                                      "\r\n'=HYPERLINK(1),Biscuit,,1.0,0.0,0.0,0.0,0.0,flat,,,"
                                      "\r\nT-1,\"Tea, \"\"green\"\"\","
                                    + QStringLiteral("شاي أخضر").toUtf8() + ",10.0,4.5,3.0,15.0,0.25,percent,Drinks,Acme,kg";
        QCOMPARE(fileBytes(exported.filePath), expected);
    }

    // The export reads the active products in one pass of the table, never through the index of
    // active flags.
    void exportNeverWalksTheActiveFlagsIndex()
    {
        Fixture fx;
        fx.product(QStringLiteral("p1"), QStringLiteral("Tea"));
        fx.product(QStringLiteral("p2"), QStringLiteral("Old"), QStringLiteral("active"), {qint64(0)});
        ExportResult exported;
        // The statements are caught from a real export, so the plans checked below are those of
        // the queries it runs and not of a copy kept in the test.
        const QStringList statements = statementsRunBy([&] { exported = result(fx.service->exportToCsv()); });
        QCOMPARE(exported.count, 1);
        const QStringList steps = productPlanSteps(*fx.db, statements);
        // Without this check, an export whose statements were not caught would pass the next one
        // with nothing to look at.
        QVERIFY(!steps.isEmpty());
        QVERIFY2(stepThroughActiveFlags(steps).isEmpty(), qPrintable(steps.join(QStringLiteral(" | "))));
    }

    void nothingToExportWritesNoFile()
    {
        Fixture fx;
        // The table is not empty, but its only product is inactive, which has to count as nothing
        // to export.
        fx.product(QStringLiteral("p1"), QStringLiteral("Gone"), QStringLiteral("active"), {qint64(0)});
        auto o = outcome(fx.service->exportToCsv());
        QVERIFY(o.failed());
        QCOMPARE(o.message, QStringLiteral("no_products"));
        QVERIFY(QDir(fx.env.documentsDir()).entryList({QStringLiteral("products_export_*")}, QDir::Files).isEmpty());
    }

    void theTemplateIsTheHeaderAlone()
    {
        Fixture fx;
        QFile old(ProductExportService::templatePath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than the header on purpose: if the file were overwritten without being cut short,
        // the tail of this text would remain and the byte comparison would fail.
        old.write("an older template, longer than the new one\r\nwith two lines");
        old.close();
        const QString path = result(fx.service->generateTemplate());
        QCOMPARE(path, QDir(fx.env.documentsDir()).filePath(QStringLiteral("products_import_template.csv")));
        QCOMPARE(fileBytes(path), QByteArray("\xEF\xBB\xBF") + kHeader);
    }

    void aFileThatCannotBeWrittenIsReported()
    {
        Fixture fx;
        // One active product is needed, or the export would stop at no_products before it tried to
        // write.
        fx.product(QStringLiteral("p1"), QStringLiteral("Tea"));
        // A folder where the file should go: the write fails and says where.
        QVERIFY(QDir().mkpath(ProductExportService::exportPath(QDateTime::fromSecsSinceEpoch(StillClock::kNow, Qt::UTC))));
        auto o = outcome(fx.service->exportToCsv());
        QVERIFY(o.failed());
        // Only the start is compared, as the rest of the message depends on where the documents
        // folder is.
        QVERIFY2(o.message.startsWith(QStringLiteral("Could not write ")), qPrintable(o.message));
    }
};

VELMORA_TEST_GUILESS_MAIN(ProductExportServiceTest)
#include "tst_product_export_service.moc"
