#pragma once

// A long list held a page at a time, for a screen that shows it through a view that asks for rows
// as they scroll into sight: the window a delivery brings (the list's count and its first rows)
// and the pages read as their rows are first asked for. Only the pages nearest the rows asked for
// last are kept, so a list of any length costs the screen the same few hundred rows.
//
//     RowPages<Product, PosProductQuery> pages(readPage, 120, 6);
//     pages.setWindow(window.query, window.count, std::move(window.rows)); // each delivery
//     const Product *p = pages.at(row); // null while its page is read; rowsArrived follows

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace velmora {

class RowPagesSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The rows from first to last (inclusive) now hold what was read for them.
    void rowsArrived(int first, int last);
};

template <typename Row, typename Query> class RowPages : public RowPagesSignals {
public:
    using PageReader = std::function<QCoro::Task<std::vector<Row>>(Query query, int offset, int limit)>;

    // pageRows: the rows of a page. keptPages: how many pages are held at most.
    RowPages(PageReader reader, int pageRows, int keptPages, QObject *parent = nullptr)
        : RowPagesSignals(parent), _reader(std::move(reader)), _pageRows(std::max(1, pageRows)),
          _keptPages(std::max(2, keptPages))
    {
    }

    // Takes a new delivery: the list's count and its first rows. For the same query the pages
    // held beyond them are kept, shown until they are read again; another query drops them.
    void setWindow(Query query, int count, std::vector<Row> firstRows)
    {
        ++_generation;
        _failed.clear();
        // What is being read was asked for under the last delivery; it is dropped when it arrives.
        _reading.clear();
        if (query == _query) {
            for (auto &[index, page] : _pages)
                page.fresh = false;
        } else {
            _pages.clear();
            _query = std::move(query);
        }
        _count = std::max(0, count);
        const int rows = int(firstRows.size());
        for (int first = 0, index = 0; first < rows; first += _pageRows, ++index) {
            const int last = std::min(rows, first + _pageRows);
            _keep(index, {std::make_move_iterator(firstRows.begin() + first), std::make_move_iterator(firstRows.begin() + last)});
        }
        // Pages beyond the end of a list that became shorter show nothing.
        const int pages = (_count + _pageRows - 1) / _pageRows;
        _pages.erase(_pages.lower_bound(pages), _pages.end());
    }

    const Query &query() const { return _query; }
    int count() const { return _count; }
    int heldPages() const { return int(_pages.size()); }

    // The row at that place; null while its page is being read. A row not held, or held from
    // before the last delivery, has its page read (once at a time).
    const Row *at(int row)
    {
        if (row < 0 || row >= _count)
            return nullptr;
        const int index = row / _pageRows;
        _lastAsked = index;
        const auto found = _pages.find(index);
        if (found == _pages.end() || !found->second.fresh)
            _request(index);
        // A row near the end of its page has the next page read before it scrolls into view (near
        // the start, the one before), so steady scrolling rarely meets a row still empty.
        const int neighbour = row % _pageRows >= _pageRows / 2 ? index + 1 : index - 1;
        if (neighbour >= 0 && neighbour * _pageRows < _count && !_pages.count(neighbour))
            _request(neighbour);
        return held(row);
    }

    // The row at that place when it is held; asks for nothing.
    const Row *held(int row) const
    {
        if (row < 0 || row >= _count)
            return nullptr;
        const auto found = _pages.find(row / _pageRows);
        if (found == _pages.end())
            return nullptr;
        const size_t at = size_t(row % _pageRows);
        return at < found->second.rows.size() ? &found->second.rows[at] : nullptr;
    }

    // The rows held, in the list's order.
    std::vector<Row> heldRows() const
    {
        std::vector<Row> out;
        for (const auto &[index, page] : _pages)
            out.insert(out.end(), page.rows.begin(), page.rows.end());
        return out;
    }

private:
    struct Page {
        std::vector<Row> rows;
        bool fresh = true; // read since the last delivery
    };

    void _request(int page)
    {
        if (!_reader || _reading.count(page) || _failed.count(page))
            return;
        _reading.insert(page);
        _read(QPointer<RowPagesSignals>(this), _reader, _query, _generation, page, page * _pageRows, _pageRows);
    }

    static QCoro::Task<void> _read(QPointer<RowPagesSignals> self, PageReader reader, Query query, quint64 generation,
                                   int page, int offset, int limit)
    {
        std::vector<Row> rows;
        bool failed = false;
        try {
            auto read = reader(std::move(query), offset, limit);
            rows = co_await read;
        } catch (...) {
            failed = true;
            debugLog(QStringLiteral("List"), QStringLiteral("a page of a list could not be read: ") +
                                                 exceptionText(std::current_exception()));
        }
        auto *pages = static_cast<RowPages *>(self.data());
        if (!pages || pages->_generation != generation)
            co_return;
        pages->_reading.erase(page);
        if (failed) {
            pages->_failed.insert(page);
            co_return;
        }
        pages->_keep(page, std::move(rows));
        const int last = std::min(pages->_count, offset + limit) - 1;
        if (last >= offset)
            Q_EMIT pages->rowsArrived(offset, last);
    }

    void _keep(int page, std::vector<Row> rows)
    {
        Page &kept = _pages[page];
        kept.rows = std::move(rows);
        kept.fresh = true;
        // The page farthest from the rows asked for last goes: the rows in view are near them (a
        // view painted in part after a scroll asks only for the rows it uncovered, so the pages
        // still in view need not be the ones asked for most recently).
        while (int(_pages.size()) > _keptPages) {
            auto farthest = std::max_element(_pages.begin(), _pages.end(), [this](const auto &a, const auto &b) {
                return std::abs(a.first - _lastAsked) < std::abs(b.first - _lastAsked);
            });
            _pages.erase(farthest);
        }
    }

    PageReader _reader;
    int _pageRows;
    int _keptPages;
    Query _query{};
    int _count = 0;
    quint64 _generation = 0;
    int _lastAsked = 0; // the page of the row asked for last
    std::map<int, Page> _pages;
    std::set<int> _reading;
    std::set<int> _failed; // not asked for again until the next delivery
};

} // namespace velmora
