// The fixed-asset register on a temporary database: the depreciation worked out when an asset is
// made, the figures derived from a row, the watched list and summary, and the queued changes as the
// real sync engine pushes them to the fake tenant on 127.0.0.1, ending with the server's records
// and the local rows compared.
#include "core/db/database_test_support.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/fixed_assets/providers/fixed_asset_providers.h"
#include "support/fake_tenant.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

// Drives the real repository, queue and sync engine against a temporary database and checks three
// places in turn: the local row, the queued request and the tenant's record. Small helpers create
// assets, read single values back and list the queue in order; the tests build on them. Ages are
// counted back from the fixture's clock, so expected depreciation does not depend on the day of
// the run. Tests that sync push first and compare last, because the comparison needs both sides
// settled. The two enums are declared as metatypes so that they can be columns of the test tables.
Q_DECLARE_METATYPE(DepreciationMethod)
Q_DECLARE_METATYPE(AssetStatus)

class FixedAssetRepositoryTest : public QObject {
    Q_OBJECT

    SyncFixture _f;

    std::shared_ptr<FixedAssetRepository> repo() { return _f.scope().read(fixedAssetRepositoryProvider); }
    // Steps back in units of 86400 seconds rather than calendar days, so a daylight-saving change
    // in between does not alter the number of whole days elapsed.
    QDateTime daysAgo(int days) { return _f.clock().now().addSecs(-qint64(days) * 86400); }
    // Returns the first column of the first row as text. No row and a null both give "<null>", so
    // a test that must tell them apart needs a COUNT. Reals pass through QString::number, which
    // keeps six significant digits (12500.125 would read 12500.1); the tests that check stored
    // amounts join them to text in SQL instead.
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(_f.db()->customSelect(sql, std::move(args)).get());
        if (rows.empty() || rows.front().at(0).isNull())
            return QStringLiteral("<null>");
        const SqlValue &v = rows.front().at(0);
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    // Oldest first: the order the entries were queued in.
    std::vector<SyncQueueData> queued()
    {
        // The tests index into this list and take its last entry, so it is sorted by id here
        // instead of relying on the order getAll() returns.
        std::vector<SyncQueueData> entries = result(_f.scope().read(syncQueueDaoProvider)->getAll());
        std::sort(entries.begin(), entries.end(), [](const SyncQueueData &a, const SyncQueueData &b) { return a.id < b.id; });
        return entries;
    }
    EntityStore &server() { return _f.tenant().store(QStringLiteral("fixed_assets")); }
    // The days argument is the asset's age on the fixture's clock. With the defaults an asset is
    // bought now, has no salvage value and lasts 60 months on the straight line.
    QString create(const QString &name, double price, double salvage = 0, int months = 60, int days = 0,
                   DepreciationMethod method = DepreciationMethod::straightLine)
    {
        return result(repo()->create({.depreciationMethod = method,
                                      .name = name,
                                      .purchaseDate = daysAgo(days),
                                      .purchasePrice = price,
                                      .salvageValue = salvage,
                                      .usefulLifeMonths = months}));
    }
    // Reads the stored row back, so the tests see what was written and not what was passed in. An
    // unknown id gives a default model rather than a failure.
    FixedAssetModel model(const QString &id)
    {
        const auto row = result(_f.db()->select(_f.db()->fixedAssets()).get());
        for (const FixedAsset &r : row)
            if (r.id == id)
                return FixedAssetModel::fromDbRow(r);
        return {};
    }
    // A provider that has no data yet also gives an empty list. A test that expects an empty list
    // should first wait for a filled one, and callers use QTRY_COMPARE because the list follows
    // the database with a delay.
    QStringList listed()
    {
        QStringList out;
        const FixedAssetListNotifier::State state = _f.scope().read(fixedAssetListProvider);
        for (const FixedAssetModel &m : state.data.value_or(std::vector<FixedAssetModel>{}))
            out << m.name;
        return out;
    }
    // Needs a finished push and pull, or rows still on their way would show as differences. Each
    // pair names a column and its counterpart, which here have the same name.
    void compareWithServer()
    {
        const QStringList differences = _f.compare(QStringLiteral("fixed_assets"), QStringLiteral("fixed_assets"),
                                                   {{QStringLiteral("name"), QStringLiteral("name")},
                                                    {QStringLiteral("salvage_value"), QStringLiteral("salvage_value")},
                                                    {QStringLiteral("useful_life_months"), QStringLiteral("useful_life_months")},
                                                    {QStringLiteral("status"), QStringLiteral("status")}});
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

private Q_SLOTS:
    void init()
    {
        // A fixed start at nine in the morning local time is what daysAgo() counts from.
        QVERIFY(_f.start({.clockStart = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime).toUTC()}));
    }
    void cleanup() { _f.stop(); }

