// The contact CSV file over a migrated database and the fake tenant on 127.0.0.1: the export's
// bytes and its refusal when there is nothing to write, the template, and the import's rows, its
// errors, its progress and its round trip of an exported file.
#include "../contact_fixture.h"
#include "core/utils/csv.h"
#include "features/contacts/data/contact_export_service.h"
#include "features/contacts/data/contact_import_service.h"
#include "features/contacts/data/file_share_sheet.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The UTF-8 byte order mark, which the export and the template both write first. The import is
// tested with it and without it.
const QByteArray kBom = "\xEF\xBB\xBF";
// The eight columns of the template, which the import also names in its "expected 8" errors. The
// export appends a ninth, Balance.
const QByteArray kHeader = "Name,Phone,Email,Address,Is Customer (1/0),Is Supplier (1/0),Is Employee (1/0),Tax Number";

// Takes the place of the platform's share sheet: it keeps each request for the test to inspect and
// reports success without showing anything.
class RecordingShareSheet final : public FileShareSheet {
public:
    std::vector<Request> requests;
    QCoro::Task<bool> share(Request request) override
    {
        requests.push_back(std::move(request));
        co_return true;
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one, and it shows up in
    // the failed comparison.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

} // namespace

class ContactCsvTest : public QObject {
    Q_OBJECT

    ContactFixture _f;
    std::shared_ptr<RecordingShareSheet> _sheet;
    std::shared_ptr<ContactExportService> _exports;
    std::shared_ptr<ContactImportService> _imports;

