// The grid's list held a page at a time: a row's page is read once when it is first asked for,
// only a few pages are held however far the cashier scrolls, and a new delivery neither loses
// what is shown nor lets an older read overwrite it.
#include "features/pos/providers/pos_product_pages.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace velmora;

namespace {

constexpr int kPage = 10;

Product product(int row, const QString &label = QStringLiteral("v1"))
{
    Product p;
    p.id = QStringLiteral("p-%1").arg(row);
    p.name = label;
    return p;
}

// A list of `rows` products, read after a short wait as the database thread answers. Counts the
// reads of each offset; `label` names what the list holds now (a later write changes it).
struct FakeList {
    int rows = 1000;
    QString label = QStringLiteral("v1");
    std::map<int, int> reads;

    PosProductPages::PageReader reader()
    {
        return [this](PosProductQuery, int offset, int limit) { return read(this, offset, limit, label); };
    }
    static QCoro::Task<std::vector<Product>> read(FakeList *list, int offset, int limit, QString label)
    {
        ++list->reads[offset];
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        std::vector<Product> out;
        for (int row = offset; row < std::min(list->rows, offset + limit); ++row)
            out.push_back(product(row, label));
        co_return out;
    }
    PosProductWindow window(const PosProductQuery &query = {}) const
    {
        PosProductWindow w{query, rows, {}};
        for (int row = 0; row < std::min(rows, kPage); ++row)
            w.rows.push_back(product(row, label));
        return w;
    }
};

} // namespace

class PosProductPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aRowsPageIsReadOnceWhenAskedFor()
    {
        FakeList list;
        PosProductPages pages(list.reader(), kPage, 6);
        pages.setWindow(list.window());
        QCOMPARE(pages.count(), 1000);
        QVERIFY(pages.at(3));
        QVERIFY(list.reads.empty());

        QSignalSpy arrived(&pages, &PosProductPages::rowsArrived);
        // Rows in the first half of their page: the page before it is read ahead.
        QVERIFY(!pages.at(502));
        QVERIFY(!pages.at(504));
        QCOMPARE(list.reads, (std::map<int, int>{{490, 1}, {500, 1}}));
        QVERIFY(QTest::qWaitFor([&] { return pages.held(504) != nullptr; }));
        QCOMPARE(pages.held(504)->id, QStringLiteral("p-504"));
        QVERIFY(QTest::qWaitFor([&] { return arrived.size() == 2; }));
        QVERIFY(arrived.contains(QVariantList{500, 509}));
        QCOMPARE(list.reads, (std::map<int, int>{{490, 1}, {500, 1}}));
    }

    // However far the list is scrolled, only the pages nearest the rows asked for last are held,
    // and those include every page in view.
    void onlyAFewPagesAreHeld()
    {
        FakeList list;
        PosProductPages pages(list.reader(), kPage, 4);
        pages.setWindow(list.window());
        for (int row = 0; row < 400; row += 3) {
            pages.at(row);
            QVERIFY(QTest::qWaitFor([&] { return pages.held(row) != nullptr; }));
            QVERIFY2(pages.heldPages() <= 4, qPrintable(QString::number(pages.heldPages())));
            // The rows above it that a view of three pages still shows.
            for (int above = std::max(0, row - 2 * kPage); above <= row; ++above)
                QVERIFY2(pages.held(above), qPrintable(QStringLiteral("row %1 dropped at %2").arg(above).arg(row)));
        }
        QVERIFY(pages.heldProducts().size() <= size_t(4 * kPage));
    }

    // A write delivers the list again: the pages held keep showing their rows until they are
    // read again, and the read started before the delivery does not overwrite the newer rows.
    void aDeliveryKeepsThePagesShownUntilReadAgain()
    {
        FakeList list;
        PosProductPages pages(list.reader(), kPage, 6);
        pages.setWindow(list.window());
        pages.at(255);
        QVERIFY(QTest::qWaitFor([&] { return pages.held(255) != nullptr; }));
        pages.at(355); // read before the write, answered after it
        list.label = QStringLiteral("v2");
        pages.setWindow(list.window());
        QCOMPARE(pages.held(0)->name, QStringLiteral("v2"));
        QVERIFY2(pages.held(255), "the delivery dropped a page in view");
        QCOMPARE(pages.held(255)->name, QStringLiteral("v1"));
        QTest::qWait(30);
        QVERIFY2(!pages.held(355), "a page read before the delivery was taken after it");

        pages.at(255);
        QVERIFY(QTest::qWaitFor([&] { return pages.held(255)->name == QStringLiteral("v2"); }));
        QCOMPARE(list.reads[250], 2);
    }

    void anotherQueryDropsThePages_data()
    {
        QTest::addColumn<PosProductQuery>("next");
        QTest::addColumn<int>("count");
        QTest::newRow("a search") << PosProductQuery{QStringLiteral("tea"), {}} << 1000;
        QTest::newRow("a category") << PosProductQuery{QString(), {QStringLiteral("c-1")}} << 1000;
        QTest::newRow("the same query, shorter") << PosProductQuery{} << 200;
    }
    void anotherQueryDropsThePages()
    {
        QFETCH(PosProductQuery, next);
        QFETCH(int, count);
        FakeList list;
        PosProductPages pages(list.reader(), kPage, 6);
        pages.setWindow(list.window());
        pages.at(555);
        QVERIFY(QTest::qWaitFor([&] { return pages.held(555) != nullptr; }));
        list.rows = count;
        pages.setWindow(list.window(next));
        QCOMPARE(pages.count(), count);
        QVERIFY(pages.held(0));
        QVERIFY(!pages.held(555));
        QCOMPARE(pages.heldProducts().size(), size_t(kPage));
    }
};

VELMORA_TEST_GUILESS_MAIN(PosProductPagesTest)
#include "tst_pos_product_pages.moc"
