// The order list's filter: what counts as a criterion, the copy that keeps or clears fields, and
// the preset text it is saved as and read back from (a preset is recognised by that text alone).
#include "features/orders/data/orders_filter_state.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Checks the order filter as a plain value, with no database: which fields count as criteria, how
// copyWith keeps or clears them, and how toJson and fromJson carry them through text. The groups
// build filters from the empty one and compare whole values with ==, or compare the text itself
// where its exact form matters. The last group feeds fromJson damaged or foreign text, which must
// give a usable filter and not an error.
Q_DECLARE_METATYPE(velmora::OrdersFilterState)

namespace {

// Takes the query first so that the mode can default to contains; TextFilter itself holds the mode
// first.
TextFilter text(const char *query, TextMatchMode mode = TextMatchMode::contains)
{
    return TextFilter{mode, QString::fromUtf8(query)};
}

} // namespace

class OrdersFilterStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected count is of groups, not of fields or picked values, and the filter is empty
    // exactly where that count is 0.
    void activeCriteria_data()
    {
        QTest::addColumn<OrdersFilterState>("filter");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("count");
        const OrdersFilterState none = OrdersFilterState::empty();
        QTest::newRow("the empty filter") << none << true << 0;
        QTest::newRow("a sort alone counts") << none.copyWith({.sort = AmountSort::desc}) << false << 1;
        // The query is judged without its blanks. With not-contains, a blank query taken literally
        // would exclude orders that have a blank in them, so the mode must not make it count.
        QTest::newRow("a query of blanks is unset") << none.copyWith({.orderNumber = text("   ")}) << true << 0;
        QTest::newRow("blanks with not-contains are unset too")
            << none.copyWith({.orderNumber = text("  ", TextMatchMode::notContains)}) << true << 0;
        // Two picked customers and a name are three entries but narrow the same thing, so they
        // count as 1.
        QTest::newRow("picked customers and a name are one group")
            << none.copyWith({.customerIds = QStringList{"c1", "c2"}, .customerName = text("ali")}) << false << 1;
        // Four picked values over two fields still count as 1, because both fields select
        // products.
        QTest::newRow("categories and a brand are one group")
            << none.copyWith({.categoryIds = QStringList{"k1", "k2", "k3"}, .brandIds = QStringList{"b1"}}) << false << 1;
        // A range with one open end is already a criterion; the last row does the same with an end
        // date and an upper amount alone.
        QTest::newRow("a start date alone") << none.copyWith({.dateRange = DateRange{QDateTime::currentDateTime(), std::nullopt}})
                                             << false << 1;
        // Sets one field in each of the twelve groups, so a group left out of the count shows up
        // as 11. Designated initializers must follow the order in which the fields are declared,
        // so a new field has to be added at its own place.
        QTest::newRow("every group")
            << none.copyWith({.orderNumber = text("1"), .status = QStringLiteral("pending"),
                              .dateRange = DateRange{std::nullopt, QDateTime::currentDateTime()},
                              .customerIds = QStringList{"c"}, .productName = text("tea"),
                              .paymentMethods = QStringList{"cash"}, .sources = QStringList{"pos"},
                              .returnStatus = QStringLiteral("none"), .syncFlag = TernaryFlag::no,
                              .couponFlag = TernaryFlag::yes, .amountRange = AmountRange{std::nullopt, 5.0},
                              .sort = AmountSort::asc})
            << false << 12;
    }
    void activeCriteria()
    {
        QFETCH(OrdersFilterState, filter);
        QFETCH(bool, empty);
        QFETCH(int, count);
        // Both are checked on the same filter because they have to agree.
        QCOMPARE(filter.isEmpty(), empty);
        QCOMPARE(filter.activeCount(), count);
    }

    void copyWithKeepsOrClears()
    {
        const OrdersFilterState base = OrdersFilterState::empty().copyWith(
            {.status = QStringLiteral("confirmed"), .returnStatus = QStringLiteral("partial"), .sort = AmountSort::desc});
        // With nothing passed, all fields are kept: an unset argument means keep, not clear.
        QCOMPARE(base.copyWith(), base);
        // Since an unset value means keep, clearing needs a flag of its own. When a value and its
        // flag are both given the flag wins, so status ends up unset and not "pending".
        const OrdersFilterState cleared = base.copyWith({.status = QStringLiteral("pending"), .clearStatus = true});
        QVERIFY(!cleared.status.has_value());
        QCOMPARE(cleared.returnStatus, std::optional<QString>(QStringLiteral("partial")));
        QCOMPARE(cleared.sort, AmountSort::desc);
        // The flag clears its own field and leaves the status alone.
        const OrdersFilterState noReturn = base.copyWith({.clearReturnStatus = true});
        QVERIFY(!noReturn.returnStatus.has_value());
        QCOMPARE(noReturn.status, std::optional<QString>(QStringLiteral("confirmed")));
    }

    // The stored text: all nineteen keys in their fixed order, whatever is set.
    void emptyFilterText()
    {
        const QString json = OrdersFilterState::empty().toJson();
        // Compared as text and not as parsed JSON, because a preset is matched by its text. Moving
        // a key, leaving out an unset one or adding a space would stop saved presets from being
        // recognised.
        QCOMPARE(json, QStringLiteral(
                           "{\"order_number\":{\"mode\":\"contains\",\"query\":\"\"},\"status\":null,\"date_from\":null,"
                           "\"date_to\":null,\"customer_ids\":[],\"customer_name\":{\"mode\":\"contains\",\"query\":\"\"},"
                           "\"product_ids\":[],\"product_name\":{\"mode\":\"contains\",\"query\":\"\"},\"category_ids\":[],"
                           "\"brand_ids\":[],\"unit_ids\":[],\"payment_methods\":[],\"sources\":[],\"return_status\":null,"
                           "\"sync_flag\":\"any\",\"coupon_flag\":\"any\",\"amount_min\":null,\"amount_max\":null,"
                           "\"sort\":\"none\"}"));
        // Reading the text and writing it again must change nothing, or a preset would no longer
        // match after one load.
        QCOMPARE(OrdersFilterState::fromJson(json).toJson(), json);
    }

    void roundTripKeepsEveryCriterion()
    {
        // The odd 123 milliseconds are there on purpose: a date stored in whole seconds would lose
        // them and fail the comparison below.
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(1'715'000'000'123);
        // Also holds values that a tidy-up would spoil: blanks around the order number, and the
        // customer ids c2 and c1 out of sorted order. Both have to come back as given.
        const OrdersFilterState f = OrdersFilterState::empty().copyWith(
            {.orderNumber = text(" 51 ", TextMatchMode::startsWith), .status = QStringLiteral("delivered"),
             .dateRange = DateRange{from, std::nullopt}, .customerIds = QStringList{"c2", "c1"},
             .customerName = text("Ali", TextMatchMode::notContains), .productIds = QStringList{"p"},
             .unitIds = QStringList{"u"}, .paymentMethods = QStringList{"card", "cash"},
             .returnStatus = QStringLiteral("full"), .syncFlag = TernaryFlag::yes,
             .amountRange = AmountRange{100.0, 250.5}, .sort = AmountSort::asc});
        const QString json = f.toJson();
        QVERIFY2(json.contains(QStringLiteral("\"date_to\":null")), qPrintable(json));
        // A whole amount keeps its decimal part, 100.0 and not 100, so that the same filter gives
        // the same text each time.
        QVERIFY2(json.contains(QStringLiteral("\"amount_min\":100.0,")), qPrintable(json));
        const OrdersFilterState back = OrdersFilterState::fromJson(json);
        QCOMPARE(back, f);
        // The null end must come back as no date at all, not as some default date.
        QVERIFY(!back.dateRange.to.has_value());
        QCOMPARE(back.toJson(), json);
    }

    void toleratesStoredValues_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<OrdersFilterState>("expected");
        const OrdersFilterState none = OrdersFilterState::empty();
        // Digits in quotes are read as the number, so "250" bounds the amount at 250.
        QTest::newRow("amount_min as a text of digits") << R"({"amount_min":"250"})" << none.copyWith({.amountRange = AmountRange{250.0, {}}});
        // Text that starts like a number but doesn't parse as a whole sets no bound; it is not
        // read as 1.2.
        QTest::newRow("amount_min as a text that is no number") << R"({"amount_min":"1.2.3"})" << none;
        // Text the number reader takes for infinity or not-a-number bounds nothing.
        QTest::newRow("amount bounds as texts of no finite number") << R"({"amount_min":"nan","amount_max":"inf"})" << none;
        QTest::newRow("amount_max null") << R"({"amount_max":null,"sort":"desc"})" << none.copyWith({.sort = AmountSort::desc});
        // An unknown name falls back to the unset flag, and the other flag in the same text is
        // still read.
        QTest::newRow("a flag name that names no flag") << R"({"sync_flag":"maybe","coupon_flag":"no"})"
                                                        << none.copyWith({.couponFlag = TernaryFlag::no});
        QTest::newRow("no sort key") << R"({"status":"pending"})" << none.copyWith({.status = QStringLiteral("pending")});
        QTest::newRow("a date that is not an integer") << R"({"date_from":"yesterday"})" << none;
        // A number inside a list of ids is turned into text, so 7 becomes "7" and is not dropped.
        QTest::newRow("list items in text form") << R"({"customer_ids":[7,"c"]})" << none.copyWith({.customerIds = QStringList{"7", "c"}});
        // The outermost value must be an object; the valid filter inside the list is not looked
        // for.
        QTest::newRow("a JSON list") << R"([{"status":"pending"}])" << none;
        // The sort is valid here, yet the result is the empty filter: a status of the wrong type
        // discards the whole text, unlike a bad amount or flag, which loses just itself.
        QTest::newRow("a status that is a number") << R"({"status":3,"sort":"desc"})" << none;
        // The same holds for a list key of the wrong type: the valid sort goes with it.
        QTest::newRow("a list key that is a text") << R"({"brand_ids":"b1","sort":"desc"})" << none;
        QTest::newRow("a query that is a number") << R"({"order_number":{"mode":"equals","query":5}})" << none;
        QTest::newRow("not JSON") << "{status" << none;
        QTest::newRow("empty text") << "" << none;
        // A key the reader doesn't know has no effect on the ones beside it.
        QTest::newRow("unknown keys are ignored") << R"({"colour":"red","return_status":"none"})"
                                                  << none.copyWith({.returnStatus = QStringLiteral("none")});
    }
    void toleratesStoredValues()
    {
        QFETCH(QString, json);
        QFETCH(OrdersFilterState, expected);
        // Compares the whole filter, so a field set by mistake fails the row as surely as one that
        // was lost.
        QCOMPARE(OrdersFilterState::fromJson(json), expected);
    }
};

// As the test class is defined here and not in a header, its moc output is included right after.
VELMORA_TEST_GUILESS_MAIN(OrdersFilterStateTest)
#include "tst_orders_filter_state.moc"
