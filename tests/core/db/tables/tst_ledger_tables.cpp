// The ledger, party, HR and customer-subscription tables on a real database file: their create
// statements, required and nullable columns, the defaults a bare insert takes, the boolean checks,
// the JSON and text forms, and the columns and indexes that only SQL text adds.
#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/json.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

#include <functional>
#include <map>

using namespace velmora;
using namespace velmora::test;

namespace {

// Partial rows of these tables are built field by field only.
template <typename C> concept HasInsertForm = requires { &C::insert; };
// The check runs at compile time, so a companion that loses its insert form stops the build here.
// insertBare calls that form for contacts and admin roles and could not compile without it either.
static_assert(HasInsertForm<ContactsCompanion>);
static_assert(HasInsertForm<AdminRolesCompanion>);
// These two companions must stay without an insert form. insertBare therefore fills them by
// designated initialisers, where the compiler does not complain if a required field is left out.
static_assert(!HasInsertForm<CostCentersCompanion>);
static_assert(!HasInsertForm<SupplierPaymentsCompanion>);

// Fixing the zone to UTC keeps the test values independent of the machine's local time. Negative
// input is allowed and gives a moment before 1970, as the exact voucher test uses.
QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// Writes one partial row and returns the JSON form of what the database then holds, so defaults
// filled in by SQL show up in the result. The row must carry an id, because that value is the key
// for reading it back; the table may already hold other rows.
template <typename Table> Json insertAndRead(AppDatabase &db, Table &table, typename Table::Companion row)
{
    // The id is taken from the partial row itself, so a caller cannot insert one row and read
    // another by mistake.
    const QString id = row.id.value();
    result(db.into(table).insert(row));
    auto query = db.select(table);
    query.where(table.id.equals(id));
    return result(query.getSingle()).toJson();
}

// Inserts a row of the table carrying only its required columns, through the insert form where the
// table has one, and yields the JSON form of the row read back.
Json insertBare(AppDatabase &db, const QString &table, const QString &id)
{
    // One filler serves for names, codes and references alike. No parent row is created for a
    // reference such as voucherId or contactId, so these inserts depend on such references not
    // being enforced.
    const QString t = QStringLiteral("t");
    // This is a whole number of seconds, 1700000000, so storing it in seconds loses nothing.
    const QDateTime day = at(1'700'000'000'000);
    // Each entry hides its own table and companion type behind one signature, which lets the
    // data-driven tests pick a table by its SQL name. The lambdas copy t and day, and receive the
    // database and the id as arguments. A table added to the tests below needs an entry here under
    // the same name.
    const std::map<QString, std::function<Json(AppDatabase &, const QString &)>> inserts{
        {"contacts", [=](AppDatabase &d, const QString &i) { return insertAndRead(d, d.contacts(), ContactsCompanion::insert(i, t)); }},
        {"accounts",
         [=](AppDatabase &d, const QString &i) {
             // The arguments follow the required columns in order: id, code, name, type, nature.
             // Three of them are plain text in a row, so swapping two would still compile.
             return insertAndRead(d, d.accounts(), AccountsCompanion::insert(i, t, t, QStringLiteral("asset"), QStringLiteral("debit")));
         }},
        {"currencies",
         [=](AppDatabase &d, const QString &i) { return insertAndRead(d, d.currencies(), CurrenciesCompanion::insert(i, t, t)); }},
        {"cost_centers",
         [=](AppDatabase &d, const QString &i) {
             // Designated initialisers have to follow the order in which the members are declared,
             // which is why name stands before code.
             return insertAndRead(d, d.costCenters(), CostCentersCompanion{.id = i, .name = t, .code = t});
         }},
        {"partners", [=](AppDatabase &d, const QString &i) { return insertAndRead(d, d.partners(), PartnersCompanion::insert(i, t)); }},
        {"admin_roles",
         [=](AppDatabase &d, const QString &i) { return insertAndRead(d, d.adminRoles(), AdminRolesCompanion::insert(i, t)); }},
        {"fixed_assets",
         [=](AppDatabase &d, const QString &i) {
             // The two amounts are the purchase price and the current value. Both are required, so
             // the current value does not default to the price.
             return insertAndRead(d, d.fixedAssets(), FixedAssetsCompanion::insert(i, t, day, 100.0, 80.0));
         }},
        {"vouchers",
         [=](AppDatabase &d, const QString &i) { return insertAndRead(d, d.vouchers(), VouchersCompanion::insert(i, t, t, day)); }},
        {"voucher_items",
         [=](AppDatabase &d, const QString &i) {
             // The last argument is accountName, a required column, and it receives a null
             // QString. The insert succeeds only if a null string is stored as empty text and not
             // as SQL NULL.
             return insertAndRead(d, d.voucherItems(), VoucherItemsCompanion::insert(i, t, t, QString()));
         }},
        {"supplier_payments",
         [=](AppDatabase &d, const QString &i) {
             // The payment date is left out on purpose: unlike the dates of the other tables here
             // it has a default, and the defaults test expects the current time in it.
             return insertAndRead(d, d.supplierPayments(),
                                  SupplierPaymentsCompanion{.id = i, .supplierId = t, .paymentAccountId = t, .amount = 5.0});
         }},
        {"employee_salaries",
         [=](AppDatabase &d, const QString &i) {
             // Only the base salary is given; allowances and deductions are left to their zero
             // defaults, which the defaults test reads back.
             return insertAndRead(d, d.employeeSalaries(), EmployeeSalariesCompanion::insert(i, t, 1000.0));
         }},
        {"attendances",
         [=](AppDatabase &d, const QString &i) {
             return insertAndRead(d, d.attendances(), AttendancesCompanion::insert(i, t, day, QStringLiteral("present")));
         }},
        {"payrolls",
         [=](AppDatabase &d, const QString &i) { return insertAndRead(d, d.payrolls(), PayrollsCompanion::insert(i, t, 3, 2024)); }},
        {"payroll_items",
         [=](AppDatabase &d, const QString &i) {
             // Base salary 1000.0 and net salary 900.0 are independent inputs. With allowances and
             // deductions left at zero they do not add up, and nothing in this test expects them
             // to.
             return insertAndRead(d, d.payrollItems(), PayrollItemsCompanion::insert(i, t, t, 1000.0, 900.0));
         }},
        {"subscription_types",
         [=](AppDatabase &d, const QString &i) {
             return insertAndRead(d, d.subscriptionTypes(), SubscriptionTypesCompanion::insert(i, t));
         }},
        {"customer_subscriptions",
         [=](AppDatabase &d, const QString &i) {
             // The null strings stand for the subscription type and the contact, both required. As
             // with accountName, they have to arrive as empty text. The two dates are the start
             // and the next billing date, and neither has a default.
             return insertAndRead(d, d.customerSubscriptions(),
                                  CustomerSubscriptionsCompanion::insert(i, t, QString(), QString(), 50.0, day, day));
         }},
        {"subscription_invoices",
         [=](AppDatabase &d, const QString &i) {
             // Here the two dates come before the amount, unlike in the customer subscription
             // above. They are the billing date and the due date.
             return insertAndRead(d, d.subscriptionInvoices(), SubscriptionInvoicesCompanion::insert(i, t, QString(), day, day, 50.0));
         }},
    };
    const auto it = inserts.find(table);
    // An unknown name throws instead of returning empty JSON, so a table that was added to a data
    // list but not to the map fails with its name in the message.
    if (it == inserts.end())
        throw std::runtime_error("no bare insert for " + table.toStdString());
    return it->second(db, id);
}

// Feeds the boolean test, which makes one data row of each name. The spelling has to match both
// the keys in insertBare and the schema names. The other data functions list their tables
// themselves, so a new table has to be added there as well.
const QStringList kTables{
    "contacts",       "accounts",      "currencies",        "cost_centers",           "partners",
    "admin_roles",    "fixed_assets",  "vouchers",          "voucher_items",          "supplier_payments",
    "employee_salaries", "attendances", "payrolls",         "payroll_items",          "subscription_types",
    "customer_subscriptions", "subscription_invoices",
};

// Finds a description by its SQL table name and yields null when there is none. The names test
// checks for null; the other callers dereference the result at once, so they may pass only names
// that the schema list holds.
const TableSchema *schemaOf(const QString &table)
{
    for (const TableSchema *s : AppDatabase::allSchemaEntities()) {
        if (s->name() == table)
            return s;
    }
    return nullptr;
}

// Turns a space-separated list into its entries. Empty parts are dropped, so "" gives an empty
// list and not a list with one empty word, which the rows without SQL-only columns rely on. An
// entry cannot contain a space itself.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each of its data rows, so
// every row works on its own copy of the migrated database. That is why the tests can reuse ids
// such as r1 and change rows freely. A function whose name ends in _data supplies the rows for the
// function of the same name.
class LedgerTablesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnvironment> _env;
    // The members are declared in the order they are set up, so if they are destroyed without
    // cleanup the database reference still goes first and the environment last.
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;

