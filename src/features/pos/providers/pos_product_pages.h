#pragma once

// The sale screen's grid list held a page at a time: the window a delivery brings (the count and
// the first rows) and the pages read as the cards scroll into view. Only the pages used last are
// kept, so a catalogue of any size costs the grid the same few hundred products.

#include "features/pos/data/pos_repository.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace velmora {

class PosProductPages : public QObject {
    Q_OBJECT
public:
    using PageReader = std::function<QCoro::Task<std::vector<Product>>(PosProductQuery query, int offset, int limit)>;

    // pageRows: the rows of a page, as many as a window brings. keptPages: how many pages are
    // held at most.
    PosProductPages(PageReader reader, int pageRows, int keptPages, QObject *parent = nullptr);

    // Takes a new delivery. For the same query the pages held beyond the window are kept, shown
    // until they are read again; another query drops them.
    void setWindow(PosProductWindow window);
    const PosProductQuery &query() const { return _query; }
    int count() const { return _count; }
    // The product at that row; null while its page is being read. A row not held, or held from
    // before the last delivery, has its page read (once at a time).
    const Product *at(int row);
    // The product at that row when it is held; asks for nothing.
    const Product *held(int row) const;
    // The products held, in the list's order.
    std::vector<Product> heldProducts() const;
    int heldPages() const { return int(_pages.size()); }

Q_SIGNALS:
    // The rows from first to last (inclusive) now hold what was read for them.
    void rowsArrived(int first, int last);

private:
    struct Page {
        std::vector<Product> rows;
        bool fresh = true; // read since the last delivery
    };
    void _request(int page);
    static QCoro::Task<void> _read(QPointer<PosProductPages> self, PageReader reader, PosProductQuery query,
                                   quint64 generation, int page, int offset, int limit);
    void _keep(int page, std::vector<Product> rows, bool fresh);

    PageReader _reader;
    int _pageRows;
    int _keptPages;
    PosProductQuery _query;
    int _count = 0;
    quint64 _generation = 0;
    int _lastAsked = 0; // the page of the row asked for last
    std::map<int, Page> _pages;
    std::set<int> _reading;
    std::set<int> _failed; // not asked for again until the next delivery
};

} // namespace velmora
