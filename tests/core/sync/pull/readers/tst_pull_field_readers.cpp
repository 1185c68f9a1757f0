// The pull's readers of the server's values: texts, numbers, localized names, dates, lists and the
// newest-row rule, over the shapes servers send.
#include "core/sync/pull/service/entity_pull_service.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;


namespace {

using S = EntityPullService;

Json parsed(const char *text)
{
    return *parseJson(QByteArray(text));
}

std::optional<QString> none()
{
    return std::nullopt;
}

std::optional<QString> some(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

class PullFieldReadersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void str_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<std::optional<QString>>("expected");

        QTest::newRow("localized, en null") << QByteArray("{\"v\": {\"en\": null, \"ar\": \"شاي\"}}") << some("شاي");
        QTest::newRow("localized, only French") << QByteArray("{\"v\": {\"fr\": \"thé\"}}") << some("thé");
        QTest::newRow("localized, empty") << QByteArray("{\"v\": {}}") << none();
        QTest::newRow("empty text") << QByteArray("{\"v\": \"\"}") << some("");
        QTest::newRow("number") << QByteArray("{\"v\": 5}") << some("5");
        QTest::newRow("boolean") << QByteArray("{\"v\": true}") << some("true");
        QTest::newRow("null") << QByteArray("{\"v\": null}") << none();
        QTest::newRow("missing") << QByteArray("{}") << none();
    }

    void str()
    {
        QFETCH(QByteArray, row);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(S::_str(parsed(row.constData()), "v"), expected);
    }

    void doubles_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<std::optional<double>>("expected");