    // The values in rest follow the column order: phone, email, address, the three type flags,
    // balance. Those left off the end are padded with NULL, and coalesce turns a missing flag or
    // balance into 0, so a name alone gives a contact with no types and no balance.
    void insert(const QString &name, SqlArgs rest = {})
    {
        SqlArgs args{newUuidV4(), name};
        for (auto &v : rest)
            args.push_back(v);
        // Nine is the number of placeholders in the statement: the id, the name and up to seven
        // values from rest.
        while (args.size() < 9)
            args.push_back(SqlValue());
        _f.exec(QStringLiteral("INSERT INTO contacts (id, name, phone, email, address, is_customer, is_supplier, is_employee, "
                               "balance) VALUES (?, ?, ?, ?, ?, coalesce(?, 0), coalesce(?, 0), coalesce(?, 0), coalesce(?, 0))"),
                std::move(args));
    }
    // Every call writes the same in.csv and truncates what was there, so a later file replaces the
    // earlier one. The QFile is closed on leaving the function, before the import opens the path.
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = QDir(_f.env->documentsDir()).filePath(QStringLiteral("in.csv"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    // Runs the import to its end, so both the result and the progress values are complete on
    // return. Callers that do not check progress leave the pointer null.
    ContactImportResult importBytes(const QByteArray &bytes, std::vector<double> *progress = nullptr)
    {
        return result(_imports->importFromCsv(writeFile(bytes), [progress](double f) {
            if (progress)
                progress->push_back(f);
        }));
    }
    // Row ids follow insertion here, so the rows come back in the order the file listed them.
    std::vector<QueryRow> imported()
    {
        return _f.rows(QStringLiteral("SELECT name, phone, email, address, tax_number, is_customer, is_supplier, is_employee, balance "
                                      "FROM contacts ORDER BY rowid"));
    }

private Q_SLOTS:
    // Runs before every test and every data row, so each starts from a fresh copy of the database
    // and a clock back at its start.
    void init()
    {
        QVERIFY(_f.open());
        _sheet = std::make_shared<RecordingShareSheet>();
        auto db = _f.db;
        auto sheet = _sheet;
        // The export takes its database and share sheet through functions and shares the fixture's
        // manual clock, which makes the file name predictable.
        _exports = std::make_shared<ContactExportService>([db] { return db; }, [sheet] { return sheet; }, _f.clock);
        _imports = std::make_shared<ContactImportService>(_f.contacts);
    }
    void cleanup()
    {
        // The services hold shared pointers to the database and the repository. They are released
        // first so that the resets in close() can really free those objects.
        _exports.reset();
        _imports.reset();
        _f.close();
    }

    void theExportHoldsEveryContactByNameInItsOwnCsv()
    {
        // Four contacts that cover the writer's cases: plain cells with all types but customer,
        // cells that need quotes, cells that start like a formula, and a bare name.
        insert(QStringLiteral("Zain"), {QString(QStringLiteral("0555")), SqlValue(), SqlValue(), qint64(0), qint64(1), qint64(1), 1250.0});
        insert(QStringLiteral("Ali, \"the\" trader"), {SqlValue(), QString(QStringLiteral("a@x.test")), QString(QStringLiteral("Line 1\nLine 2")),
                                                      qint64(1), qint64(0), qint64(0), -75.5});
        // Text starting with + or = is expected with an apostrophe in front, which keeps a
        // spreadsheet from reading it as a formula. The negative balance of the contact before is
        // a number and stays a bare -75.5.
        insert(QStringLiteral("علي"), {QString(QStringLiteral("+49 30")), SqlValue(), QString(QStringLiteral("=1+1")), qint64(1)});
        insert(QStringLiteral("adel"));

        const ContactExportResult written = result(_exports->exportToCsv());
        QCOMPARE(written.count, 4);
        QCOMPARE(written.filePath, QDir(_f.env->documentsDir())
                                       .filePath(QStringLiteral("contacts_export_")
                                                 + QString::number(ContactFixture::start().toMSecsSinceEpoch()) + QStringLiteral(".csv")));
        // Byte order: capitals before small letters, Latin before Arabic. No line end after the last row.
        const QByteArray expected = kBom + kHeader + ",Balance"
                                    + "\r\n\"Ali, \"\"the\"\" trader\",,a@x.test,\"Line 1\nLine 2\",1,0,0,,-75.5"
                                      "\r\nZain,0555,,,0,1,1,,1250.0"
                                      "\r\nadel,,,,0,0,0,,0.0"
                                      "\r\n"
                                    + QStringLiteral("علي").toUtf8() + ",'+49 30,,'=1+1,1,0,0,,0.0";
        // The bytes are compared whole, which also fixes the details: quotes inside a cell are
        // doubled, a line break inside a cell stays a single \n while rows end in \r\n, and a
        // whole balance keeps one decimal, as in 1250.0.
        QCOMPARE(fileBytes(written.filePath), expected);

        // Every export is a new file.
        _f.clock->advance(std::chrono::milliseconds(5));
        // The name is built from the clock's milliseconds and the manual clock moves when it is
        // told to, so the 5 ms step is what gives this export a path of its own.
        const ContactExportResult second = result(_exports->exportToCsv());
        QVERIFY(second.filePath != written.filePath);
        QVERIFY(QFile::exists(written.filePath));

        finish(_exports->shareFile(second.filePath));
        QCOMPARE(_sheet->requests.size(), size_t(1));
        QCOMPARE(_sheet->requests[0].filePath, second.filePath);
        QCOMPARE(_sheet->requests[0].subject, QStringLiteral("Contacts Export"));
    }

    void anEmptyTableIsRefusedWithoutAFile()
    {
        // Caught by hand because the test checks the error's code as well as its type.
        try {
            (void)result(_exports->exportToCsv());
            QFAIL("the export of no contact succeeded");
        } catch (const ContactExportStateError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("no_contacts"));
        }
        // The refusal has to come before a file is created, so not even an empty export may be
        // left behind.
        QVERIFY(QDir(_f.env->documentsDir()).entryList({QStringLiteral("contacts_export_*")}, QDir::Files).isEmpty());
    }

    void theTemplateIsTheHeaderAloneAndReplacesTheLastOne()
    {
        const QString first = result(_exports->generateTemplate());
        QCOMPARE(first, QDir(_f.env->documentsDir()).filePath(QStringLiteral("contacts_import_template.csv")));
        QFile(first).open(QIODevice::Append);
        const QString second = result(_exports->generateTemplate());
        QCOMPARE(second, first);
        // The template has no Balance column and no line end after the header.
        QCOMPARE(fileBytes(second), QByteArray(kBom + kHeader));
    }

    void importRows_data()
    {
        // What follows the header line. Error rows count the header as row 1, so the first row of
        // the body is row 2.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("stored"); // name|phone|customer supplier employee
        QTest::addColumn<QStringList>("errors"); // row: message

        QTest::newRow("header only") << QByteArray() << QStringList() << QStringList();
        QTest::newRow("one cell") << QByteArray("Ali") << QStringList() << QStringList{"2: Row has 1 columns, expected 8"};
        // The empty line counts as a row with one empty cell: it is reported as row 3, and B after
        // it is still imported.
        QTest::newRow("empty line between rows")
            << QByteArray("A,,,,1,,,\n\nB,,,,,1,,") << QStringList{"A||100", "B||010"} << QStringList{"3: Row has 1 columns, expected 8"};
        // Eight cells pass the column check, so the missing name is what gets reported.
        QTest::newRow("eight empty cells") << QByteArray(",,,,,,,") << QStringList() << QStringList{"2: Name is required"};
        // Customer is the default when all three type cells are blank; a type that is written out,
        // as in the next case, switches the default off.
        QTest::newRow("blank types make a customer") << QByteArray("A,,,,,,,") << QStringList{"A||100"} << QStringList();
        QTest::newRow("0 1 0 is a supplier") << QByteArray("A,,,,0,1,0,") << QStringList{"A||010"} << QStringList();
        QTest::newRow("Yes TRUE 1 are all") << QByteArray("A,,,,Yes,TRUE,1.0,") << QStringList{"A||111"} << QStringList();
        // A number other than 1 does not count as yes, so the 2 leaves customer off and the
        // supplier flag decides.
        QTest::newRow("2 is no") << QByteArray("A,,,,2,1,,") << QStringList{"A||010"} << QStringList();
        // Phones are kept as text: 0555 keeps its zero and 1e3 does not become 1000. The body also
        // mixes \r\n with a lone \r, and both end a row.
        QTest::newRow("numbers kept as written") << QByteArray("A,0555,,,,,,\r\nB,+49,,,,,,\rC,1e3,,,,,,")
                                                 << QStringList{"A|0555|100", "B|+49|100", "C|1e3|100"} << QStringList();
        // The apostrophe the export puts before a leading + is taken off again, so '+49 30 is
        // stored as +49 30.
        QTest::newRow("guard dropped") << QByteArray("A,'+49 30,,,,,,") << QStringList{"A|+49 30|100"} << QStringList();
        // Rows are counted and not lines: Bad stands on the file's fourth line but is reported as
        // row 3, since the quoted name spans two lines.
        QTest::newRow("quoted line break is one row")
            << QByteArray("\"Ali\nHassan\",,,,,,,\nBad") << QStringList{"Ali\nHassan||100"} << QStringList{"3: Row has 1 columns, expected 8"};
        // The open quote takes in the rest of the file, commas included, which leaves a single
        // cell where eight are expected.
        QTest::newRow("unclosed quote does not fail") << QByteArray("A,,,,,,,\n\"B,,,,,,,") << QStringList{"A||100"}
                                                      << QStringList{"3: Row has 1 columns, expected 8"};
        // A name or phone from the file keeps no direction override: "evil" was stored and drawn as
        // "live" on the list, the detail and the title.
        QTest::newRow("direction controls dropped")
            << QStringLiteral("\u202Eevil\u202C,\u2066+49 30\u2069,,,,,,").toUtf8() << QStringList{"evil|+49 30|100"} << QStringList();
        QTest::newRow("trailing line end adds no row") << QByteArray("A,,,,,,,\r\n") << QStringList{"A||100"} << QStringList();
    }
    void importRows()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, errors);
        // An empty body means the header alone, without even a line end after it.
        const QByteArray file = body.isEmpty() ? QByteArray(kBom + kHeader) : QByteArray(kBom + kHeader + "\r\n" + body);
        std::vector<double> progress;
        const ContactImportResult r = importBytes(file, &progress);

