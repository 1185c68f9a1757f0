// The product import over a migrated database: what each row's fields become or why the row is
// refused, the references found or made by name, the queue entries, files that cannot be read,
// failures part way, progress across the write batches, and an exported file read back.
#include "features/products/data/product_export_service.h"
#include "features/products/data/product_import_service.h"
#include "features/products/data/product_repository.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QFile>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The twelve columns in the order every test line gives its fields, so a full line carries eleven
// commas. Row errors name their column by these titles, as in "2|Tax%|invalid_number".
const QByteArray kHeader = "Code,Name (EN),Name (AR),Selling Price,Purchase Price,Quantity,Tax%,Discount,Discount Type,"
                           "Category,Brand,Unit";

// One catalogue for one test: file() and csv() put bytes on disk, import() runs the service over
// them, and the inherited helpers look at what the database then holds. The service comes from the
// base's scope, which exists by the time this member is initialised.
struct Fixture : CatalogueFixture {
    std::shared_ptr<ProductImportService> service = scope.read(productImportServiceProvider);
    // Numbers the files, so a test that writes several gets import_1.csv, import_2.csv and so on
    // instead of overwriting.
    int files = 0;

    QString file(const QByteArray &bytes)
    {
        const QString path = env.root() + QStringLiteral("/import_") + QString::number(++files) + QStringLiteral(".csv");
        QFile f(path);
        // A file that does not open is left unwritten and its path still returned, so the import
        // then fails on reading it. On return the QFile goes out of scope, which flushes and
        // closes it before the caller imports.
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
    // A file of the header and these data lines.
    QString csv(const QStringList &lines)
    {
        // The mark stays a literal of its own: joined to the header's text, the C of "Code" would
        // be taken as one more hex digit of \xBF.
        QByteArray bytes = QByteArray("\xEF\xBB\xBF") + kHeader;
        // The line end goes before each line, so the file ends without one and the first data line
        // is row 2.
        for (const QString &line : lines)
            bytes += "\r\n" + line.toUtf8();
        return file(bytes);
    }
    // For imports expected to succeed; tests of a failing import call the service with outcome()
    // instead. Without a progress vector the callback still runs and drops its values.
    ImportResult import(const QString &path, std::vector<double> *progress = nullptr)
    {
        return result(service->importFromCsv(path, [progress](double f) {
            if (progress)
                progress->push_back(f);
        }));
    }
    // For COUNT queries: toInt() turns text that is no whole number, "<null>" included, into 0.
    int count(const QString &sql) { return value(sql).toInt(); }
};

// Flattens each error to "row|column|message", in the order reported, so one list comparison
// checks the order and the number of errors too.
QStringList errorTexts(const ImportResult &r)
{
    QStringList out;
    for (const ImportError &e : r.errors)
        out << QString::number(e.row) + QLatin1Char('|') + e.column + QLatin1Char('|') + e.message;
    return out;
}

} // namespace