    void depreciationWhenMade_data()
    {
        QTest::addColumn<DepreciationMethod>("method");
        QTest::addColumn<double>("salvage");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("accumulated");
        QTest::addColumn<double>("current");
        QTest::addColumn<AssetStatus>("status");
        const auto sl = DepreciationMethod::straightLine;
        const auto db = DepreciationMethod::decliningBalance;
        // Price 12000 and 60 months throughout.
        QTest::newRow("bought today") << sl << 0.0 << 0 << 0.0 << 12000.0 << AssetStatus::active;
        // Months are 30 days long here: 300 days are 10 months, and 12000 / 60 is 200 a month,
        // which gives 2000.
        QTest::newRow("straight line, 300 days") << sl << 0.0 << 300 << 2000.0 << 10000.0 << AssetStatus::active;
        // The same 2000 as on the straight line, because without a salvage value both start from
        // the full price.
        QTest::newRow("declining balance, 300 days") << db << 0.0 << 300 << 2000.0 << 10000.0 << AssetStatus::active;
        // The salvage value comes off first: 9000 / 60 is 150 a month, and 600 days are 20 months,
        // so 3000. The declining balance row below starts from 12000 instead: 200 a month for 20
        // months is 4000.
        QTest::newRow("straight line, salvage 3000, 600 days") << sl << 3000.0 << 600 << 3000.0 << 9000.0 << AssetStatus::active;
        // The salvage value is not taken off before the rate, only at the clamp.
        QTest::newRow("declining balance, salvage 3000, 600 days") << db << 3000.0 << 600 << 4000.0 << 8000.0 << AssetStatus::active;
        // 1850 days are more than the 1800 of 60 months, so depreciation stops at 12000 - 2000 =
        // 10000 and the value rests at the salvage value.
        QTest::newRow("past its life") << sl << 2000.0 << 1850 << 10000.0 << 2000.0 << AssetStatus::fullyDepreciated;
        // With nothing to depreciate, the asset counts as fully depreciated from the start,
        // although no amount has accumulated and its life is not over.
        QTest::newRow("salvage equal to the price") << sl << 12000.0 << 300 << 0.0 << 12000.0 << AssetStatus::fullyDepreciated;
        // A day short of a whole day counts as none.
        QTest::newRow("299.9 days") << sl << 0.0 << -299 << 1993.3333333333333 << 10006.666666666666 << AssetStatus::active;
    }
    void depreciationWhenMade()
    {
        QFETCH(DepreciationMethod, method);
        QFETCH(double, salvage);
        QFETCH(int, days);
        QFETCH(double, accumulated);
        QFETCH(double, current);
        QFETCH(AssetStatus, status);
        // A negative count marks the row for a part day: -299 gives 299 days and then another
        // 82800 seconds, 23 hours, further back. Only the 299 whole days count, so 12000 * 299 /
        // 1800 is 1993.33; a rounded day would give 2000.
        QDateTime bought = daysAgo(std::abs(days));
        if (days < 0)
            bought = bought.addSecs(-86400 + 3600);
        const QString id = result(repo()->create({.depreciationMethod = method,
                                                  .name = QStringLiteral("Van"),
                                                  .purchaseDate = bought,
                                                  .purchasePrice = 12000,
                                                  .salvageValue = salvage,
                                                  .usefulLifeMonths = 60}));
        // The figures are read from the database because create() returns only the id. QCOMPARE
        // compares doubles with a relative tolerance, so the last binary digits of 1993.33 do not
        // matter.
        const FixedAssetModel m = model(id);
        QCOMPARE(m.accumulatedDepreciation, accumulated);
        QCOMPARE(m.currentValue, current);
        QCOMPARE(m.status, status);
    }