    // Usable only between init and cleanup, since the pointer is null at other times.
    AppDatabase &db() { return *_db; }

    // typeof and quote of a stored value, as SQLite holds it.
    QString stored(const QString &table, const QString &column, const QString &id)
    {
        // Showing the type as well as the value tells apart what a typed read would merge: an
        // integer zero gives integer:0, a real zero real:0.0, an empty text text:'' and a missing
        // value null:NULL. Table and column are pasted in because SQL cannot bind identifiers,
        // while the id is bound.
        const QString sql = QStringLiteral("SELECT typeof(\"%1\") || ':' || quote(\"%1\") AS v FROM \"%2\" WHERE id = ?")
                                .arg(column, table);
        return result(db().customSelect(sql, {id}).getSingle()).read<QString>(u"v");
    }

    // What a failing statement reports, or the empty text when it succeeds.
    QString failureOf(const QString &sql, SqlArgs args = {})
    {
        // The failure is taken as a value here, so a test can compare the exact message. Success
        // gives an empty text, which means a comparison with QString() asserts that the statement
        // worked.
        const auto o = outcome(db().customStatement(sql, std::move(args)));
        return o.failed() ? o.message : QString();
    }

    // Adds the columns and indexes that the description lists as made by SQL text, the way a new
    // database's creation steps make them; whatever already exists is left as it is.
    void applySqlOnlyParts(const TableSchema &schema)
    {
        // SQLite has no IF NOT EXISTS for adding a column, and adding one twice is an error. The
        // present names are therefore read first; the indexes below need no such lookup.
        QStringList existing;
        const QString info = QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(schema.name());
        for (const auto &row : result(db().customSelect(info).get()))
            existing << row.read<QString>(u"name");
        // Columns come before indexes, because an index can be created only on columns that the
        // table already has.
        for (const SqlOnlyPart &column : schema.sqlOnlyColumns) {
            if (existing.contains(QString::fromUtf8(column.name)))
                continue;
            const QString sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                    .arg(schema.name(), QString::fromUtf8(column.name), QString::fromUtf8(column.definition));
            finish(db().customStatement(sql));
        }
        for (const SqlOnlyPart &index : schema.sqlOnlyIndexes) {
            QString definition = QString::fromUtf8(index.definition);
            QString kind = QStringLiteral("INDEX");
            // A definition may start with the word UNIQUE, but SQL wants that word before INDEX
            // and not after the index name. The 7 characters of "UNIQUE " are cut off and moved:
            // "UNIQUE ON t(c)" for an index i becomes CREATE UNIQUE INDEX IF NOT EXISTS i ON t(c).
            if (definition.startsWith(QStringLiteral("UNIQUE "))) {
                kind = QStringLiteral("UNIQUE INDEX");
                definition = definition.mid(7);
            }
            // IF NOT EXISTS goes by the name alone. An index that already has this name stays as
            // it is, even if its definition differs.
            const QString sql = QStringLiteral("CREATE %1 IF NOT EXISTS %2 %3").arg(kind, QString::fromUtf8(index.name), definition);
            finish(db().customStatement(sql));
        }
    }

private Q_SLOTS:
    // The steps build on each other: the environment comes first, then the migrated file is put in
    // place, and only then is the provider asked for the database. If the copy fails, QVERIFY
    // leaves this method and Qt Test does not run the test function, so no test meets the null
    // database pointer.
    void init()
    {
        _env = std::make_unique<test::TestEnvironment>();
        QVERIFY(test::copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        _db = _scope->read(appDatabaseProvider);
    }

    // Undoes init in reverse. The test's own reference to the database goes first, then the scope
    // it was read from, and the environment last, so nothing still holds the database when its
    // surroundings disappear.
    void cleanup()
    {
        _db.reset();
        _scope.reset();
        _env.reset();
    }

    void theContactsCreateStatementIsExact()
    {
        // strftime with %s yields Unix seconds as text, and the cast makes them an integer. The
        // expression is kept apart because created_at and updated_at both use it.
        const QString now = QStringLiteral("DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))");
        // The text is compared character by character, so column order, quoting and spacing all
        // count. The boolean columns show up as INTEGER with a check for 0 or 1, since SQLite has
        // no boolean type of its own.
        const QString expected =
            QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "contacts" ("id" TEXT NOT NULL, "server_id" TEXT NULL, "name" TEXT NOT NULL, )"
                           R"("phone" TEXT NULL, "email" TEXT NULL, "address" TEXT NULL, )"
                           R"("is_customer" INTEGER NOT NULL DEFAULT 0 CHECK ("is_customer" IN (0, 1)), )"
                           R"("is_supplier" INTEGER NOT NULL DEFAULT 0 CHECK ("is_supplier" IN (0, 1)), )"
                           R"("is_employee" INTEGER NOT NULL DEFAULT 0 CHECK ("is_employee" IN (0, 1)), )"
                           R"("is_system" INTEGER NOT NULL DEFAULT 0 CHECK ("is_system" IN (0, 1)), )"
                           R"("balance" REAL NOT NULL DEFAULT 0.0, "tax_number" TEXT NULL, "version" INTEGER NOT NULL DEFAULT 1, )"
                           R"("synced" INTEGER NOT NULL DEFAULT 0 CHECK ("synced" IN (0, 1)), )")
            + QStringLiteral(R"("created_at" INTEGER NOT NULL )") + now + QStringLiteral(R"(, "updated_at" INTEGER NOT NULL )")
            + now + QStringLiteral(R"(, PRIMARY KEY ("id"));)");
        // First the generated statement alone is checked. The rest of the test then derives from
        // the same text what the database file should contain.
        QCOMPARE(db().contacts().createTableStatement(), expected);

        // The new file holds the table as that statement made it, followed by the columns that the
        // creation steps add with SQL text.
        const auto row = result(db().customSelect(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'contacts'")).getSingle());
        QString asCreated = expected;
        // SQLite drops IF NOT EXISTS from the statement text it keeps, so the expected text has to
        // lose it too.
        asCreated.replace(QStringLiteral("CREATE TABLE IF NOT EXISTS "), QStringLiteral("CREATE TABLE "));
        asCreated.chop(1); // SQLite keeps the statement without its semicolon
        // SQLite writes an added column after the last column, before the table's constraints.
        asCreated.replace(QStringLiteral(", PRIMARY KEY (\"id\")"),
                          QStringLiteral(", pending_deletion INTEGER NOT NULL DEFAULT 0, deletion_enqueued_at INTEGER, "
                                         "idempotency_key TEXT, PRIMARY KEY (\"id\")"));
        // The added columns appear without quotes, as the added text spells them, and in the order
        // in which they were added. It is the same order that the SQL-only data below lists for
        // contacts.
        QCOMPARE(row.read<QString>(u"sql"), asCreated);
    }

    void everyTableHasItsNamesPositionAndRequiredColumns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("rowType");
        QTest::addColumn<QString>("companion");
        QTest::addColumn<QStringList>("required");

        // The required columns are given by field name, such as voucherNumber, because the
        // integrity check reports fields and not SQL names. Their order matters, as the lists are
        // compared entry by entry.
        const auto row = [](const char *table, int position, const char *rowType, const char *companion, const char *required) {
            // Values are matched to the declared columns by position, so this chain has to keep
            // the order of the addColumn calls above.
            QTest::newRow(table) << QString::fromUtf8(table) << position << QString::fromUtf8(rowType)
                                 << QString::fromUtf8(companion) << words(required);
        };
        // The positions are fixed expectations and not a count of the rows here: voucher_items is
        // at 9 and the next row, employee_salaries, at 18.
        row("contacts", 4, "Contact", "ContactsCompanion", "id name");
        row("accounts", 5, "Account", "AccountsCompanion", "id code name type nature");
        row("vouchers", 8, "Voucher", "VouchersCompanion", "id voucherNumber type voucherDate");
        row("voucher_items", 9, "VoucherItem", "VoucherItemsCompanion", "id voucherId accountId accountName");
        row("employee_salaries", 18, "EmployeeSalary", "EmployeeSalariesCompanion", "id contactId baseSalary");
        row("attendances", 19, "Attendance", "AttendancesCompanion", "id contactId date status");
        row("payrolls", 20, "Payroll", "PayrollsCompanion", "id reference month year");
        row("payroll_items", 21, "PayrollItem", "PayrollItemsCompanion", "id payrollId contactId baseSalary netSalary");
        row("fixed_assets", 22, "FixedAsset", "FixedAssetsCompanion", "id name purchaseDate purchasePrice currentValue");
        row("admin_roles", 27, "AdminRole", "AdminRolesCompanion", "id name");
        row("subscription_types", 28, "SubscriptionType", "SubscriptionTypesCompanion", "id name");
        row("customer_subscriptions", 29, "CustomerSubscription", "CustomerSubscriptionsCompanion",
            "id subscriptionNumber subscriptionTypeId contactId amount startDate nextBillingDate");
        row("subscription_invoices", 30, "SubscriptionInvoice", "SubscriptionInvoicesCompanion",
            "id invoiceNumber subscriptionId billingDate dueDate amount");
        row("currencies", 31, "Currency", "CurrenciesCompanion", "id currencyCode currencySymbol");
        row("cost_centers", 36, "CostCenter", "CostCentersCompanion", "id name code");
        row("supplier_payments", 39, "SupplierPayment", "SupplierPaymentsCompanion", "id supplierId paymentAccountId amount");
        row("partners", 40, "Partner", "PartnersCompanion", "id name");
    }

    void everyTableHasItsNamesPositionAndRequiredColumns()
    {
        QFETCH(QString, table);
        QFETCH(int, position);
        QFETCH(QString, rowType);
        QFETCH(QString, companion);
        QFETCH(QStringList, required);

        const TableSchema *schema = schemaOf(table);
        // This check has to come before the uses below, since QVERIFY2 leaves the function on
        // failure and so keeps a null schema from being dereferenced.
        QVERIFY2(schema, qPrintable(table));
        QCOMPARE(schema->position, position);
        QCOMPARE(QString::fromUtf8(schema->rowTypeName), rowType);
        QCOMPARE(QString::fromUtf8(schema->companionTypeName), companion);
        // Ids are texts supplied by the caller, so none of these tables may have a key that the
        // database counts up.
        QVERIFY(!schema->hasAutoIncrement());

        // An insert naming no column reports exactly the required ones, in column order; the same
        // partial row passes as an update.
        const ColumnMap nothing(schema);
        QStringList failing;
        // The second argument selects the insert rules, under which a missing required column is a
        // failure. With false the same empty map is judged as an update, where a column left out
        // just stays unchanged.
        const VerificationResult check = schema->validateIntegrity(nothing, true);
        for (const auto &f : check.failures())
            failing << f.field;
        // Comparing whole lists catches a column that wrongly became required as well as one that
        // no longer is.
        QCOMPARE(failing, required);
        QVERIFY(schema->validateIntegrity(nothing, false).failures().empty());
    }

    void aBareInsertTakesTheDeclaredDefaults_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("defaults"); // column=typeof:quote, or column=now

        // Entries are split at spaces, so an expected default that contained a space could not be
        // written in this form.
        const auto row = [](const char *table, const char *defaults) {
            QTest::newRow(table) << QString::fromUtf8(table) << words(defaults);
        };
        row("contacts", "server_id=null:NULL phone=null:NULL email=null:NULL address=null:NULL is_customer=integer:0 "
                        "is_supplier=integer:0 is_employee=integer:0 is_system=integer:0 balance=real:0.0 "
                        "tax_number=null:NULL version=integer:1 synced=integer:0 created_at=now updated_at=now");
        row("accounts", "server_id=null:NULL name_ar=null:NULL parent_id=null:NULL is_parent=integer:0 is_system=integer:0 "
                        "default_for=null:NULL sub_type=null:NULL reconcile=integer:0 deprecated=integer:0 "
                        "currency_id=null:NULL current_balance=real:0.0 opening_balance=real:0.0 active=integer:1 "
                        "synced=integer:0 created_at=now version=integer:1");
        // The currency name is optional through an empty-text default and is not nullable, hence
        // text:'' here, while name_ar may be NULL. The two cases look alike on screen but differ
        // in the stored type.
        row("currencies", "server_id=null:NULL name=text:'' name_ar=null:NULL exchange_rate=real:1.0 is_base=integer:0 "
                          "decimal_places=integer:2 country=text:'' active=integer:1 synced=integer:0 created_at=now "
                          "version=integer:1");
        row("cost_centers", "server_id=null:NULL name_ar=null:NULL type=text:'cost_center' parent_id=null:NULL "
                            "is_active=integer:1 sort_order=integer:0 synced=integer:0 created_at=now");
        row("partners", "server_id=null:NULL email=null:NULL phone=null:NULL ownership_percentage=real:0.0 "
                        "join_date=null:NULL status=text:'active' synced=integer:0 created_at=now updated_at=now "
                        "version=integer:1");
        row("admin_roles", "server_id=null:NULL modules=text:'[]' active=integer:1 is_system=integer:0 synced=integer:0 "
                           "created_at=now");
        row("fixed_assets", "server_id=null:NULL name_ar=null:NULL asset_code=null:NULL category=null:NULL "
                            "salvage_value=real:0.0 useful_life_months=integer:60 depreciation_method=text:'straight_line' "
                            "accumulated_depreciation=real:0.0 status=text:'active' location=null:NULL notes=null:NULL "
                            "synced=integer:0 created_at=now updated_at=now version=integer:1");
        row("vouchers", "server_id=null:NULL status=text:'draft' contact_id=null:NULL description=null:NULL "
                        "total_amount=real:0.0 tax_amount=real:0.0 tax_config_id=null:NULL hash=null:NULL version=integer:1 "
                        "synced=integer:0 created_at=now reverse_of_id=null:NULL reversed_by_voucher_id=null:NULL "
                        "reversed_at=null:NULL");
        row("voucher_items", "debit=real:0.0 credit=real:0.0 description=null:NULL tax_line_type=null:NULL "
                             "tax_config_id=null:NULL cost_center_id=null:NULL currency_id=null:NULL exchange_rate=null:NULL "
                             "amount_currency=null:NULL");
        // payment_date is a business date that defaults to the current time, so it is checked
        // against the clock just like created_at.
        row("supplier_payments", "server_id=null:NULL payment_number=null:NULL purchase_invoice_id=null:NULL "
                                 "payment_method=text:'cash' check_number=null:NULL payment_date=now notes=null:NULL "
                                 "idempotency_key=null:NULL voucher_id=null:NULL synced=integer:0 created_at=now "
                                 "deleted_at=null:NULL");
        row("employee_salaries", "server_id=null:NULL allowances=real:0.0 deductions=real:0.0 "
                                 "payment_frequency=text:'monthly' active=integer:1 synced=integer:0 created_at=now "
                                 "updated_at=now version=integer:1");
        row("attendances", "server_id=null:NULL check_in=null:NULL check_out=null:NULL hours_worked=real:0.0 "
                           "notes=null:NULL synced=integer:0 created_at=now");
        row("payrolls", "server_id=null:NULL status=text:'draft' total_amount=real:0.0 synced=integer:0 created_at=now");
        row("payroll_items", "server_id=null:NULL allowances=real:0.0 deductions=real:0.0 days_worked=integer:0 "
                             "days_absent=integer:0 status=text:'pending' synced=integer:0");
        row("subscription_types", "server_id=null:NULL name_ar=null:NULL description=null:NULL default_amount=real:0.0 "
                                  "default_billing_cycle=text:'monthly' default_cycle_days=null:NULL "
                                  "custom_fields_schema=null:NULL revenue_account_id=null:NULL is_active=integer:1 "
                                  "sort_order=integer:0 synced=integer:0 created_at=now updated_at=now");
        row("customer_subscriptions", "server_id=null:NULL billing_cycle=text:'monthly' cycle_days=null:NULL "
                                      "end_date=null:NULL status=text:'active' auto_renew=integer:1 custom_fields=null:NULL "
                                      "total_billed=real:0.0 total_paid=real:0.0 notes=null:NULL synced=integer:0 "
                                      "created_at=now updated_at=now");
        row("subscription_invoices", "server_id=null:NULL status=text:'pending' voucher_id=null:NULL "
                                     "payment_voucher_id=null:NULL paid_at=null:NULL synced=integer:0 created_at=now");
    }