// Each test builds its own Fixture, so the counts of products and queue entries in one test owe
// nothing to another, nor does one data row's run to the next.
class ProductImportServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The line becomes row 2 of the file, hence the 2 that opens each expected error. The list is
    // the whole outcome for that row: an error too many fails as surely as one missing.
    void faultyRowsCreateNothing_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("11 fields") << ",Tea,,10,,,,,,," << QStringList{"2|-|Row has 11 columns, expected 12"};
        // Both faults are reported, as a row is checked to its end and not dropped at the first.
        QTest::newRow("no name, letters for a price")
            << ",,,abc,,,,,,,," << QStringList{"2|Name (EN)|required", "2|Selling Price|invalid_number"};
        // Texts are trimmed before the check, so spaces alone count as no name.
        QTest::newRow("blank name") << ",  ,,10,,,,,,,," << QStringList{"2|Name (EN)|required"};
        // The selling price has no default. An empty one is an invalid number, where an empty
        // purchase price, quantity, tax or discount becomes 0.
        QTest::newRow("no selling price") << ",Tea,,,,,,,,,," << QStringList{"2|Selling Price|invalid_number"};
        QTest::newRow("negative selling price") << ",Tea,,-1,,,,,,,," << QStringList{"2|Selling Price|invalid_number"};
        QTest::newRow("negative quantity") << ",Tea,,10,,-1,,,,,," << QStringList{"2|Quantity|invalid_number"};
        // Beyond what its column's use holds (a price whose line at the largest quantity would pass
        // the largest amount; the till once crashed on 9,999,999,999,999.99), or a percentage outside
        // 0 to 100: refused with the row, and the row says which.
        QTest::newRow("a price of 1e300") << ",Tea,,1e300,,,,,,,," << QStringList{"2|Selling Price|number_too_large"};
        QTest::newRow("a price the till could not sell")
            << ",Tea,,9999999999999.99,,,,,,,," << QStringList{"2|Selling Price|number_too_large"};
        // The bound itself is refused: 5,000,000 at the largest quantity of 1,000,000 makes
        // 5,000,000,000,000. theBoundsAreTaken has 4999999.99 accepted.
        QTest::newRow("a price just past its bound") << ",Tea,,5000000,,,,,,,," << QStringList{"2|Selling Price|number_too_large"};
        QTest::newRow("a purchase price written out beyond any amount")
            << ",Tea,,10,99999999999999,,,,,,," << QStringList{"2|Purchase Price|number_too_large"};
        QTest::newRow("a quantity beyond any amount") << ",Tea,,10,,1e15,,,,,," << QStringList{"2|Quantity|number_too_large"};
        // One more than 1000000, which theBoundsAreTaken has accepted.
        QTest::newRow("a quantity past the largest") << ",Tea,,10,,1000001,,,,,," << QStringList{"2|Quantity|number_too_large"};
        // Seven decimals. Six are the most a price keeps, as the 4999999.989999 of
        // theBoundsAreTaken shows.
        QTest::newRow("a price finer than a millionth")
            << ",Tea,,1.0000001,,,,,,,," << QStringList{"2|Selling Price|too_many_decimals"};
        // A number that does not read whole is refused, never taken as 0.
        QTest::newRow("a cost with two points") << ",Tea,,10,4.321.235,,,,,,," << QStringList{"2|Purchase Price|invalid_number"};
        // Being optional lets these fields be empty, not unreadable: each of the four is refused
        // under its own column.
        QTest::newRow("letters for the optional figures")
            << ",Tea,,10,abc,x,y,z,,,,"
            << QStringList{"2|Purchase Price|invalid_number", "2|Quantity|invalid_number", "2|Tax%|invalid_number",
                           "2|Discount|invalid_number"};
        // An Arabic-Indic one followed by a Latin two. A figure has to keep to one script, though
        // the fields of a row may differ, as the Arabic and Persian figures in
        // fieldsBecomeTheProduct_data do.
        QTest::newRow("digits of two scripts") << ",Tea,,\"١2\",,,,,,,," << QStringList{"2|Selling Price|invalid_number"};
        QTest::newRow("a sign in the middle") << ",Tea,,10,,\"1-2\",,,,,," << QStringList{"2|Quantity|invalid_number"};
        QTest::newRow("a separator alone") << ",Tea,,10,,,\".\",,,,," << QStringList{"2|Tax%|invalid_number"};
        QTest::newRow("a tax above 100") << ",Tea,,10,,,150,,,,," << QStringList{"2|Tax%|invalid_number"};
        // The limit of 100 depends on the type in the next field: 120 percent is refused here,
        // while a flat discount of 150 is stored in fieldsBecomeTheProduct_data.
        QTest::newRow("a percent discount above 100") << ",Tea,,10,,,,120,percent,,," << QStringList{"2|Discount|invalid_number"};
        // 400 nines are beyond the range of a double, yet they are well-formed digits, so the
        // answer has to be "too large" and not "invalid". The outer QString keeps the value of the
        // type the column was declared with.
        QTest::newRow("a quoted price of 400 digits")
            << QString(QStringLiteral(",Tea,,\"") + QString(400, u'9') + QStringLiteral("\",,,,,,,,"))
            << QStringList{"2|Selling Price|number_too_large"};
        // The word taken is "percent". The new category Fresh is there to show that a refused row
        // makes no references: the test counts no categories afterwards.
        QTest::newRow("percentage, with a new category") << ",Tea,,10,,,,,percentage,Fresh,," << QStringList{"2|Discount Type|invalid_discount_type"};
        // Seven faults in one row. The errors follow the order of the header, so a reordering of
        // the checks shows up here.
        QTest::newRow("every check, in table order")
            << ",,,-1,-1,-1,-1,-1,x,,,"
            << QStringList{"2|Name (EN)|required",       "2|Selling Price|invalid_number", "2|Purchase Price|invalid_number",
                           "2|Quantity|invalid_number",  "2|Tax%|invalid_number",          "2|Discount|invalid_number",
                           "2|Discount Type|invalid_discount_type"};
    }
    void faultyRowsCreateNothing()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, errors);
        Fixture fx;
        // The faulty line is row 2 and a good one follows as row 3, which has to be imported all
        // the same.
        const ImportResult r = fx.import(fx.csv({line, QStringLiteral(",Cake,,1,,,,,,,,")}));
        QCOMPARE(errorTexts(r), errors);
        QCOMPARE(r.errorCount, int(errors.size()));
        QCOMPARE(r.imported, 1);
        QCOMPARE(fx.value(QStringLiteral("SELECT group_concat(name) FROM products")), QStringLiteral("Cake"));
        // The one entry is Cake's. A faulty row that had queued a product or a category would
        // raise the count.
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), 1);
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM categories")), 0);
    }

    // Each expected list holds nine texts in the order of the columns list in the test: code,
    // name, name_ar, selling price, purchase price, quantity, tax, discount, discount type.
    // "<null>" stands for a NULL in the database.
    void fieldsBecomeTheProduct_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("stored"); // code, name, name_ar, prices, quantity, tax, discount, type
        // The defaults: an empty code and Arabic name are stored as NULL, empty figures as 0 and
        // an empty discount type as flat.
        QTest::newRow("name and price only")
            << ",Tea,,10,,,,,,,," << QStringList{"<null>", "Tea", "<null>", "10", "0", "0", "0", "0", "flat"};
        QTest::newRow("trimmed texts")
            << " A1 , Tea , شاي ,10,,,,,,,," << QStringList{"A1", "Tea", "شاي", "10", "0", "0", "0", "0", "flat"};
        // Stock keeps its fraction, as the product form keeps it.
        QTest::newRow("unquoted 2.9 stays 2.9")
            << ",Tea,,10,,2.9,,,,,," << QStringList{"<null>", "Tea", "<null>", "10", "0", "2.9", "0", "0", "flat"};
        // An unquoted field can be read as a number while a quoted one stays text, so a figure has
        // two ways in and both must end at the same value.
        QTest::newRow("quoted 2.9 stays 2.9")
            << ",Tea,,10,,\"2.9\",,,,,," << QStringList{"<null>", "Tea", "<null>", "10", "0", "2.9", "0", "0", "flat"};

        // The spaces inside the quotes belong to the field and are trimmed before the number is
        // read.
        QTest::newRow("quoted whole quantity")
            << ",Tea,,10,,\" 5 \",,,,,," << QStringList{"<null>", "Tea", "<null>", "10", "0", "5", "0", "0", "flat"};
        QTest::newRow("quoted price text")
            << ",Tea,,\" 12.5 \",4.25,3,15,1.5,,,," << QStringList{"<null>", "Tea", "<null>", "12.5", "4.25", "3", "15", "1.5", "flat"};
        // Figures typed in a spreadsheet on an Arabic keyboard.
        QTest::newRow("arabic-indic and persian figures")
            << ",Tea,,١٢٫٥,\"۴٬۲۵۰\",٣,١٥,٢,,,," << QStringList{"<null>", "Tea", "<null>", "12.5", "4250", "3", "15", "2", "flat"};
        QTest::newRow("a flat discount above 100")
            << ",Tea,,10,,,,150,flat,,," << QStringList{"<null>", "Tea", "<null>", "10", "0", "0", "0", "150", "flat"};
        // A name from the file keeps no direction override: "evil" was stored and drawn as "live".
        QTest::newRow("direction controls in the texts")
            << QStringLiteral("\u2066A1\u2069,\u202Eevil\u202C,\u202Bشاي\u202C,10,,,,,,,,")
            << QStringList{"A1", "evil", "شاي", "10", "0", "0", "0", "0", "flat"};
        // The type is matched without regard to case or outer spaces, and stored in small letters.
        QTest::newRow("discount type in capitals")
            << ",Tea,,10,,,,, PERCENT ,,," << QStringList{"<null>", "Tea", "<null>", "10", "0", "0", "0", "0", "percent"};
        // Unquoted, the code is read as a number and loses its leading zeros: 00123 is stored as
        // 123. The quoted code of the next row stays text and keeps them.
        QTest::newRow("unquoted 00123") << "00123,Tea,,10,,,,,,,,"
                                        << QStringList{"123", "Tea", "<null>", "10", "0", "0", "0", "0", "flat"};
        QTest::newRow("quoted 00123") << "\"00123\",Tea,,10,,,,,,,,"
                                      << QStringList{"00123", "Tea", "<null>", "10", "0", "0", "0", "0", "flat"};
        // Fourteen fields. The two extra ones are ignored, whereas a row of eleven is refused.
        QTest::newRow("fields past the twelfth")
            << ",Tea,,10,,,,,,,,,more,fields" << QStringList{"<null>", "Tea", "<null>", "10", "0", "0", "0", "0", "flat"};
    }
    void fieldsBecomeTheProduct()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, stored);
        Fixture fx;
        const ImportResult r = fx.import(fx.csv({line}));
        QCOMPARE(errorTexts(r), QStringList());
        QCOMPARE(r.imported, 1);
        // Has to keep the order of the stored lists above, as the two are compared place by place.
        const QStringList columns{"code", "name", "name_ar", "selling_price", "purchase_price", "quantity", "tax", "discount",
                                  "discount_type"};
        QStringList got;
        // Each query reads one column without a WHERE, which works because the import left a
        // single product in the table.
        for (const QString &c : columns)
            got << fx.value(QStringLiteral("SELECT ") + c + QStringLiteral(" FROM products"));
        QCOMPARE(got, stored);
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'product'")), 1);
    }

    // The largest price and quantity a product takes are taken, to the last place.
    void theBoundsAreTaken()
    {
        Fixture fx;
        const ImportResult r = fx.import(fx.csv({QStringLiteral(",Tea,,4999999.99,4999999.989999,1000000,,,,,,")}));
        QCOMPARE(errorTexts(r), QStringList());
        // SQL compares the numbers as stored, so the check does not hang on how a large figure is
        // written out as text. 1 means that all three are equal.
        QCOMPARE(fx.value(QStringLiteral("SELECT selling_price = 4999999.99 AND purchase_price = 4999999.989999 AND quantity = 1000000 "
                                         "FROM products")),
                 QStringLiteral("1"));
    }

    void referencesAreFoundByNameOrMade()
    {
        Fixture fx;
        // Drinks stays active and Old is switched off below, which is how a deleted category looks
        // to the import.
        fx.exec(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Drinks'), ('c2', 'Old')"));
        fx.exec(QStringLiteral("UPDATE categories SET active = 0 WHERE id = 'c2'"));
        fx.exec(QStringLiteral("INSERT INTO units (id, name) VALUES ('u1', 'kg')"));
        // P1 makes Foo and Acme. P2 finds both in another case, and the unit kg by KG. P3 finds
        // Drinks, P4 names the category switched off, and P5 names nothing.
        const ImportResult r = fx.import(fx.csv({
            ",P1,,1,,,,,,Foo,Acme,",
            ",P2,,1,,,,,,foo,ACME,KG",
            ",P3,,1,,,,,,drinks,,",
            ",P4,,1,,,,,,Old,,",
            ",P5,,1,,,,,,,,",
        }));
        QCOMPARE(errorTexts(r), QStringList());
        QCOMPARE(r.imported, 5);
        // One category and one brand each, named as the first row wrote them.
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM categories WHERE lower(name) = 'foo'")), 1);
        QCOMPARE(fx.value(QStringLiteral("SELECT name FROM categories WHERE lower(name) = 'foo'")), QStringLiteral("Foo"));
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM brands")), 1);
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(DISTINCT category_id) FROM products WHERE name IN ('P1', 'P2')")),
                 QStringLiteral("1"));
        QCOMPARE(fx.value(QStringLiteral("SELECT c.name FROM products p JOIN categories c ON c.id = p.category_id "
                                         "WHERE p.name = 'P1'")),
                 QStringLiteral("Foo"));
        // The unit was found without regard to case, so the product points at the existing u1.
        QCOMPARE(fx.value(QStringLiteral("SELECT unit_id FROM products WHERE name = 'P2'")), QStringLiteral("u1"));
        QCOMPARE(fx.value(QStringLiteral("SELECT category_id FROM products WHERE name = 'P3'")), QStringLiteral("c1"));
        // A deleted category is not found: a new one takes its name.
        const QString p4 = fx.value(QStringLiteral("SELECT category_id FROM products WHERE name = 'P4'"));
        // The name of c2 matches, but its active flag is 0, so P4 must hold some other id.
        QVERIFY(p4 != QStringLiteral("c2"));
        QCOMPARE(fx.value(QStringLiteral("SELECT name FROM categories WHERE id = ?"), {p4}), QStringLiteral("Old"));
        // A category made from a name in the file stands at the top level, with no parent.
        QCOMPARE(fx.value(QStringLiteral("SELECT parent_id FROM categories WHERE id = ?"), {p4}), QStringLiteral("<null>"));
        QCOMPARE(fx.value(QStringLiteral("SELECT category_id FROM products WHERE name = 'P5'")), QStringLiteral("<null>"));
        // Foo and the new Old. Drinks was found and not made, so it adds no entry.
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'category'")), 2);
    }

    // The same product is made twice, once by the import and once by the repository's create().
    // The queue entries and the stored rows are then compared, so a change to one path alone fails
    // here.
    void aProductIsQueuedAsTheProductStoreQueuesIt()
    {
        Fixture fx;
        // The category and the unit have a server id and the brand has none, so the payloads are
        // compared with references of both kinds.
        fx.exec(QStringLiteral("INSERT INTO categories (id, name, server_id) VALUES ('c1', 'Drinks', '77')"));
        fx.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b1', 'Acme')"));
        fx.exec(QStringLiteral("INSERT INTO units (id, name, server_id) VALUES ('u1', 'Kg', '5')"));
        const ImportResult r = fx.import(fx.csv({"A1,Tea,شاي,12.5,4,3,15,1,percent,drinks,acme,kg"}));
        QCOMPARE(r.imported, 1);
        // Repeats the figures of the row above, with the ids its names lead to. The two must
        // change together, or the payloads differ for no fault of the import.
        ProductCreateOptions o;
        o.purchasePrice = 4;
        o.quantity = 3;
        o.tax = 15;
        o.discount = 1;
        o.discountType = QStringLiteral("percent");
        o.categoryId = QStringLiteral("c1");
        o.brandId = QStringLiteral("b1");
        o.unitId = QStringLiteral("u1");
        // Run after the import, so its entry comes second in the queue. The code A1 is used again,
        // which the table allows.
        const QString made = result(fx.scope.read(productRepositoryProvider)
                                        ->create(QStringLiteral("A1"), QStringLiteral("Tea"), QStringLiteral("شاي"), 12.5, o));

        const auto entries = fx.queue();
        // Two products and nothing else: category, brand and unit were found by name, so none was
        // made or queued.
        QCOMPARE(entries.size(), size_t(2));
        const QueuedEntry &imported = entries[0];
        const QueuedEntry &stored = entries[1];
        QCOMPARE(stored.entityId, made);
        QCOMPARE(imported.endpoint, stored.endpoint);
        QCOMPARE(imported.method, stored.method);
        QCOMPARE(imported.operation, stored.operation);
        QCOMPARE(imported.priority, stored.priority);
        // Built from the product's own id, so it is checked against that id and cannot be compared
        // with the other entry's key.
        QCOMPARE(imported.idempotencyKey, QStringLiteral("create-product-") + imported.entityId);
        Json a = imported.payload;
        Json b = stored.payload;
        QCOMPARE(QString::fromStdString(a["local_id"].get<std::string>()), imported.entityId);
        // The ids differ by nature. Once the imported one is seen to match its entry, both are
        // blanked so that the rest of the payloads can be compared as text.
        a["local_id"] = b["local_id"] = "";
        QCOMPARE(toJsonText(a), toJsonText(b));
        // The two rows are alike but for their id.
        const QString columns = QStringLiteral("name, name_ar, code, selling_price, purchase_price, quantity, tax, discount, "
                                               "discount_type, category_id, brand_id, unit_id, active, synced, created_at");
        // DISTINCT folds the two rows into one only if they agree in every listed column, and it
        // treats two NULLs as equal.
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT ") + columns + QStringLiteral(" FROM products)")),
                 QStringLiteral("1"));
    }

    void rowsAreNumberedFromTheHeader()
    {
        Fixture fx;
        QStringList lines;
        for (int i = 1; i <= 9; ++i)
            lines << QStringLiteral(",P%1,,1,,,,,,,,").arg(i);
        // The tenth data line. The header is row 1, so this is row 11.
        lines << QStringLiteral(",P10,,x,,,,,,,,");
        const ImportResult r = fx.import(fx.csv(lines));
        QCOMPARE(errorTexts(r), QStringList{"11|Selling Price|invalid_number"});
        QCOMPARE(r.imported, 9);
        QCOMPARE(r.errorCount, 1);
    }

    // The second column is the number of products expected, 0 in each case but the last.
    void filesWithoutDataRowsImportNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("imported");
        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << 0;
        QTest::newRow("header only") << QByteArray("\xEF\xBB\xBF") + kHeader << 0;
        // The line end after the header does not count as an empty row, which would be reported
        // for its missing columns.
        QTest::newRow("header and a line end") << kHeader + "\r\n" << 0;
        // The first row is skipped unread, a product row too.
        QTest::newRow("no header") << QByteArray(",P1,,1,,,,,,,,\r\n,P2,,1,,,,,,,,") << 1;
    }
    void filesWithoutDataRowsImportNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, imported);
        Fixture fx;
        std::vector<double> progress;
        const ImportResult r = fx.import(fx.file(bytes), &progress);
        QCOMPARE(r.imported, imported);
        QCOMPARE(r.errorCount, 0);
        // Progress is called once per data row, and no row here is faulty, so the calls equal the
        // products. With no data rows it is not called at all.
        QCOMPARE(progress.size(), size_t(imported));
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM products")), imported);
    }

    void unreadableFilesFailTheImport_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << "Could not read ";
        // \xE9 is é in Latin-1. In UTF-8 that byte opens a longer sequence, and the comma after it
        // cannot continue one.
        QTest::newRow("not UTF-8") << kHeader + "\r\n,Caf\xE9,,1,,,,,,,," << "The file is not UTF-8 text";
        // The open quote takes in everything after it, the Cake row included, so no row can be
        // told apart and the whole file is refused. The message gives the line where the quote
        // opened.
        QTest::newRow("unclosed quote") << kHeader + "\r\n,\"Tea,,1,,,,,,,,\r\n,Cake,,1,,,,,,,,"
                                        << "CSV: the quoted field that starts on line 2 is never closed";
    }
    void unreadableFilesFailTheImport()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Fixture fx;
        // Empty bytes stand for a file that was never written, so an empty file cannot be tested
        // here; it is no failure and belongs to filesWithoutDataRowsImportNothing.
        const QString path = bytes.isEmpty() ? fx.env.root() + QStringLiteral("/none.csv") : fx.file(bytes);
        auto o = outcome(fx.service->importFromCsv(path));
        QVERIFY(o.failed());
        // Only the start is compared, as what follows "Could not read " depends on the test's
        // folder.
        QVERIFY2(o.message.startsWith(message), qPrintable(o.message));
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM products")), 0);
    }

    void aProductThatCannotBeStoredIsARowError()
    {
        Fixture fx;
        // The row passes every check of the import and is refused by the database itself. ABORT
        // undoes the failing statement but not the transaction around it, so rows written before
        // it can stay. A TEMP trigger belongs to the connection that made it, so the import has to
        // write through that same one.
        fx.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_bad BEFORE INSERT ON products WHEN NEW.name = 'Bad' "
                               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
        const ImportResult r = fx.import(fx.csv({",Tea,,1,,,,,,,,", ",Bad,,1,,,,,,,,", ",Cake,,1,,,,,,,,"}));
        QCOMPARE(r.imported, 2);
        QCOMPARE(r.errors.size(), size_t(1));
        QCOMPARE(r.errors[0].row, 3);
        // "-" as for a wrong number of fields: the fault belongs to the row and to no single
        // column.
        QCOMPARE(r.errors[0].column, QStringLiteral("-"));
        QVERIFY2(r.errors[0].message.contains(QStringLiteral("refused by the test")), qPrintable(r.errors[0].message));
        // The inner query sorts the names, so the result does not depend on the order the rows
        // were stored in.
        QCOMPARE(fx.value(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM products ORDER BY name)")),
                 QStringLiteral("Cake,Tea"));
        // A queue entry for each stored product and none for the refused one.
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM sync_queue q JOIN products p ON p.id = q.entity_id")), 2);
        // With the joined count above, this shows that no entry is left without its product.
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), 2);
    }

    // Unlike a product the database refuses, which costs one row, a category it refuses fails the
    // whole import. What was stored before it remains.
    void aReferenceThatCannotBeMadeEndsTheImportKeepingEarlierRows()
    {
        Fixture fx;
        fx.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_broken BEFORE INSERT ON categories WHEN NEW.name = 'Broken' "
                               "BEGIN SELECT RAISE(ABORT, 'no such category here'); END"));
        std::vector<double> progress;
        auto o = outcome(fx.service->importFromCsv(
            fx.csv({",Tea,,1,,,,,,,,", ",Milk,,1,,,,,,Broken,,", ",Cake,,1,,,,,,,,"}),
            [&progress](double f) { progress.push_back(f); }));
        QVERIFY(o.failed());
        QVERIFY2(o.message.contains(QStringLiteral("no such category here")), qPrintable(o.message));
        // Tea came before the failure and is kept. Milk had no category to go with, and Cake was
        // never reached.
        QCOMPARE(fx.value(QStringLiteral("SELECT group_concat(name) FROM products")), QStringLiteral("Tea"));
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), 1);
        // One of three rows was finished. The row that failed reports no progress.
        QCOMPARE(progress, (std::vector<double>{1.0 / 3}));
    }

    void progressMovesOncePerRowAcrossWriteBatches()
    {
        Fixture fx;
        // More rows than one write takes, so the last 100 fall into a further batch.
        const int rows = ProductImportService::kRowsPerWrite + 100;
        QStringList lines;
        // Two rows without a name. The second has index kRowsPerWrite + 50 and so lies past the
        // first batch, where a row number or a progress count that started afresh would show.
        for (int i = 0; i < rows; ++i)
            lines << (i == 1500 || i == rows - 50 ? QStringLiteral(",,,1,,,,,,,,") : QStringLiteral(",P%1,,1,,,,,,,,").arg(i));
        std::vector<double> progress;
        const ImportResult r = fx.import(fx.csv(lines), &progress);
        // Index i is row i + 2, for the header and for counting from 1: 1500 becomes row 1502. The
        // outer parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(errorTexts(r), (QStringList{QStringLiteral("1502|Name (EN)|required"),
                                             QStringLiteral("%1|Name (EN)|required").arg(rows - 50 + 2)}));
        QCOMPARE(r.imported, rows - 2);
        QCOMPARE(progress.size(), size_t(rows));
        // Refused rows move the progress too, so it rises by 1/rows each time and ends at 1.
        for (int i = 0; i < rows; ++i)
            QCOMPARE(progress[size_t(i)], double(i + 1) / rows);
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM products")), rows - 2);
        QCOMPARE(fx.count(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'product'")), rows - 2);
    }

    // The import does not match rows to products already there: reading back an export adds each
    // product again under a new id.
    void anExportedFileImportsAsASecondCopy()
    {
        Fixture fx;
        fx.exec(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Drinks')"));
        // Values that are easily spoilt on the way through CSV: a name like a formula, a comma
        // inside a text, a leading dash, a code with leading zeros, and NULLs.
        fx.exec(QStringLiteral("INSERT INTO products (id, name, name_ar, code, selling_price, quantity, category_id) "
                               "VALUES ('p1', '=SUM(A1)', 'شاي, أخضر', '00123', 2.5, 7, 'c1'), "
                               "('p2', '-dash', NULL, '-5', 3, 0, NULL)"));
        const ExportResult exported = result(fx.scope.read(productExportServiceProvider)->exportToCsv());
        const ImportResult r = fx.import(exported.filePath);
        QCOMPARE(errorTexts(r), QStringList());
        QCOMPARE(r.imported, 2);
        // Leaves out the two originals and lists the copies by name, where '-' sorts before '='.
        // The texts come back unchanged and Drinks is found again as c1, but the code 00123
        // returns as 123. The 3.0 and 7.0 are how SQLite writes real numbers as text.
        QCOMPARE(fx.value(QStringLiteral("SELECT group_concat(n, '|') FROM (SELECT name || ';' || ifnull(name_ar, '') || ';' "
                                         "|| ifnull(code, '') || ';' || selling_price || ';' || quantity || ';' "
                                         "|| ifnull(category_id, '') AS n FROM products WHERE id NOT IN ('p1', 'p2') ORDER BY name)")),
                 QStringLiteral("-dash;;-5;3.0;0.0;|=SUM(A1);شاي, أخضر;123;2.5;7.0;c1"));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output for it has to be included here,
// after the class.
VELMORA_TEST_GUILESS_MAIN(ProductImportServiceTest)
#include "tst_product_import_service.moc"
