// The export file writer: a header and rows, however many, come out as one file whose rows stand in
// the order they were read, with no row lost or doubled where the work was split between threads.
#include "shared/exports/csv_export.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Makes rows that share one set of columns. Each name holds a comma, which CSV has to quote, and
// its own number, so a lost, doubled or moved row changes the bytes: row 3 is "item, 3" with 1.5.
std::vector<QueryRow> numberedRows(int count)
{
    auto columns = std::make_shared<const ResultColumns>(QStringList{QStringLiteral("name"), QStringLiteral("price")});
    std::vector<QueryRow> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.emplace_back(columns, std::vector<SqlValue>{SqlValue(QStringLiteral("item, %1").arg(i)), SqlValue(i * 0.5)});
    return rows;
}

// Writes the cells of both the expected text and the file, so a difference points to the header,
// the line ends or the way the rows are joined.
void writeNumbered(CsvWriter &w, const QueryRow &r)
{
    w.text(csvCellText(r.at(0)));
    writeCsvNumber(w, r.at(1));
}

// An unreadable file gives a marker text, so it cannot pass for an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class CsvExportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Counts around a slice of 8192 rows: 8193 leaves a single row for the second slice, and 20000
    // splits into 8192, 8192 and 3616.
    void theRowsStandInTheirOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one row") << 1;
        QTest::newRow("one full slice") << 8192;
        QTest::newRow("one past a slice") << 8193;
        QTest::newRow("three slices") << 20000;
    }
    void theRowsStandInTheirOrder()
    {
        QFETCH(int, count);
        const std::vector<QueryRow> rows = numberedRows(count);
        const QStringList headers{QStringLiteral("Name"), QStringLiteral("Price")};
        CsvWriter expected;
        for (const QString &h : headers)
            expected.text(h);
        expected.endRow();
        for (const QueryRow &r : rows) {
            writeNumbered(expected, r);
            expected.endRow();
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        // An empty result means no error.
        QCOMPARE(writeCsvFile(path, headers, rows, &writeNumbered), QString());
        const QByteArray bytes = readAll(path);
        // Header and rows make count + 1 lines and the last has no line end, so one row gives one
        // break.
        QCOMPARE(bytes.count("\r\n"), qsizetype(count));
        QVERIFY2(bytes == expected.fileBytes(), "the file differs from the rows written one after another");
    }
};

VELMORA_TEST_GUILESS_MAIN(CsvExportTest)
#include "tst_csv_export.moc"