    // The price less its whole depreciable part is the salvage value and, in binary, a residue
    // above it (12000 - 11999.9 is 0.1000000000003638): nothing is left to depreciate.
    void anAssetDepreciatedDownToItsSalvageIsFullyDepreciated_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("salvage");
        QTest::addColumn<int>("days");
        QTest::addColumn<AssetStatus>("status");
        QTest::newRow("12000 less 0.1, past its life") << 12000.0 << 0.1 << 1850 << AssetStatus::fullyDepreciated;
        QTest::newRow("999.9 less 100.1, past its life") << 999.9 << 100.1 << 1850 << AssetStatus::fullyDepreciated;
        QTest::newRow("1000.3 less 0.7, past its life") << 1000.3 << 0.7 << 1850 << AssetStatus::fullyDepreciated;
        // 1770 days are 59 of the 60 months, so about 200 is still to be depreciated. This row
        // keeps the tolerance for the residue from being so wide that it ends an asset's life
        // early.
        QTest::newRow("12000 less 0.1, a month short of its life") << 12000.0 << 0.1 << 1770 << AssetStatus::active;
    }
    void anAssetDepreciatedDownToItsSalvageIsFullyDepreciated()
    {
        QFETCH(double, price);
        QFETCH(double, salvage);
        QFETCH(int, days);
        QFETCH(AssetStatus, status);
        const QString id = create(QStringLiteral("Van"), price, salvage, 60, days);
        QCOMPARE(model(id).status, status);
        // The stored text is checked as well as the model, since SQL that filters on status sees
        // the column and not the model.
        QCOMPARE(value(QStringLiteral("SELECT status FROM fixed_assets WHERE id = ?"), {id}), assetStatusText(status));
    }

    // Book values and depreciation are added as the amounts they are: a double adds 873.7, 4118.9
    // and 8.9 to 5001.499999999999, which a whole amount shows as 5001, not 5002.
    void summaryTotalsAreExactSums_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QList<double>>("accumulated");
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("depreciation");
        QTest::newRow("book values a double adds short of the half")
            << QList<double>{873.7, 4118.9, 8.9} << QList<double>{0, 0, 0} << "5001.5" << "0";
        // The book value is each price less its depreciation: 99.9 + 99.8 is 199.7.
        QTest::newRow("0.1 + 0.2 of depreciation") << QList<double>{100, 100} << QList<double>{0.1, 0.2} << "199.7" << "0.3";
        // 1.105 - 0.105 is 1 and 2.01 - 0.2 is 1.81, together 2.81; the depreciation 0.105 + 0.2
        // keeps its third place.
        QTest::newRow("three places") << QList<double>{1.105, 2.01} << QList<double>{0.105, 0.2} << "2.81" << "0.305";
    }
    // The models are built in memory, so only summarize() is exercised. Prices and accumulated
    // amounts are paired by index, so both lists in a row must have the same length.
    void summaryTotalsAreExactSums()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QList<double>, accumulated);
        QFETCH(QString, book);
        QFETCH(QString, depreciation);
        std::vector<FixedAssetModel> assets;
        for (qsizetype i = 0; i < prices.size(); ++i) {
            FixedAssetModel m;
            m.purchasePrice = prices[i];
            m.accumulatedDepreciation = accumulated[i];
            assets.push_back(m);
        }
        const FixedAssetSummary s = FixedAssetRepository::summarize(assets);
        // The expected totals are parsed from text, so no double takes part in the expectation and
        // a rounding error cannot hide on both sides.
        QCOMPARE(s.totalBookValue, Money::parse(book, Money::kMaxScale).value());
        QCOMPARE(s.totalDepreciation, Money::parse(depreciation, Money::kMaxScale).value());
    }

    // Refused before anything is written: no range is left for the depreciation.
    void salvageAboveThePriceIsRefused()
    {
        // One hundredth above the price is enough to be refused, while a salvage value equal to
        // the price is accepted, as the depreciation table shows.
        const auto o = outcome(repo()->create({.name = QStringLiteral("Van"), .purchaseDate = daysAgo(10), .purchasePrice = 1000,
                                                .salvageValue = 1000.01}));
        QVERIFY(o.failed());
        QCOMPARE(o.message, QStringLiteral("FixedAssetValidationException: ") + FixedAssetValidationException::salvageAbovePriceText());
        // Neither a row nor a queue entry may remain: a row alone would never be sent, and an
        // entry alone would create an asset on the server that the device does not have.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fixed_assets")), QStringLiteral("0"));
        QVERIFY(queued().empty());
    }

    void createQueuesItsStoreAndReachesTheServer()
    {
        // Half past eleven at night local time shows whether the payload keeps the local calendar
        // day. In a zone an hour or more behind UTC, converting first would send 2025-01-16.
        const QDateTime bought(QDate(2025, 1, 15), QTime(23, 30), Qt::LocalTime);
        const QString id = result(repo()->create({.depreciationMethod = DepreciationMethod::decliningBalance,
                                                  .location = QStringLiteral("Store"),
                                                  .name = QStringLiteral("Oven"),
                                                  .nameAr = QStringLiteral("فرن"),
                                                  .purchaseDate = bought,
                                                  .purchasePrice = 1500.5,
                                                  .salvageValue = 100,
                                                  .usefulLifeMonths = 18}));
        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].endpoint, QStringLiteral("/asset/store"));
        QCOMPARE(entries[0].method, QStringLiteral("POST"));
        QCOMPARE(entries[0].operation, QStringLiteral("create"));
        QCOMPARE(entries[0].entityType, QStringLiteral("fixed_asset"));
        QCOMPARE(entries[0].priority, qint64(1));
        // Compared as exact text, so the order of the keys, the explicit nulls for fields not
        // given and the whole amount written as 100.0 are all part of the check.
        QCOMPARE(entries[0].payload,
                 QStringLiteral(R"({"local_id":")") + id
                     + QStringLiteral(R"(","name":"Oven","name_ar":"فرن","asset_code":null,"category":null,)"
                                      R"("purchase_date":"2025-01-15","purchase_price":1500.5,"salvage_value":100.0,)"
                                      R"("useful_life_months":18,"depreciation_method":"declining_balance","location":"Store","notes":null})"));
        _f.push();
        QCOMPARE(server().size(), qsizetype(1));
        // The push must also write the id the server gave back into the local row, since later
        // changes and the comparison depend on the two records being linked.
        QCOMPARE(value(QStringLiteral("SELECT server_id FROM fixed_assets")),
                 QString::number(server().records().front()["id"].get<qint64>()));
        _f.syncOnce();
        compareWithServer();
    }

    void derivedFigures_data()
    {
        QTest::addColumn<DepreciationMethod>("method");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("salvage");
        QTest::addColumn<double>("accumulated");
        QTest::addColumn<double>("current");
        QTest::addColumn<int>("months");
        QTest::addColumn<double>("book");
        QTest::addColumn<double>("percentage");
        QTest::addColumn<double>("annual");
        const auto sl = DepreciationMethod::straightLine;
        const auto db = DepreciationMethod::decliningBalance;
        // Book value is 12000 - 3000 = 9000, the percentage is 3000 of 12000, and a year takes 12
        // / 60 of the 10000 above the salvage value, 2000.
        QTest::newRow("straight line") << sl << 12000.0 << 2000.0 << 3000.0 << 9000.0 << 60 << 9000.0 << 25.0 << 2000.0;
        // The stored value matters only for the yearly figure: 10000 * 12 / 60 is 2000, where the
        // price would give 2400. The book value is still the price less the accumulated amount,
        // 12000 - 0.
        QTest::newRow("declining balance reads the stored value") << db << 12000.0 << 0.0 << 0.0 << 10000.0 << 60 << 12000.0 << 0.0
                                                                  << 2000.0;
        // A zero price must give 0 percent, not the result of dividing by zero.
        QTest::newRow("no price") << sl << 0.0 << 0.0 << 0.0 << 0.0 << 60 << 0.0 << 0.0 << 0.0;
        // 1500 taken from 1000 would be -500 and 150 percent; the book value stops at 0 and the
        // percentage at 100. The yearly figure is not affected.
        QTest::newRow("depreciated past the price") << sl << 1000.0 << 0.0 << 1500.0 << 0.0 << 12 << 0.0 << 100.0 << 1000.0;
        // Zero months would be a division by zero in the yearly figure, which is 0 instead.
        QTest::newRow("no useful life") << sl << 1000.0 << 0.0 << 0.0 << 1000.0 << 0 << 1000.0 << 0.0 << 0.0;
    }
    void derivedFigures()
    {
        QFETCH(DepreciationMethod, method);
        QFETCH(double, price);
        QFETCH(double, salvage);
        QFETCH(double, accumulated);
        QFETCH(double, current);
        QFETCH(int, months);
        QFETCH(double, book);
        QFETCH(double, percentage);
        QFETCH(double, annual);
        FixedAssetModel m;
        m.depreciationMethod = method;
        m.purchasePrice = price;
        m.salvageValue = salvage;
        m.accumulatedDepreciation = accumulated;
        m.currentValue = current;
        m.usefulLifeMonths = months;
        // The book value is a Money, so the expected double is converted to one; the percentage
        // and the yearly figure are plain doubles.
        QCOMPARE(m.bookValue(), Money::fromDoubleKeepingPlaces(book));
        QCOMPARE(m.depreciationPercentage(), percentage);
        QCOMPARE(m.annualDepreciation(), annual);
    }

    void remainingLife_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("years");
        // 400 / 30 gives 13 whole months, and the 47 left are 3.9 years, shown as 4.
        QTest::newRow("400 days: 13 months used, 47 left") << 400 << 4;
        // 2000 days are 66 months, more than the 60 there are; the result is 0 and not a negative
        // number.
        QTest::newRow("2000 days: none left") << 2000 << 0;
        QTest::newRow("bought today") << 0 << 5;
    }
    void remainingLife()
    {
        QFETCH(int, days);
        QFETCH(int, years);
        FixedAssetModel m;
        m.usefulLifeMonths = 60;
        m.purchaseDate = daysAgo(days);
        // The current time is passed in, so the test uses the same clock that daysAgo() counted
        // from.
        QCOMPARE(m.remainingUsefulLifeYears(_f.clock().now()), years);
    }

    // Nothing is recomputed; an absent Arabic name keeps the stored one, and every field goes as the
    // device holds it: the code and category the server gave, which the form does not show, too.
    void updateWritesWhatChangesAndQueuesIt()
    {
        const QString id = create(QStringLiteral("Van"), 12000, 0, 60, 300);
        // This first update sets the method and location that the second one leaves out, so the
        // second shows what an omitted field does: the location stays, while the method falls back
        // to straight line.
        finish(repo()->update(id, {.depreciationMethod = DepreciationMethod::decliningBalance,
                                   .location = QStringLiteral("Yard"),
                                   .name = QStringLiteral("Big van"),
                                   .salvageValue = 1500.75,
                                   .usefulLifeMonths = 18}));
        // Written straight into the table, past the repository, so no queue entry records it. It
        // stands in for values that came from the server, and the next update has to pick them up
        // from the row.
        _f.exec(QStringLiteral("UPDATE fixed_assets SET name_ar = 'شاحنة', asset_code = 'FA-SRV-1', category = 'Furniture' "
                               "WHERE id = ?"),
                {id});
        finish(repo()->update(id, {.name = QStringLiteral("Big van"), .salvageValue = 1500.75, .usefulLifeMonths = 18}));
        // The last figures are still those from creation, 10000 and 2000. Working them out again
        // with the new salvage value and 18 months would give about 5832.92 of depreciation. The
        // final 0 marks the row as not yet synced.
        QCOMPARE(value(QStringLiteral("SELECT name || '|' || name_ar || '|' || location || '|' || salvage_value || '|' || "
                                      "useful_life_months || '|' || depreciation_method || '|' || current_value || '|' || "
                                      "accumulated_depreciation || '|' || synced FROM fixed_assets")),
                 QStringLiteral("Big van|شاحنة|Yard|1500.75|18|straight_line|10000.0|2000.0|0"));
        const auto entries = queued();
        // The create and both updates stay separate entries; the last is the one checked.
        QCOMPARE(entries.size(), size_t(3));
        QCOMPARE(entries[2].endpoint, QStringLiteral("/asset/update"));
        QCOMPARE(entries[2].operation, QStringLiteral("update"));
        // The id and local_id are both the local id, because the server has not given one yet.
        // Name, salvage value and months were already set by the first update, so only the method
        // appears under _edited, with its old value.
        QCOMPARE(entries[2].payload,
                 QStringLiteral(R"({"id":")") + id + QStringLiteral(R"(","local_id":")") + id
                     + QStringLiteral(R"(","name":"Big van","name_ar":"شاحنة","asset_code":"FA-SRV-1","category":"Furniture",)"
                                      R"("salvage_value":1500.75,"useful_life_months":18,"depreciation_method":"straight_line",)"
                                      R"("location":"Yard","notes":null,)"
                                      // the version it was made on, and what it changed with the value it replaced
                                      R"("version":1,"_edited":{"depreciation_method":"declining_balance"}})"));
        _f.push();
        QCOMPARE(toJsonText(server().records().front()["salvage_value"]), QStringLiteral("1500.75"));
        _f.syncOnce();
        compareWithServer();
    }

    // Disposal changes the status alone: the 10000 left after 300 days stays as it was.
    void disposeKeepsTheFigures()
    {
        const QString id = create(QStringLiteral("Van"), 12000, 0, 60, 300);
        finish(repo()->disposeAsset(id));
        QCOMPARE(value(QStringLiteral("SELECT status || '|' || current_value || '|' || synced FROM fixed_assets")),
                 QStringLiteral("disposed|10000.0|0"));
        // Only the ids are sent, so the request cannot overwrite other fields on the server. As
        // nothing has been pushed yet, both are the local id.
        QCOMPARE(queued().back().payload, QStringLiteral(R"({"id":")") + id + QStringLiteral(R"(","local_id":")") + id + QStringLiteral(R"("})"));
        QCOMPARE(queued().back().operation, QStringLiteral("dispose"));
        _f.push();
        // toJsonText() gives the JSON form, so the expected text includes the quotation marks.
        QCOMPARE(toJsonText(server().records().front()["status"]), QStringLiteral("\"disposed\""));
        _f.syncOnce();
        compareWithServer();
    }

    void deleteOfAnAssetTheServerHas_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("payload");
        // The stored id is trimmed, and if it is a number it is sent as one: " 42 " becomes 42
        // without quotes. Other text stays a string.
        QTest::newRow("numeric id") << " 42 " << "{\"id\":42}";
        QTest::newRow("text id") << "A-7" << "{\"id\":\"A-7\"}";
        // A blank id counts as no id: the row is removed and there is nothing to ask of the
        // server. The empty payload tells the test to expect an empty queue.
        QTest::newRow("blank id") << "  " << "";
    }
    void deleteOfAnAssetTheServerHas()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, payload);
        // Inserted with SQL because create() would queue a store request, and the queue has to
        // hold nothing but the delete.
        _f.exec(QStringLiteral("INSERT INTO fixed_assets (id, server_id, name, purchase_date, purchase_price, current_value, synced) "
                               "VALUES ('fa-1', ?, 'Van', 0, 100, 100, 1)"),
                {serverId});
        finish(repo()->deleteAsset(QStringLiteral("fa-1")));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fixed_assets")), QStringLiteral("0"));
        const auto entries = queued();
        QCOMPARE(entries.empty(), payload.isEmpty());
        if (!payload.isEmpty()) {
            QCOMPARE(entries[0].endpoint, QStringLiteral("/asset/delete"));
            QCOMPARE(entries[0].operation, QStringLiteral("delete"));
            QCOMPARE(entries[0].payload, payload);
        }
    }

    // Never sent: its create is taken back, and it is on neither side after a push and a pull.
    void unsentAssetDeletedNeverReachesTheServer()
    {
        const QString id = create(QStringLiteral("Van"), 12000);
        finish(repo()->update(id, {.name = QStringLiteral("Van 2")}));
        finish(repo()->deleteAsset(id));
        // The update queued after the create has to go as well, or it would be sent for an asset
        // the server never received.
        QVERIFY(queued().empty());
        _f.syncOnce();
        // An empty server store alone would not prove this, since a create followed by a delete
        // ends the same way; the request log shows that no store request was sent.
        QVERIFY(_f.tenant().requestsMatching(QStringLiteral("/api/v1/asset/store")).isEmpty());
        QCOMPARE(server().size(), qsizetype(0));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fixed_assets")), QStringLiteral("0"));
        compareWithServer();
    }

    // Deleted while its create is on the wire: hidden at once, deleted on the server once its id is
    // known, and then gone here too.
    void deleteWhileTheCreateIsSentFollowsIt()
    {
        const QString id = create(QStringLiteral("Van"), 12000);
        // Waiting for the asset to appear first gives the later check for an empty list a meaning,
        // because listed() is also empty before the provider has loaded.
        QTRY_COMPARE(listed(), QStringList{"Van"});
        // Set before the push starts, so the reply cannot slip through before the delete is made.
        _f.tenant().holdReplies(QStringLiteral("/api/v1/asset/store"));
        // The push is kept unfinished on purpose. Only when the tenant has seen the request is the
        // create truly on the wire and can no longer be taken out of the queue.
        auto pushing = _f.engine()->pushPending();
        QVERIFY(_f.tenant().waitForRequests(QStringLiteral("/api/v1/asset/store")));
        finish(repo()->deleteAsset(id));
        QTRY_COMPARE(listed(), QStringList());
        // The fallback of -1 keeps a summary without data from passing as one that counts no
        // assets.
        QTRY_COMPARE(_f.scope().read(fixedAssetSummaryProvider).data.value_or(FixedAssetSummary{.totalAssets = -1}).totalAssets, 0);
        // Holding ends before the held reply is released, so the requests that follow, the delete
        // among them, are answered at once.
        _f.tenant().stopHolding();
        _f.tenant().releaseAll();
        finish(std::move(pushing));
        _f.push();
        const auto deletes = _f.tenant().requestsTo(QStringLiteral("/api/v1/asset/delete"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(server().size(), qsizetype(0));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fixed_assets")), QStringLiteral("0"));
        // A further round checks that the pull does not bring the deleted asset back.
        _f.syncOnce();
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fixed_assets")), QStringLiteral("0"));
        compareWithServer();
    }

    // "_" in a search matches any character; the search and the status apply together; the
    // summary counts disposed assets but leaves them out of both totals.
    void listSearchFilterAndSummary()
    {
        // The three assets cover the three statuses: axb is active after 300 days, a_b gets
        // disposed below, and Desk is fully depreciated at once because its salvage value equals
        // its price.
        create(QStringLiteral("axb"), 1000, 0, 60, 300);
        const QString disposed = create(QStringLiteral("a_b"), 600, 0, 60, 0);
        create(QStringLiteral("Desk"), 500, 500, 60, 0);
        finish(repo()->disposeAsset(disposed));
        QTRY_COMPARE(listed(), QStringList({"Desk", "a_b", "axb"}));

        _f.scope().notifier(fixedAssetSearchProvider)->set(QStringLiteral("a_b"));
        QTRY_COMPARE(listed(), QStringList({"a_b", "axb"}));
        _f.scope().notifier(fixedAssetStatusFilterProvider)->set(AssetStatus::disposed);
        QTRY_COMPARE(listed(), QStringList({"a_b"}));
        // An empty search lifts the text condition, so from here the status filter alone decides
        // what is listed.
        _f.scope().notifier(fixedAssetSearchProvider)->set(QString());
        _f.scope().notifier(fixedAssetStatusFilterProvider)->set(AssetStatus::fullyDepreciated);
        QTRY_COMPARE(listed(), QStringList({"Desk"}));

        // The summary arrives after a delay like the list, and the next line dereferences its
        // data, so the wait has to come first.
        QTRY_VERIFY(_f.scope().read(fixedAssetSummaryProvider).hasData());
        const FixedAssetSummary s = *_f.scope().read(fixedAssetSummaryProvider).data;
        // Counted while the list shows only Desk: the search and the status filter narrow the list
        // but not the summary.
        QCOMPARE(s.totalAssets, 3);
        QCOMPARE(s.activeAssets, 1);
        // axb is worth 1000 less ten months of 1000 / 60, about 833.33, and Desk 500, together
        // about 1333.33. The 600 of the disposed a_b is left out.
        QCOMPARE(s.totalBookValue, Money::fromDoubleKeepingPlaces(1000.0 - 1000.0 / 60 * 10 + 500.0));
        QCOMPARE(s.totalDepreciation, Money::fromDoubleKeepingPlaces(1000.0 / 60 * 10));
    }
};

VELMORA_TEST_GUILESS_MAIN(FixedAssetRepositoryTest)
#include "tst_fixed_asset_repository.moc"
