/*
 * Checks the filter values that lists work with: text filters, flags, and date and amount ranges.
 * A text filter is applied in two ways: condition() gives SQL with a bound pattern, where % and _
 * act as wildcards, and matches() tests a label in memory, where they are plain characters.
 * Filters and ranges are also stored as JSON and read back; unknown flag names and malformed range
 * ends fall back to no constraint, while a query of a wrong type throws. Stored text is compared
 * character by character, since presets are matched by it.
 */
#include "core/db/database_test_support.h"
#include "shared/filters/filter_vocabulary.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QDir>
#include <QTest>

using namespace velmora;

Q_DECLARE_METATYPE(velmora::TextMatchMode)

class FilterVocabularyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The query is trimmed and lower-cased before the wildcards go on: "  ABC Co " in startsWith
    // mode gives "abc co%".
    void likePatternOfEachMode_data()
    {
        QTest::addColumn<TextMatchMode>("mode");
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<QString>>("pattern");
        const std::optional<QString> none;
        QTest::newRow("contains") << TextMatchMode::contains << "Milk" << std::optional<QString>("%milk%");
        QTest::newRow("starts with, trimmed, lower case") << TextMatchMode::startsWith << "  ABC Co "
                                                          << std::optional<QString>("abc co%");
        QTest::newRow("ends with") << TextMatchMode::endsWith << "Ltd" << std::optional<QString>("%ltd");
        QTest::newRow("equals has no wildcard") << TextMatchMode::equals << " Cash " << std::optional<QString>("cash");
        // The pattern does not carry the negation; that is left to the condition, so code that
        // takes the pattern alone has to negate it itself.
        QTest::newRow("not contains is the contains pattern") << TextMatchMode::notContains << "x"
                                                              << std::optional<QString>("%x%");
        // Typed signs are not escaped, so 50% simply gets a % on each side: %50%%.
        QTest::newRow("percent stays a wildcard") << TextMatchMode::contains << "50%" << std::optional<QString>("%50%%");
        QTest::newRow("underscore stays a wildcard") << TextMatchMode::equals << "a_b" << std::optional<QString>("a_b");
        QTest::newRow("arabic") << TextMatchMode::contains << QStringLiteral("حليب") << std::optional<QString>(QStringLiteral("%حليب%"));
        // Nothing left after trimming means no pattern at all, in equals mode too, instead of a
        // search for empty text.
        QTest::newRow("only spaces") << TextMatchMode::contains << "   " << none;
        QTest::newRow("empty") << TextMatchMode::equals << "" << none;
    }

    void likePatternOfEachMode()
    {
        QFETCH(TextMatchMode, mode);
        QFETCH(QString, query);
        QFETCH(std::optional<QString>, pattern);
        const TextFilter f{mode, query};
        QCOMPARE(f.likePattern(), pattern);
        // A filter is active exactly when it has a pattern, so a blank query counts as no filter
        // in both answers.
        QCOMPARE(f.isActive(), pattern.has_value());
    }

    // The condition runs against real rows: "%" and "_" typed by the user are wildcards, also in
    // equals mode, and the pattern reaches SQLite as a bound value.
    void sqlConditionMatchesWithWildcards_data()
    {
        QTest::addColumn<TextMatchMode>("mode");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("matches");
        // The pattern is %50%%, so the typed sign matches any run of characters and "500 off" is
        // found as well.
        QTest::newRow("percent is a wildcard") << TextMatchMode::contains << "50%" << QStringList{"50% OFF", "500 off"};
        // The underscore stands for one character, so a_b finds axb; case is ignored, so it finds
        // A_B too.
        QTest::newRow("underscore is a wildcard") << TextMatchMode::equals << "a_b" << QStringList{"A_B", "axb"};
        // LIKE in SQLite has no escape character unless the SQL names one, so the backslash
        // matches itself.
        QTest::newRow("backslash is plain") << TextMatchMode::endsWith << "\\d" << QStringList{"c\\d"};
        QTest::newRow("starts with, any case") << TextMatchMode::startsWith << " 50" << QStringList{"50% OFF", "500 off"};
        // Both labels with "off" drop out, the one in capitals too, and the four others stay.
        QTest::newRow("not contains negates") << TextMatchMode::notContains << "off" << QStringList{"A_B", "axb", "c\\d", "x'; DROP TABLE t; --"};
        // Pasted into the SQL, the quote would end a literal; as part of a bound value it is
        // matched as text.
        QTest::newRow("quote is a value") << TextMatchMode::contains << "'; drop" << QStringList{"x'; DROP TABLE t; --"};
        // A blank query gives an empty condition, so even notContains keeps all six rows.
        QTest::newRow("blank adds no constraint") << TextMatchMode::notContains << "  "
                                                  << QStringList{"50% OFF", "500 off", "A_B", "axb", "c\\d", "x'; DROP TABLE t; --"};
    }

    void sqlConditionMatchesWithWildcards()
    {
        QFETCH(TextMatchMode, mode);
        QFETCH(QString, query);
        QFETCH(QStringList, matches);
        test::TestEnvironment env;
        // The file lies in the environment's folder, so env is declared first and the database is
        // closed before the test returns.
        test::RawDatabase db(QDir(env.root()).filePath(QStringLiteral("like.db")));
        test::finish(db.customStatement(QStringLiteral("CREATE TABLE t (label TEXT NOT NULL)")));
        for (const char *label : {"50% OFF", "500 off", "A_B", "axb", "c\\d", "x'; DROP TABLE t; --"})
            test::finish(db.customStatement(QStringLiteral("INSERT INTO t (label) VALUES (?)"), {label}));

        const SqlExpression cond = TextFilter{mode, query}.condition(QStringLiteral("label"));
        QString sql = QStringLiteral("SELECT label FROM t");
        // An empty condition must not leave a bare WHERE behind, which would be a syntax error.
        if (!cond.isEmpty())
            sql += QStringLiteral(" WHERE ") + cond.sql();
        // Without an ORDER BY, SQLite promises no order. The rowid follows the inserts, and the
        // expected lists rely on that.
        sql += QStringLiteral(" ORDER BY rowid");
        // The typed text must not appear in the SQL itself. Blank queries are let through, because
        // any text contains the empty string.
        QVERIFY(!sql.contains(query.trimmed()) || query.trimmed().isEmpty());
        const auto rows = test::result(db.customSelect(sql, cond.args()).get());
        QStringList got;
        for (const auto &r : rows)
            got << r.read<QString>(u"label");
        QCOMPARE(got, matches);
        test::finish(db.close());
    }

    // In memory, % finds only a real percent sign: "50%" matches "Save 50%", while the same query
    // in SQL also finds "500 off".
    void inMemoryRuleTakesWildcardsLiterally_data()
    {
        QTest::addColumn<TextMatchMode>("mode");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("matches");
        // A blank query is no constraint, so even equals accepts a label that is not blank.
        QTest::newRow("blank matches all") << TextMatchMode::equals << "  " << "anything" << true;
        QTest::newRow("contains trimmed") << TextMatchMode::contains << " MILK " << "Fresh milk" << true;
        QTest::newRow("starts with") << TextMatchMode::startsWith << "fre" << "Fresh milk" << true;
        // A query longer than the label cannot be its ending, although the label is the ending of
        // the query.
        QTest::newRow("ends with longer than label") << TextMatchMode::endsWith << "a milk" << "milk" << false;
        QTest::newRow("ends with") << TextMatchMode::endsWith << "MILK" << "Fresh milk" << true;
        QTest::newRow("equals whole label") << TextMatchMode::equals << "fresh" << "Fresh milk" << false;
        QTest::newRow("percent is plain") << TextMatchMode::contains << "%" << "Fresh milk" << false;
        QTest::newRow("percent found") << TextMatchMode::contains << "50%" << "Save 50%" << true;
        QTest::newRow("not contains") << TextMatchMode::notContains << "milk" << "Fresh milk" << false;
        QTest::newRow("not contains, other") << TextMatchMode::notContains << "bread" << "Fresh milk" << true;
    }

    void inMemoryRuleTakesWildcardsLiterally()
    {
        QFETCH(TextMatchMode, mode);
        QFETCH(QString, query);
        QFETCH(QString, label);
        QFETCH(bool, matches);
        QCOMPARE((TextFilter{mode, query}.matches(label)), matches);
    }

    // Reading is lenient about shape and mode: a text, a list or null in place of the map gives a
    // contains filter with an empty query.
    void textFilterFromMap_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<TextMatchMode>("mode");
        QTest::addColumn<QString>("query");
        QTest::newRow("text") << R"("abc")" << TextMatchMode::contains << "";
        QTest::newRow("list") << R"(["equals","x"])" << TextMatchMode::contains << "";
        QTest::newRow("null") << "null" << TextMatchMode::contains << "";
        // Mode names are matched with their exact case, so "Equals" counts as unknown and reads as
        // contains.
        QTest::newRow("mode in other case, no query") << R"({"mode":"Equals"})" << TextMatchMode::contains << "";
        // An unknown mode does not discard the query beside it.
        QTest::newRow("unknown mode") << R"({"mode":"regex","query":"a"})" << TextMatchMode::contains << "a";
        QTest::newRow("null query") << R"({"mode":"endsWith","query":null})" << TextMatchMode::endsWith << "";
        // The query keeps its spaces and capitals in storage; they are dropped only when a pattern
        // or a match is made from it.
        QTest::newRow("full") << R"({"mode":"notContains","query":" Ab "})" << TextMatchMode::notContains << " Ab ";
    }

    void textFilterFromMap()
    {
        QFETCH(QString, json);
        QFETCH(TextMatchMode, mode);
        QFETCH(QString, query);
        // The data rows must hold valid JSON, since the parse result is dereferenced directly.
        const TextFilter f = TextFilter::fromMap(*parseJson(json));
        QCOMPARE(f.mode, mode);
        QCOMPARE(f.query, query);
    }

    // A missing or null query reads as empty, but a number is neither turned into text nor
    // ignored.
    void queryOfAnotherTypeIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(FilterFormatError, TextFilter::fromMap(*parseJson(QStringLiteral(R"({"mode":"equals","query":5})"))));
    }

    // Pins the stored text exactly: mode before query, no spaces between the parts, a quote
    // escaped and Arabic left as it is.
    void textFilterRoundTripsThroughItsStoredText_data()
    {
        QTest::addColumn<TextMatchMode>("mode");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::newRow("contains") << TextMatchMode::contains << "" << R"({"mode":"contains","query":""})";
        QTest::newRow("untrimmed") << TextMatchMode::startsWith << "  Ab " << R"({"mode":"startsWith","query":"  Ab "})";
        QTest::newRow("quotes") << TextMatchMode::equals << "a\"b" << "{\"mode\":\"equals\",\"query\":\"a\\\"b\"}";
        QTest::newRow("arabic") << TextMatchMode::notContains << QStringLiteral("نقد") << QStringLiteral(R"({"mode":"notContains","query":"نقد"})");
    }

    void textFilterRoundTripsThroughItsStoredText()
    {
        QFETCH(TextMatchMode, mode);
        QFETCH(QString, query);
        QFETCH(QString, text);
        const TextFilter f{mode, query};
        QCOMPARE(toJsonText(f.toMap()), text);
        QCOMPARE(TextFilter::fromMap(*parseJson(text)), f);
    }

    // An argument left out or given as std::nullopt keeps the old value, so the query alone is
    // replaced by passing nullopt for the mode.
    void copyWithKeepsWhatIsNotGiven()
    {
        const TextFilter f{TextMatchMode::endsWith, QStringLiteral("ab")};
        QCOMPARE(f.copyWith(std::nullopt, QStringLiteral("c")), (TextFilter{TextMatchMode::endsWith, QStringLiteral("c")}));
        QCOMPARE(f.copyWith(TextMatchMode::equals), (TextFilter{TextMatchMode::equals, QStringLiteral("ab")}));
        QCOMPARE(f.copyWith(), f);
    }

    void flagsPrintAndReadByName()
    {
        // The printed form carries the type's name, while the name written to JSON does not:
        // AmountSort.desc here, but plain "asc" in the stored ranges below.
        QCOMPARE(textMatchModeText(TextMatchMode::startsWith), QStringLiteral("TextMatchMode.startsWith"));
        QCOMPARE(ternaryFlagText(TernaryFlag::yes), QStringLiteral("TernaryFlag.yes"));
        QCOMPARE(stockFlagText(StockFlag::low), QStringLiteral("StockFlag.low"));
        QCOMPARE(amountSortText(AmountSort::desc), QStringLiteral("AmountSort.desc"));
        for (auto f : {TernaryFlag::any, TernaryFlag::yes, TernaryFlag::no})
            QCOMPARE(ternaryFlagFromName(toJson(ternaryFlagName(f))), f);
        for (auto f : {StockFlag::any, StockFlag::low, StockFlag::high})
            QCOMPARE(stockFlagFromName(toJson(stockFlagName(f))), f);
        for (auto s : {AmountSort::none, AmountSort::desc, AmountSort::asc})
            QCOMPARE(amountSortFromName(toJson(amountSortName(s))), s);
        // The level itself counts as low: with a reorder level of 5, a quantity of 5 is low and 6
        // is high, so no row is both.
        QCOMPARE(stockFlagSql(StockFlag::low), QStringLiteral("quantity <= reorder_level"));
        QCOMPARE(stockFlagSql(StockFlag::high), QStringLiteral("quantity > reorder_level"));
        // There is no SQL for "any", so a caller has to leave the condition out rather than append
        // it.
        QVERIFY(stockFlagSql(StockFlag::any).isEmpty());
    }

    // The same bad values go to all three readers: a wrong case, an unknown word, null and a
    // number fall back to any or none, and nothing is thrown.
    void unknownFlagNamesReadAsNoConstraint_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("other case") << R"("Yes")";
        QTest::newRow("unknown") << R"("maybe")";
        QTest::newRow("null") << "null";
        QTest::newRow("number") << "1";
    }

    void unknownFlagNamesReadAsNoConstraint()
    {
        QFETCH(QString, json);
        const Json v = *parseJson(json);
        QCOMPARE(ternaryFlagFromName(v), TernaryFlag::any);
        QCOMPARE(stockFlagFromName(v), StockFlag::any);
        QCOMPARE(amountSortFromName(v), AmountSort::none);
    }

    void rangesKeepTheirStoredForm()
    {
        // The last three digits are milliseconds, which would be lost if dates were stored in
        // whole seconds.
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(1717200000123LL);
        // Keys stay in the order they are added, so the order of the writes below decides the
        // stored text.
        Json map = Json::object();
        map["sort"] = amountSortName(AmountSort::asc).toStdString();
        DateRange{from, std::nullopt}.writeTo(map, "date_from", "date_to");
        AmountRange{10.0, 99.5}.writeTo(map, "amount_min", "amount_max");
        // An open end is written as null rather than left out, so both keys are in the text.
        AmountRange{}.writeTo(map, "paid_min", "paid_max");
        const QString text = toJsonText(map);
        QCOMPARE(text, QStringLiteral(R"({"sort":"asc","date_from":1717200000123,"date_to":null,"amount_min":10.0,)"
                                      R"("amount_max":99.5,"paid_min":null,"paid_max":null})"));

        const Json back = *parseJson(text);
        QCOMPARE(DateRange::readFrom(back, "date_from", "date_to"), (DateRange{from, std::nullopt}));
        // Two QDateTime values are equal when they name the same moment, whatever their time zone,
        // so the local form needs a check of its own.
        QCOMPARE(DateRange::readFrom(back, "date_from", "date_to").from->timeSpec(), Qt::LocalTime);
        QCOMPARE(AmountRange::readFrom(back, "amount_min", "amount_max"), (AmountRange{10.0, 99.5}));
        QCOMPARE(AmountRange::readFrom(back, "paid_min", "paid_max"), AmountRange{});
        // Writing what was read gives the same text, so a preset still matches after a reload.
        Json again = Json::object();
        // The writes follow the same order as above, or the text would differ although the values
        // agree.
        again["sort"] = amountSortName(amountSortFromName(back["sort"])).toStdString();
        DateRange::readFrom(back, "date_from", "date_to").writeTo(again, "date_from", "date_to");
        AmountRange::readFrom(back, "amount_min", "amount_max").writeTo(again, "amount_min", "amount_max");
        AmountRange::readFrom(back, "paid_min", "paid_max").writeTo(again, "paid_min", "paid_max");
        QCOMPARE(toJsonText(again), text);
    }

    // Each bad end reads as open without an error: milliseconds with a fraction, a number or a
    // date given as text, a boolean, a missing key, or a list in place of the map.
    void malformedRangeEndsAreOpen_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("decimal milliseconds") << R"({"date_from":1717200000123.5,"amount_min":"5"})";
        QTest::newRow("text") << R"({"date_from":"2024-06-01","amount_min":true})";
        QTest::newRow("missing") << "{}";
        QTest::newRow("not a map") << "[1,2]";
    }

    void malformedRangeEndsAreOpen()
    {
        QFETCH(QString, json);
        const Json v = *parseJson(json);
        QCOMPARE(DateRange::readFrom(v, "date_from", "date_to"), DateRange{});
        QCOMPARE(AmountRange::readFrom(v, "amount_min", "amount_max"), AmountRange{});
    }

    // An integer is accepted for an amount, so 5 becomes 5.0, while the text "5" in the rows above
    // is not.
    void wholeNumberAmountReadsBack()
    {
        const Json v = *parseJson(QStringLiteral(R"({"amount_min":5,"amount_max":null})"));
        QCOMPARE(AmountRange::readFrom(v, "amount_min", "amount_max"), (AmountRange{5.0, std::nullopt}));
    }
};

VELMORA_TEST_GUILESS_MAIN(FilterVocabularyTest)
#include "tst_filter_vocabulary.moc"