        QTest::newRow("text") << QByteArray("{\"v\": \"12.5\"}") << std::optional<double>(12.5);
        QTest::newRow("text with blanks") << QByteArray("{\"v\": \"  7 \"}") << std::optional<double>(7.0);
        QTest::newRow("exponent") << QByteArray("{\"v\": \"1e3\"}") << std::optional<double>(1000.0);
        QTest::newRow("letters") << QByteArray("{\"v\": \"abc\"}") << std::optional<double>();
        QTest::newRow("infinity spelt out") << QByteArray("{\"v\": \"inf\"}") << std::optional<double>();
        QTest::newRow("boolean") << QByteArray("{\"v\": true}") << std::optional<double>();
        QTest::newRow("integer") << QByteArray("{\"v\": 3}") << std::optional<double>(3.0);
        QTest::newRow("missing") << QByteArray("{}") << std::optional<double>();
    }

    void doubles()
    {
        QFETCH(QByteArray, row);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(S::_double(parsed(row.constData()), "v"), expected);
    }

    void localizedNames_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<std::optional<QString>>("en");
        QTest::addColumn<std::optional<QString>>("ar");

        QTest::newRow("object") << QByteArray("{\"v\": {\"en\": \"Tea\", \"ar\": \"شاي\"}}") << some("Tea") << some("شاي");
        QTest::newRow("JSON text, only en") << QByteArray("{\"v\": \"{\\\"en\\\": \\\"Tea\\\"}\"}") << some("Tea") << none();
        QTest::newRow("broken JSON text") << QByteArray("{\"v\": \"{en: Tea\"}") << some("{en: Tea") << none();
        QTest::newRow("JSON text, neither") << QByteArray("{\"v\": \"{\\\"fr\\\": \\\"thé\\\"}\"}") << none() << none();
        QTest::newRow("number") << QByteArray("{\"v\": 7}") << some("7") << none();
        QTest::newRow("plain text") << QByteArray("{\"v\": \"Tea\"}") << some("Tea") << none();
        QTest::newRow("null") << QByteArray("{\"v\": null}") << none() << none();
    }

    void localizedNames()
    {
        QFETCH(QByteArray, row);
        QFETCH(std::optional<QString>, en);
        QFETCH(std::optional<QString>, ar);
        const LocalizedNames names = S::_localizedNames(parsed(row.constData()), "v");
        QCOMPARE(names.en, en);
        QCOMPARE(names.ar, ar);
    }

    void extractList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows"); // -1: no list

        QTest::newRow("under the key") << QByteArray("{\"brands\": [{\"id\": 1}, 2, {\"id\": 3}]}") << 2;
        QTest::newRow("under data and the key") << QByteArray("{\"data\": {\"brands\": [{\"id\": 1}]}}") << 1;
        QTest::newRow("data a list") << QByteArray("{\"data\": [{\"id\": 1}, {\"id\": 2}]}") << 2;
        QTest::newRow("another key inside data") << QByteArray("{\"data\": {\"items\": [{\"id\": 1}]}}") << -1;
        QTest::newRow("key not a list") << QByteArray("{\"brands\": {\"id\": 1}}") << -1;
    }

    void extractList()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        const auto list = S::_extractList(parsed(body.constData()), "brands");
        QCOMPARE(list ? int(list->size()) : -1, rows);
    }

    void maxUpdatedAt()
    {
        const std::vector<Json> rows{Json{{"updated_at", "2024-03-01 10:00:00"}}, Json{{"name", "no time"}},
                                     Json{{"updated_at", nullptr}, {"created_at", "2024-03-02"}}};
        QCOMPARE(S::_maxUpdatedAt(rows), some("2024-03-02"));
        QCOMPARE(S::_maxUpdatedAt(rows, QStringLiteral("2025-01-01")), some("2025-01-01"));
        QCOMPARE(S::_minUpdatedAt(rows), some("2024-03-01 10:00:00"));
        QCOMPARE(S::_minUpdatedAt({Json{{"name", "x"}}}), none());
    }

    void parseDate_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QDateTime>("expected"); // invalid: none

        QTest::newRow("date") << QByteArray("\"2024-03-02\"") << QDateTime(QDate(2024, 3, 2), QTime(0, 0));
        QTest::newRow("blank and time") << QByteArray("\"2024-03-01 10:00:00\"") << QDateTime(QDate(2024, 3, 1), QTime(10, 0));
        QTest::newRow("zone Z and micros") << QByteArray("\"2026-01-01T00:00:05.123456Z\"")
                                           << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 5, 123), Qt::UTC);
        QTest::newRow("offset") << QByteArray("\"2024-03-01T12:00:00+02:00\"") << QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        QTest::newRow("empty") << QByteArray("\"\"") << QDateTime();
        QTest::newRow("not a date") << QByteArray("\"yesterday\"") << QDateTime();
        QTest::newRow("null") << QByteArray("null") << QDateTime();
    }

    void parseDate()
    {
        QFETCH(QByteArray, value);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> date = S::_parseDate(parsed(value.constData()));
        QCOMPARE(date.has_value(), expected.isValid());
        if (date) {
            QCOMPARE(*date, expected);
            QCOMPARE(date->timeSpec(), expected.timeSpec());
        }
    }

    void integersAndVersions()
    {
        QCOMPARE(S::_int(Json(450)), std::optional<qint64>(450));
        QCOMPARE(S::_int(Json(2.9)), std::optional<qint64>(2));
        QCOMPARE(S::_int(Json("12")), std::optional<qint64>(12));
        QCOMPARE(S::_int(Json("12a")), std::optional<qint64>());
        QCOMPARE(S::_int(Json(true)), std::optional<qint64>());
        QCOMPARE(S::_version(parsed("{\"version\": \"3\"}")), 3);
        QCOMPARE(S::_version(parsed("{\"version\": \"x\"}")), 1);
        QCOMPARE(S::_version(parsed("{}")), 1);
        QCOMPARE(S::_serverIdOf(parsed("{\"id\": 12}")), QStringLiteral("12"));
        QCOMPARE(S::_serverIdOf(parsed("{\"name\": \"no id\"}")), QStringLiteral("null"));
    }
};

VELMORA_TEST_GUILESS_MAIN(PullFieldReadersTest)
#include "tst_pull_field_readers.moc"