    void aBareInsertTakesTheDeclaredDefaults()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, defaults);

        // The default has a resolution of one second, so the clock is read in whole seconds before
        // and after the insert. The stored time must lie between the two, ends included; in a fast
        // run all three are equal.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // The returned JSON is not needed here. The values are read again through plain SQL, so
        // the typed reader cannot hide a wrong storage type.
        insertBare(db(), table, QStringLiteral("r1"));
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        const TableSchema &schema = *schemaOf(table);
        QStringList seen;
        for (const QString &entry : defaults) {
            const QString column = entry.section(QLatin1Char('='), 0, 0);
            // Everything after the first equals sign belongs to the value. For example
            // modules=text:'[]' gives the column modules and the expectation text:'[]'.
            const QString expected = entry.section(QLatin1Char('='), 1);
            const int index = schema.columnIndex(column);
            // A misspelt column gives a negative index, which would turn into a huge one in the
            // size_t cast below, so the test has to stop here.
            QVERIFY2(index >= 0, qPrintable(entry));
            const ColumnSchema &c = schema.columns[size_t(index)];
            // insertBare supplies the required columns itself. If one of those were listed, the
            // test would read back the filler and not a default.
            QVERIFY2(!c.required(), qPrintable(column + QStringLiteral(" is required")));
            // In these tables a nullable column never has a default, so it alone is NULL here.
            QCOMPARE(c.nullable, expected == QStringLiteral("null:NULL"));
            const QString actual = stored(table, column, QStringLiteral("r1"));
            if (expected == QStringLiteral("now")) {
                QVERIFY2(actual.startsWith(QStringLiteral("integer:")), qPrintable(actual));
                // The prefix integer: is 8 characters long, so integer:1700000000 leaves
                // 1700000000.
                const qint64 seconds = actual.mid(8).toLongLong();
                QVERIFY2(seconds >= before && seconds <= after, qPrintable(column));
            } else {
                QCOMPARE(actual, expected);
            }
            // Collects the names covered, for the loop after this one. That loop makes the test
            // fail when a column with a default is added to a table without an expectation here.
            seen << column;
        }
        // Every column that an insert may leave out is listed.
        for (const ColumnSchema &c : schema.columns) {
            if (!c.required())
                QVERIFY2(seen.contains(c.name()), qPrintable(c.name() + QStringLiteral(" has no expectation")));
        }
    }

    void jsonFormsUseFieldNamesInColumnOrderAndMilliseconds_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");

        // The keys are field names in camel case, in contrast to the SQL names of the defaults
        // list above, and they stand in the order in which the JSON form must emit them.
        const auto row = [](const char *table, const char *keys) { QTest::newRow(table) << QString::fromUtf8(table) << words(keys); };
        row("contacts", "id serverId name phone email address isCustomer isSupplier isEmployee isSystem balance taxNumber "
                        "version synced createdAt updatedAt");
        row("accounts", "id serverId code name nameAr type nature parentId isParent isSystem defaultFor subType reconcile "
                        "deprecated currencyId currentBalance openingBalance active synced createdAt version");
        row("currencies", "id serverId currencyCode currencySymbol name nameAr exchangeRate isBase decimalPlaces country "
                          "active synced createdAt version");
        row("cost_centers", "id serverId name nameAr code type parentId isActive sortOrder synced createdAt");
        row("partners", "id serverId name email phone ownershipPercentage joinDate status synced createdAt updatedAt version");
        row("admin_roles", "id serverId name modules active isSystem synced createdAt");
        row("fixed_assets", "id serverId name nameAr assetCode category purchaseDate purchasePrice salvageValue "
                            "usefulLifeMonths depreciationMethod currentValue accumulatedDepreciation status location notes "
                            "synced createdAt updatedAt version");
        row("vouchers", "id serverId voucherNumber type status contactId description totalAmount taxAmount taxConfigId "
                        "voucherDate hash version synced createdAt reverseOfId reversedByVoucherId reversedAt");
        row("voucher_items", "id voucherId accountId accountName debit credit description taxLineType taxConfigId "
                             "costCenterId currencyId exchangeRate amountCurrency");
        row("supplier_payments", "id serverId paymentNumber supplierId purchaseInvoiceId paymentAccountId amount "
                                 "paymentMethod checkNumber paymentDate notes idempotencyKey voucherId synced createdAt deletedAt");
        row("employee_salaries", "id serverId contactId baseSalary allowances deductions paymentFrequency active synced "
                                 "createdAt updatedAt version");
        row("attendances", "id serverId contactId date status checkIn checkOut hoursWorked notes synced createdAt");
        row("payrolls", "id serverId reference month year status totalAmount synced createdAt");
        row("payroll_items", "id serverId payrollId contactId baseSalary allowances deductions daysWorked daysAbsent "
                             "netSalary status synced");
        row("subscription_types", "id serverId name nameAr description defaultAmount defaultBillingCycle defaultCycleDays "
                                  "customFieldsSchema revenueAccountId isActive sortOrder synced createdAt updatedAt");
        row("customer_subscriptions", "id serverId subscriptionNumber subscriptionTypeId contactId amount billingCycle "
                                      "cycleDays startDate endDate nextBillingDate status autoRenew customFields totalBilled "
                                      "totalPaid notes synced createdAt updatedAt");
        row("subscription_invoices", "id serverId invoiceNumber subscriptionId billingDate dueDate amount status voucherId "
                                     "paymentVoucherId paidAt synced createdAt");
    }

    void jsonFormsUseFieldNamesInColumnOrderAndMilliseconds()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, keys);

        const Json json = insertBare(db(), table, QStringLiteral("r1"));
        QStringList actual;
        for (const auto &item : json.items())
            actual << QString::fromStdString(item.key());
        // This compares order as well as content, so it counts on Json keeping its keys in the
        // order they were added. A key too many fails just like a missing one.
        QCOMPARE(actual, keys);

        // Date-times are milliseconds: the stored Unix seconds times 1000, or null.
        const TableSchema &schema = *schemaOf(table);
        for (const ColumnSchema &c : schema.columns) {
            const Json &value = json[c.fieldName];
            // SQLite holds 0 or 1, but the JSON form has to say true or false; a bare number fails
            // here.
            if (c.type == StorageType::Boolean)
                QVERIFY2(value.is_boolean(), c.fieldName);
            if (c.type != StorageType::DateTime)
                continue;
            // The expectation comes from the raw stored value and not from the typed row, so a
            // conversion error on the read side cannot cancel itself out.
            const QString raw = stored(table, c.name(), QStringLiteral("r1"));
            if (raw == QStringLiteral("null:NULL")) {
                QVERIFY2(value.is_null(), c.fieldName);
                continue;
            }
            QVERIFY2(value.is_number_integer(), c.fieldName);
            // For example integer:1700000000 loses its 8-character prefix and becomes 1700000000,
            // and the JSON has to hold 1700000000000.
            QCOMPARE(value.get<qint64>(), raw.mid(8).toLongLong() * 1000);
        }
    }

    void aVoucherJsonFormIsExact()
    {
        // Both times have a fraction of a second, to show how it is lost on the way to whole
        // seconds. The voucher date of -1500 ms becomes -1 s and reads back as -1000, so it is cut
        // towards zero; rounding down would give -2000. The creation time ending in 999 reads back
        // as 1700000000000, so it is not rounded up.
        const auto row = VouchersCompanion::insert(QStringLiteral("v1"), QStringLiteral("JV-1"), QStringLiteral("JV"), at(-1'500),
                                                   {.totalAmount = 12.5, .hashText = QStringLiteral("h"),
                                                    .createdAt = at(1'700'000'000'999)});
        // The C++ member is hashText; the field stays "hash" in every form.
        QVERIFY2(row.toString().contains(QStringLiteral(", hash: Value(h), ")), qPrintable(row.toString()));
        const Json json = insertAndRead(db(), db().vouchers(), row);
        // The text form has no spaces, writes absent optional fields as null instead of dropping
        // them, and keeps the decimal point of a real zero as 0.0.
        QCOMPARE(toJsonText(json),
                 QStringLiteral(R"({"id":"v1","serverId":null,"voucherNumber":"JV-1","type":"JV","status":"draft",)"
                                R"("contactId":null,"description":null,"totalAmount":12.5,"taxAmount":0.0,"taxConfigId":null,)"
                                R"("voucherDate":-1000,"hash":"h","version":1,"synced":false,"createdAt":1700000000000,)"
                                R"("reverseOfId":null,"reversedByVoucherId":null,"reversedAt":null})"));
    }

    void thePartialRowTextListsEveryFieldThenRowid()
    {
        // The three states of a field are all present here: phone is explicitly null, email is not
        // mentioned and thus absent, and isCustomer has a value. An explicit null is written to
        // the database, while an absent field leaves the column to its default.
        const auto partial = ContactsCompanion::insert(QStringLiteral("a1"), QStringLiteral("Walk-in"),
                                                       {.phone = std::nullopt, .isCustomer = true, .synced = false});
        // Texts are printed without quotes. The rowid entry closes the list although it is not
        // among the table's JSON keys.
        QCOMPARE(partial.toString(),
                 QStringLiteral("ContactsCompanion(id: Value(a1), serverId: Value.absent(), name: Value(Walk-in), "
                                "phone: Value(null), email: Value.absent(), address: Value.absent(), isCustomer: Value(true), "
                                "isSupplier: Value.absent(), isEmployee: Value.absent(), isSystem: Value.absent(), "
                                "balance: Value.absent(), taxNumber: Value.absent(), version: Value.absent(), "
                                "synced: Value(false), createdAt: Value.absent(), updatedAt: Value.absent(), "
                                "rowid: Value.absent())"));
        const Json json = insertAndRead(db(), db().payrollItems(),
                                        PayrollItemsCompanion::insert(QStringLiteral("p1"), QStringLiteral("pr"),
                                                                      QStringLiteral("c"), 10.0, 9.0));
        // The query has no filter, so getSingle depends on the row just inserted being the only
        // payroll item, which holds while the migrated database comes without any.
        auto query = db().select(db().payrollItems());
        const PayrollItem line = result(query.getSingle());
        // A payroll line carries no time stamp: both forms end with synced.
        QVERIFY(line.toString().startsWith(QStringLiteral("PayrollItem(id: p1, ")));
        QVERIFY(line.toString().endsWith(QStringLiteral(", synced: false)")));
        // After the loop this holds the last key. An empty object would leave it empty, and the
        // comparison would fail.
        QString lastKey;
        for (const auto &item : json.items())
            lastKey = QString::fromStdString(item.key());
        QCOMPARE(lastKey, QStringLiteral("synced"));
    }

    void booleanColumnsRefuseValuesOtherThanZeroAndOne_data()
    {
        QTest::addColumn<QString>("table");
        for (const QString &t : kTables)
            QTest::newRow(qPrintable(t)) << t;
    }

    void booleanColumnsRefuseValuesOtherThanZeroAndOne()
    {
        QFETCH(QString, table);
        // The updates below have no WHERE clause, so at least one row must exist. On an empty
        // table they would succeed without the check ever being evaluated.
        insertBare(db(), table, QStringLiteral("r1"));
        const TableSchema &schema = *schemaOf(table);
        int checked = 0;
        for (const ColumnSchema &c : schema.columns) {
            if (c.type != StorageType::Boolean)
                continue;
            // One value lies above the allowed pair and one below it, so a check that only limits
            // one side would be noticed.
            for (const int value : {2, -1}) {
                const QString sql = QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?").arg(table, c.name());
                // The whole message is compared, which ties the refusal to this very column and
                // not to some other constraint of the table.
                QCOMPARE(failureOf(sql, {SqlValue(qint64(value))}),
                         QStringLiteral("CHECK constraint failed: ") + c.name());
            }
            // The same kind of update with 1 has to pass. This shows that the refusals above came
            // from the value and not from a faulty statement.
            QCOMPARE(failureOf(QStringLiteral("UPDATE \"%1\" SET \"%2\" = 1").arg(table, c.name())), QString());
            ++checked;
        }
        // Every table but the voucher lines has at least synced.
        QCOMPARE(checked > 0, table != QStringLiteral("voucher_items"));
        // The column is looked up by name here, so its check is tested even if the schema did not
        // describe synced as a boolean and the loop had skipped it.
        if (schema.columnIndex(u"synced") >= 0)
            QCOMPARE(failureOf(QStringLiteral("UPDATE \"%1\" SET synced = 2").arg(table)),
                     QStringLiteral("CHECK constraint failed: synced"));
    }

    void theSqlOnlyPartsApplyAndKeepServerIdsUnique_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("indexes");

        const auto row = [](const char *table, const char *columns, const char *indexes) {
            QTest::newRow(table) << QString::fromUtf8(table) << words(columns) << words(indexes);
        };
        // These three columns are shared by contacts, accounts and currencies. Vouchers start with
        // the same three but have more, so that row spells out its whole list.
        const char *safeDelete = "pending_deletion deletion_enqueued_at idempotency_key";
        row("contacts", safeDelete, "ix_contacts_idempotency_key uq_contacts_server_id");
        row("accounts", safeDelete, "ix_accounts_idempotency_key uq_accounts_server_id ix_accounts_parent_id");
        row("currencies", safeDelete, "ix_currencies_idempotency_key uq_currencies_server_id");
        row("cost_centers", "", "uq_cost_centers_server_id");
        row("partners", "", "uq_partners_server_id");
        row("admin_roles", "", "uq_admin_roles_server_id");
        row("fixed_assets", "idempotency_key", "ix_fixed_assets_idempotency_key uq_fixed_assets_server_id");
        row("vouchers", "pending_deletion deletion_enqueued_at idempotency_key rejected_at rejection_reason order_id return_ref",
            "ix_vouchers_idempotency_key ix_vouchers_rejected uq_vouchers_server_id ix_vouchers_order_id ix_vouchers_return_ref");
        // Voucher lines have no server_id column and therefore no unique index on it; the test
        // ends early for them.
        row("voucher_items", "", "ix_voucher_items_voucher_id");
        // The index on idempotency_key is made by SQL text, but the column itself is a typed one
        // in this table. That is why the key is missing from the column list here, unlike in the
        // rows above it.
        row("supplier_payments", "rejected_at rejection_reason",
            "ix_supplier_payments_idempotency_key ix_supplier_payments_rejected uq_supplier_payments_server_id");
        row("employee_salaries", "idempotency_key", "ix_employee_salaries_idempotency_key uq_employee_salaries_server_id");
        row("attendances", "idempotency_key", "ix_attendances_idempotency_key uq_attendances_server_id");
        row("payrolls", "idempotency_key", "ix_payrolls_idempotency_key uq_payrolls_server_id");
        row("payroll_items", "idempotency_key",
            "ix_payroll_items_idempotency_key uq_payroll_items_server_id ix_payroll_items_payroll_id");
        row("subscription_types", "", "uq_subscription_types_server_id");
        row("customer_subscriptions", "", "uq_customer_subscriptions_server_id");
        row("subscription_invoices", "", "uq_subscription_invoices_server_id");
    }

    void theSqlOnlyPartsApplyAndKeepServerIdsUnique()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, indexes);

        const TableSchema &schema = *schemaOf(table);
        QStringList declaredColumns, declaredIndexes;
        for (const SqlOnlyPart &p : schema.sqlOnlyColumns)
            declaredColumns << QString::fromUtf8(p.name);
        for (const SqlOnlyPart &p : schema.sqlOnlyIndexes)
            declaredIndexes << QString::fromUtf8(p.name);
        // The names must match in declared order too, and that is also the order in which
        // applySqlOnlyParts works through them.
        QCOMPARE(declaredColumns, columns);
        QCOMPARE(declaredIndexes, indexes);
        // A column described in both ways would already come from the create statement, and adding
        // it by SQL text would be a duplicate.
        for (const QString &c : columns)
            QVERIFY2(schema.columnIndex(c) < 0, qPrintable(c + QStringLiteral(" is also a typed column")));

        // Two rows are needed for the clash at the end. Both start with a NULL server id, so the
        // unique index has to put up with that from the beginning.
        insertBare(db(), table, QStringLiteral("r1"));
        insertBare(db(), table, QStringLiteral("r2"));
        // Parts that the migrated file already has are skipped. For contacts that applies to all
        // three columns, as the create statement test shows them in the stored table.
        applySqlOnlyParts(schema);
        for (const QString &index : indexes) {
            // The table name is part of the condition, so an index of the right name on the wrong
            // table is not accepted.
            const auto found = result(db().customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = "
                                                                       "'index' AND name = ? AND tbl_name = ?"),
                                                        {index, table})
                                          .getSingle());
            QVERIFY2(found.read<qint64>(u"n") == 1, qPrintable(index));
        }
        // Typed reads and writes never name the SQL-only columns, so they go on working.
        insertBare(db(), table, QStringLiteral("r3"));

        // Without a server_id column there is nothing to keep unique, and the update below would
        // fail for an unknown column.
        if (schema.columnIndex(u"server_id") < 0)
            return;
        const QString setServerId = QStringLiteral("UPDATE \"%1\" SET server_id = ? WHERE id = ?").arg(table);
        // The first row takes s1 without complaint. The next line tries the same id on r2 and must
        // be refused, which leaves r2 with its NULL.
        QCOMPARE(failureOf(setServerId, {QStringLiteral("s1"), QStringLiteral("r1")}), QString());
        QCOMPARE(failureOf(setServerId, {QStringLiteral("s1"), QStringLiteral("r2")}),
                 QStringLiteral("UNIQUE constraint failed: %1.server_id").arg(table));
        // Any number of rows may still lack a server id.
        QCOMPARE(failureOf(setServerId, {SqlValue(), QStringLiteral("r2")}), QString());
        // Now r2 and r3 are both NULL under the unique index. SQLite treats NULLs in such an index
        // as different from each other, so rows not yet known to the server do not collide.
        QCOMPARE(failureOf(setServerId, {SqlValue(), QStringLiteral("r3")}), QString());
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the generated moc
// code has to be included below it, where the class is already known.
VELMORA_TEST_GUILESS_MAIN(LedgerTablesTest)
#include "tst_ledger_tables.moc"
