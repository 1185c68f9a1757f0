// The CSV writer and reader: the bytes a file holds, the fields that must be quoted, numbers in
// both directions, the formula guard and its removal, and files that are not well formed.
#include "core/utils/csv.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Goes through the real writer, so what the tests read back has its quoting and its formula guard.
QString written(const std::vector<std::vector<QString>> &rows)
{
    CsvWriter w;
    for (const auto &row : rows) {
        for (const QString &field : row)
            w.text(field);
        w.endRow();
    }
    return w.contents();
}

// A number cell gives the text made from its value and not its spelling in the file: 00123 comes
// out as 123.
QStringList texts(const CsvRow &row)
{
    QStringList out;
    for (const CsvCell &c : row)
        out << c.text();
    return out;
}

} // namespace

class CsvTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileStartsWithTheMarkAndHasNoFinalLineEnd()
    {
        CsvWriter w;
        w.text(u"Code");
        w.text(u"Name");
        w.endRow();
        w.text(u"A1");
        w.number(10);
        w.endRow();
        const QByteArray bytes = w.fileBytes();
        QCOMPARE(bytes.left(3), QByteArray("\xEF\xBB\xBF"));
        // Rows are separated by CR LF and not ended by it, so the last endRow() leaves no trace in
        // the bytes, though rowCount() includes its row. The integer 10 is written with a decimal
        // point as well.
        QCOMPARE(bytes.mid(3), QByteArray("Code,Name\r\nA1,10.0"));
        QCOMPARE(w.rowCount(), 2);
    }

    // A comma, a quote or a line end makes a field quoted, and quotes inside it are doubled: a,"b"
    // becomes "a,""b""". Spaces and Arabic letters stay bare.
    void fieldsAreQuotedOnlyWhenTheyMustBe_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Tea" << "Tea";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("space kept bare") << " a b " << " a b ";
        QTest::newRow("comma and quote") << "a,\"b\"" << "\"a,\"\"b\"\"\"";
        QTest::newRow("quote alone") << "5\" pipe" << "\"5\"\" pipe\"";
        QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
        QTest::newRow("arabic") << "شاي أخضر" << "شاي أخضر";
    }
    void fieldsAreQuotedOnlyWhenTheyMustBe()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(CsvWriter::fieldText(value), field);
    }

    // Whole numbers keep ".0", and very large or small ones use an exponent: 123456789012 is still
    // written out, 1e21 is not. The exponent has a plus sign but no padding zeros.
    void numbersTakeTheirShortestForm_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 10.0 << "10.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("negative") << -3.0 << "-3.0";
        QTest::newRow("large exponent") << 1e21 << "1e+21";
        QTest::newRow("small exponent") << 1e-7 << "1e-7";
        QTest::newRow("below the exponent") << 123456789012.0 << "123456789012.0";
    }
    void numbersTakeTheirShortestForm()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(CsvWriter::numberText(value), text);
        // And the reader takes the text back as the same number.
        const auto rows = CsvReader::parse(text);
        QCOMPARE(rows.size(), size_t(1));
        QVERIFY(rows[0][0].isNumber());
        // QCOMPARE allows doubles a tiny relative difference, so this shows the same number for
        // practical purposes and not the same bits.
        QCOMPARE(*rows[0][0].number(), value);
    }

    // Text that begins with =, +, -, @, a tab or a CR gets an apostrophe in front, which the
    // reader takes off. An apostrophe that already stands before a formula gets another, so '=1 is
    // stored as ''=1 and loses just one when read. In 'tis no formula follows, so nothing is added
    // or removed. Without the extra apostrophe, '=1 would come back as =1.
    void formulasAreGuardedAndComeBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("sum") << "=SUM(A1)" << "'=SUM(A1)";
        QTest::newRow("plus") << "+1" << "'+1";
        QTest::newRow("minus") << "-5" << "'-5";
        QTest::newRow("at") << "@cmd" << "'@cmd";
        QTest::newRow("tab") << "\tx" << "'\tx";
        // The guard goes on first and the quotes around it, since a CR inside a field also needs
        // quoting.
        QTest::newRow("carriage return") << "\rx" << "\"'\rx\"";
        QTest::newRow("already quoted formula") << "'=1" << "''=1";
        QTest::newRow("quote before text") << "'tis" << "'tis";
        QTest::newRow("inner equals") << "a=b" << "a=b";
        QTest::newRow("formula with comma") << "=A1,B1" << "\"'=A1,B1\"";
    }
    void formulasAreGuardedAndComeBack()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(CsvWriter::fieldText(value), field);
        // The second field shows that the first ends where it should, even when its value holds a
        // comma.
        const auto rows = CsvReader::parse(written({{value, QStringLiteral("end")}}));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].size(), size_t(2));
        // A guarded -5 or +1 was text when written and must not turn into a number once the
        // apostrophe is gone.
        QVERIFY(!rows[0][0].isNumber());
        // The reader sees every CR as a line end, as it does outside the field.
        QString expected = value;
        expected.replace(u'\r', u'\n');
        QCOMPARE(rows[0][0].text(), expected);
    }

    // Only bare fields are tried as numbers. The text of an integer loses leading zeros and a plus
    // sign; a real is spelled as the writer would spell it, so 2e3 reads as 2000.0.
    void unquotedNumbersAreNumbers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("leading zeros") << "00123" << int(CsvCell::Kind::integer) << "123";
        QTest::newRow("plus sign") << "+7" << int(CsvCell::Kind::integer) << "7";
        QTest::newRow("trailing zero") << "1.50" << int(CsvCell::Kind::real) << "1.5";
        QTest::newRow("whole with point") << "10.0" << int(CsvCell::Kind::real) << "10.0";
        QTest::newRow("exponent") << "2e3" << int(CsvCell::Kind::real) << "2000.0";
        QTest::newRow("point first") << ".5" << int(CsvCell::Kind::real) << "0.5";
        // Quotes keep a code such as 00123 intact, where the bare field in the first row becomes
        // 123.
        QTest::newRow("quoted stays text") << "\"00123\"" << int(CsvCell::Kind::text) << "00123";
        QTest::newRow("letters") << "12a" << int(CsvCell::Kind::text) << "12a";
        QTest::newRow("two points") << "1.2.3" << int(CsvCell::Kind::text) << "1.2.3";
        QTest::newRow("infinity is a word") << "Infinity" << int(CsvCell::Kind::text) << "Infinity";
        // Too large for a double, so the field stays text and does not become infinity.
        QTest::newRow("beyond a double") << "1e400" << int(CsvCell::Kind::text) << "1e400";
        // Twenty nines exceed the 64-bit limit of 9223372036854775807, so the value becomes a
        // double. The nearest one is 1e20, which is still written without an exponent.
        QTest::newRow("too long for an integer") << "99999999999999999999" << int(CsvCell::Kind::real) << "100000000000000000000.0";
    }
    void unquotedNumbersAreNumbers()
    {
        QFETCH(QString, field);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const auto rows = CsvReader::parse(field);
        QCOMPARE(rows.size(), size_t(1));
        // Compared as int because the column holds int, which spares CsvCell::Kind a metatype
        // declaration.
        QCOMPARE(int(rows[0][0].kind()), kind);
        QCOMPARE(rows[0][0].text(), text);
    }

    // CR LF counts as one line end, and a line end that closes the file starts no further row. An
    // empty line between others is a row, while an empty file has none.
    void rowsSplitAtEveryKindOfLineEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows"); // each row's fields joined by "|"
        QTest::newRow("empty file") << "" << QStringList();
        QTest::newRow("one line end at the end") << "a,b\r\n" << QStringList{"a|b"};
        QTest::newRow("crlf, lf and cr") << "a\r\nb\nc\rd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty line inside") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("empty last field") << "a," << QStringList{"a|"};
        // Inside quotes a line end belongs to the field, and CR LF is reduced to a single LF.
        QTest::newRow("quoted line end") << "\"x\r\ny\",z" << QStringList{"x\ny|z"};
        QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\"" << QStringList{"say \"hi\""};
        // A quote opens a quoted field only at the start of the field; further in, it is an
        // ordinary character.
        QTest::newRow("quote inside a bare field") << "5\" pipe,x" << QStringList{"5\" pipe|x"};
        QTest::newRow("quoted empty") << "\"\",a" << QStringList{"|a"};
    }
    void rowsSplitAtEveryKindOfLineEnd()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QStringList got;
        for (const CsvRow &row : CsvReader::parse(text))
            got << texts(row).join(u'|');
        QCOMPARE(got, rows);
    }

    // A text fed in pieces reads as the whole does, wherever the pieces split it (a CR LF, a
    // doubled quote), and the counting pass finds as many rows.
    void piecesReadAsTheWhole_data() { rowsSplitAtEveryKindOfLineEnd_data(); }
    void piecesReadAsTheWhole()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        // The sizes move the cuts about. In "a\r\nb", pieces of one or two characters part the CR
        // from the LF, while pieces of three keep them together.
        for (qsizetype size = 1; size <= 3; ++size) {
            CsvParser parser;
            // Fed the same pieces, this parser only counts: its rowCount() must match, and the
            // vector it is given must stay empty.
            CsvParser counter(true, true);
            std::vector<CsvRow> read;
            std::vector<CsvRow> none;
            for (qsizetype at = 0; at < text.size(); at += size) {
                parser.feed(QStringView(text).mid(at, size), read);
                counter.feed(QStringView(text).mid(at, size), none);
            }
            // A last row without a line end is complete only when the input is, so "a|b" style
            // rows such as "a," would be missing without this call.
            parser.finish(read);
            counter.finish(none);
            QStringList got;
            for (const CsvRow &row : read)
                got << texts(row).join(u'|');
            QCOMPARE(got, rows);
            QCOMPARE(counter.rowCount(), qint64(rows.size()));
            QVERIFY(none.empty());
        }
    }

    // A file read a block at a time: the rows of the whole, a character cut by a block's end
    // decoded whole, and a file that is not UTF-8 refused (also when it ends inside a character).
    void filesReadABlockAtATime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.csv"));
        QByteArray bytes("\xEF\xBB\xBF");
        const int rows = 30000;
        // The separator goes before each row but the first, so the file ends without one. Row 7
        // reads 7,"شاي, 7": an integer, then quoted text with a comma and two-byte letters that a
        // block's end can cut.
        for (int i = 0; i < rows; ++i)
            bytes += (i ? "\r\n" : "") + QByteArray::number(i) + ",\"شاي, " + QByteArray::number(i) + "\"";
        // With more than two blocks of data, rows have to be carried across at least two block
        // ends.
        QVERIFY(bytes.size() > 2 * CsvFileReader::kBlockBytes);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        CsvFileReader reader(path);
        reader.open();
        // Counting must not use up the file: the reading below still starts at row 0.
        QCOMPARE(reader.countRows(), qint64(rows));
        int seen = 0;
        int reads = 0;
        while (!reader.atEnd()) {
            ++reads;
            for (const CsvRow &row : reader.readRows()) {
                QCOMPARE(row.size(), size_t(2));
                // The running number reveals a row that is lost, repeated or out of order at a
                // block's end. Row 0 also shows that the mark at the start of the file was not
                // taken into the first field.
                QCOMPARE(row[0].integer(), std::optional<qint64>(seen));
                QCOMPARE(row[1].text(), QStringLiteral("شاي, ") + QString::number(seen));
                ++seen;
            }
        }
        QCOMPARE(seen, rows);
        QVERIFY(reads > 2);

        // In UTF-8, E9 opens a three-byte character, which the comma after it cannot continue. D8
        // opens a two-byte one, but the file ends there, so that error can be noticed only at the
        // end of the input.
        for (const QByteArray &bad : {QByteArray("a,Caf\xE9,b"), QByteArray("a,b\r\nc,\xD8")}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bad);
            f.close();
            CsvFileReader r(path);
            r.open();
            try {
                r.countRows();
                QFAIL("text that is not UTF-8 was read");
            } catch (const CsvFormatException &e) {
                QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("The file is not UTF-8 text"));
            }
        }
    }

    void anUnclosedQuoteIsRefusedWithItsLine()
    {
        try {
            CsvReader::parse(u"a,b\nc,\"open\nd,e");
            QFAIL("an unclosed quote was read");
        } catch (const CsvFormatException &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("CSV: the quoted field that starts on line 2 is never closed"));
        }
    }

    void writtenRowsReadBackAsWritten()
    {
        // The rows mix what needs care: commas, quotes, a line feed, an empty first field, and "-"
        // and "=1+1", which the writer guards. The line end is a plain LF, so the text comes back
        // unchanged.
        const std::vector<std::vector<QString>> rows = {
            {"Code", "Name (EN)", "Name (AR)"},
            {"A-1", "Tea, green", "شاي"},
            {"", "He said \"no\"", "-"},
            {"x", "two\nlines", "=1+1"},
        };
        const auto read = CsvReader::parse(written(rows));
        QCOMPARE(read.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            QCOMPARE(texts(read[r]), QStringList(rows[r].begin(), rows[r].end()));
    }
};

VELMORA_TEST_APPLESS_MAIN(CsvTest)
#include "tst_csv.moc"