        QStringList got;
        for (const QueryRow &row : imported()) {
            got << row.read<QString>(u"name") + u'|' + row.readNullable<QString>(u"phone").value_or(QString()) + u'|'
                       + QString::number(row.read<int>(u"is_customer")) + QString::number(row.read<int>(u"is_supplier"))
                       + QString::number(row.read<int>(u"is_employee"));
            // The template has no balance to give, so every imported contact starts at zero.
            QCOMPARE(row.read<double>(u"balance"), 0.0);
        }
        QCOMPARE(got, stored);
        QStringList gotErrors;
        for (const ContactImportError &e : r.errors)
            gotErrors << QString::number(e.row) + QStringLiteral(": ") + e.message;
        QCOMPARE(gotErrors, errors);
        QCOMPARE(r.imported, int(stored.size()));
        QCOMPARE(r.errorCount, int(errors.size()));
        // With no rows there is nothing to report progress on. Otherwise the values may repeat but
        // not fall, and the last one is exactly 1.0, even when rows were refused.
        if (body.isEmpty()) {
            QVERIFY(progress.empty());
        } else {
            QVERIFY(!progress.empty());
            QCOMPARE(progress.back(), 1.0);
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        }
    }

    void anExportedFileImportsEveryContactAgainWithoutItsBalance()
    {
        insert(QStringLiteral("Zain"), {QString(QStringLiteral("+49 30")), QString(QStringLiteral("z@x.test")), QString(QStringLiteral("a, \"b\"")),
                                        qint64(0), qint64(1), qint64(1), 1250.0});
        // A name that starts with a minus sign has to survive the trip unchanged. It also sorts
        // before Zain in the export, which is why it is the first row read back.
        insert(QStringLiteral("-Minus"), {SqlValue(), SqlValue(), SqlValue(), qint64(1)});
        const ContactExportResult written = result(_exports->exportToCsv());
        // With the table emptied, the rows read back below can come from the file alone.
        _f.exec(QStringLiteral("DELETE FROM contacts"));

        // This file has nine columns and is still accepted. The ninth is ignored, so Zain's 1250.0
        // comes back as 0.0.
        const ContactImportResult r = result(_imports->importFromCsv(written.filePath));
        QCOMPARE(r.imported, 2);
        QCOMPARE(r.errorCount, 0);
        const auto rows = imported();
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].read<QString>(u"name"), QStringLiteral("-Minus"));
        QCOMPARE(rows[1].read<QString>(u"name"), QStringLiteral("Zain"));
        QCOMPARE(rows[1].readNullable<QString>(u"phone"), std::optional<QString>(QStringLiteral("+49 30")));
        QCOMPARE(rows[1].readNullable<QString>(u"address"), std::optional<QString>(QStringLiteral("a, \"b\"")));
        QCOMPARE(rows[1].read<int>(u"is_customer"), 0);
        QCOMPARE(rows[1].read<int>(u"is_supplier"), 1);
        QCOMPARE(rows[1].read<double>(u"balance"), 0.0);
    }

    void manyBadRowsAreAllReported()
    {
        QByteArray body = kBom + kHeader;
        // Each added line is a row with one cell, so the 25 errors run from row 2 to row 26 and
        // show that the list is not cut short.
        for (int i = 0; i < 25; ++i)
            body += "\r\nx";
        const ContactImportResult r = importBytes(body);
        QCOMPARE(r.errorCount, 25);
        QCOMPARE(r.errors.front().row, 2);
        QCOMPARE(r.errors.back().row, 26);
    }

    void anUnreadableFileStopsBeforeAnyRow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The first row is valid and still must not be stored: the bytes ff and fe cannot occur in
        // UTF-8, and they refuse the whole file.
        QTest::newRow("not UTF-8") << QByteArray("A,,,,,,,\n\xff\xfe,,,,,,,");
        // Empty bytes are the mark for the missing file; the test then uses a path it does not
        // write.
        QTest::newRow("missing") << QByteArray();
    }
    void anUnreadableFileStopsBeforeAnyRow()
    {
        QFETCH(QByteArray, bytes);
        const QString path = bytes.isEmpty() ? QDir(_f.env->documentsDir()).filePath(QStringLiteral("none.csv")) : writeFile(kHeader + "\n" + bytes);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, (void)result(_imports->importFromCsv(path)));
        QVERIFY(imported().empty());
    }

    void aFuzzedFileNeverCrashes()
    {
        // Offline: every accepted row is only queued, so the many rows stay quick.
        _f.monitor->setOnline(false);
        // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
        QRandomGenerator rng(69);
        // Mostly characters that mean something to a CSV reader or to the apostrophe guard, so
        // that short random texts often hit broken quotes, mixed line ends and wrong column
        // counts.
        const QByteArray alphabet = "ab,\"\r\n'=+-1 0.";
        for (int round = 0; round < 40; ++round) {
            // A valid header comes first, so the random part is read as rows.
            QByteArray bytes = kHeader + "\n";
            const int length = int(rng.bounded(200));
            for (int i = 0; i < length; ++i)
                bytes += alphabet[int(rng.bounded(alphabet.size()))];
            // The contacts of earlier rounds stay in the table, so the checks look at this result
            // alone.
            const ContactImportResult r = importBytes(bytes);
            QCOMPARE(r.errorCount, int(r.errors.size()));
            for (const ContactImportError &e : r.errors)
                QVERIFY(e.row >= 2);
        }
    }
};

VELMORA_TEST_GUILESS_MAIN(ContactCsvTest)
#include "tst_contact_csv.moc"
