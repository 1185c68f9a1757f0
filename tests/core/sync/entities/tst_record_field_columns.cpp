// The described fields of every record against a database file as the migration makes it: the
// build checks a field against a table description, but a table or a column only migration SQL
// makes is known to the build by name alone, so a field there could name a column no file has,
// or keep a day in a column of another storage class, and the payloads, the merge and the tenant
// would read it for nothing.
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The storage classes a field of each kind may be kept in.
QStringList storageOf(WireKind kind)
{
    switch (kind) {
    case WireKind::Money:
    case WireKind::Quantity:
    case WireKind::Number:
        return {QStringLiteral("REAL")};
    case WireKind::Whole:
        return {QStringLiteral("INTEGER"), QStringLiteral("REAL")};
    case WireKind::Flag:
    case WireKind::Moment:
        return {QStringLiteral("INTEGER")};
    case WireKind::Date:
        return {QStringLiteral("INTEGER"), QStringLiteral("TEXT")};
    case WireKind::Code:
    case WireKind::Text:
    case WireKind::Link:
        return {QStringLiteral("TEXT")};
    }
    return {};
}

} // namespace

class RecordFieldColumnsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }

    // The columns of a table and the first word of each one's declared type.
    QHash<QString, QString> columnsOf(const QString &table)
    {
        QHash<QString, QString> out;
        for (const QueryRow &info : result(db()->customSelect(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')).get()))
            out.insert(info.read<QString>(u"name"), info.read<QString>(u"type").section(QLatin1Char(' '), 0, 0).toUpper());
        return out;
    }

private slots:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
    }

    void cleanup()
    {
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _env.reset();
    }

    // Each field names a column of its table kept in a storage class of its kind, and each link a
    // table the file has.
    void everyFieldHasItsColumn()
    {
        QStringList faults;
        for (const SyncRecordFields &record : SyncEntityRegistry::allRecordFields()) {
            const QString table = QString::fromLatin1(record.table);
            const QHash<QString, QString> columns = columnsOf(table);
            if (columns.isEmpty()) {
                faults << QString::fromLatin1(record.type) + QStringLiteral(": no table ") + table;
                continue;
            }
            for (const SyncRecordField &f : record.fields) {
                const QString column = QString::fromLatin1(f.column);
                const QString where = QString::fromLatin1(record.type) + QLatin1Char(' ') + table + QLatin1Char('.') + column;
                const auto it = columns.constFind(column);
                if (it == columns.constEnd())
                    faults << where + QStringLiteral(": no such column");
                else if (!storageOf(f.kind).contains(*it))
                    faults << where + QStringLiteral(": kept as ") + *it;
                if (f.linkTable && columnsOf(QString::fromLatin1(f.linkTable)).isEmpty())
                    faults << where + QStringLiteral(": links to no table ") + QString::fromLatin1(f.linkTable);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // The documents the device sends, and their lines, have their fields described, each line kind
    // in the table its document's lines are kept in.
    void documentsAreDescribed_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("lineType");
        QTest::addColumn<QString>("lineTable");
        QTest::newRow("sale") << "order" << "order_line" << "order_items";
        QTest::newRow("purchase order") << "purchase_order" << "purchase_order_line" << "purchase_order_items";
        QTest::newRow("purchase invoice") << "purchase_invoice" << "purchase_invoice_line" << "purchase_invoice_items";
        QTest::newRow("sales return") << "sales_return" << "sales_return_line" << "sales_return_items";
        QTest::newRow("purchase return") << "purchase_return" << "purchase_return_line" << "purchase_return_items";
        QTest::newRow("stock transfer") << "stock_transfer" << "stock_transfer_line" << "stock_transfer_items";
        QTest::newRow("opening inventory") << "opening_invoice" << "opening_invoice_line" << "opening_inventory_items";
    }

    void documentsAreDescribed()
    {
        QFETCH(QString, type);
        QFETCH(QString, lineType);
        QFETCH(QString, lineTable);
        const SyncRecordFields *document = SyncEntityRegistry::recordFields(type);
        QVERIFY2(document && !document->fields.empty(), qPrintable(type));
        const SyncRecordFields *lines = SyncEntityRegistry::recordFields(lineType);
        QVERIFY2(lines && !lines->fields.empty(), qPrintable(lineType));
        QCOMPARE(QString::fromLatin1(lines->table), lineTable);
        // A line names its product, and its quantity goes with it.
        QVERIFY(lines->field(u"product_id") && lines->field(u"product_id")->kind == WireKind::Link);
        QVERIFY(lines->field(u"quantity") && lines->field(u"quantity")->kind == WireKind::Quantity);
    }
};

VELMORA_TEST_GUILESS_MAIN(RecordFieldColumnsTest)
#include "tst_record_field_columns.moc"
