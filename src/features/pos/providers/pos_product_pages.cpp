#include "features/pos/providers/pos_product_pages.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <QPointer>

#include <algorithm>

namespace velmora {

PosProductPages::PosProductPages(PageReader reader, int pageRows, int keptPages, QObject *parent)
    : QObject(parent), _reader(std::move(reader)), _pageRows(std::max(1, pageRows)), _keptPages(std::max(2, keptPages))
{
}

void PosProductPages::setWindow(PosProductWindow window)
{
    ++_generation;
    _failed.clear();
    // What is being read was asked for under the last delivery; it is dropped when it arrives.
    _reading.clear();
    if (window.query == _query) {
        for (auto &[index, page] : _pages)
            page.fresh = false;
    } else {
        _pages.clear();
        _query = std::move(window.query);
    }
    _count = std::max(0, window.count);
    // The window's rows are the list's first: they fill the first pages afresh.
    const int rows = int(window.rows.size());
    for (int first = 0, index = 0; first < rows; first += _pageRows, ++index) {
        const int last = std::min(rows, first + _pageRows);
        _keep(index, {std::make_move_iterator(window.rows.begin() + first), std::make_move_iterator(window.rows.begin() + last)}, true);
    }
    // Pages beyond the end of a list that became shorter show nothing.
    const int pages = (_count + _pageRows - 1) / _pageRows;
    _pages.erase(_pages.lower_bound(pages), _pages.end());
}

const Product *PosProductPages::held(int row) const
{
    if (row < 0 || row >= _count)
        return nullptr;
    const auto found = _pages.find(row / _pageRows);
    if (found == _pages.end())
        return nullptr;
    const size_t at = size_t(row % _pageRows);
    return at < found->second.rows.size() ? &found->second.rows[at] : nullptr;
}

const Product *PosProductPages::at(int row)
{
    if (row < 0 || row >= _count)
        return nullptr;
    const int index = row / _pageRows;
    _lastAsked = index;
    const auto found = _pages.find(index);
    if (found == _pages.end() || !found->second.fresh)
        _request(index);
    // A card near the end of its page has the next page read before it scrolls into view (the
    // start of a page, the one before), so steady scrolling rarely meets a card still empty.
    const int within = row % _pageRows;
    const int neighbour = within >= _pageRows / 2 ? index + 1 : index - 1;
    if (neighbour >= 0 && neighbour * _pageRows < _count && !_pages.count(neighbour))
        _request(neighbour);
    return held(row);
}

std::vector<Product> PosProductPages::heldProducts() const
{
    std::vector<Product> out;
    for (const auto &[index, page] : _pages)
        out.insert(out.end(), page.rows.begin(), page.rows.end());
    return out;
}

void PosProductPages::_request(int page)
{
    if (!_reader || _reading.count(page) || _failed.count(page))
        return;
    _reading.insert(page);
    auto reading = _read(QPointer<PosProductPages>(this), _reader, _query, _generation, page, page * _pageRows, _pageRows);
    Q_UNUSED(reading);
}

QCoro::Task<void> PosProductPages::_read(QPointer<PosProductPages> self, PageReader reader, PosProductQuery query,
                                         quint64 generation, int page, int offset, int limit)
{
    std::vector<Product> rows;
    bool failed = false;
    try {
        auto read = reader(std::move(query), offset, limit);
        rows = co_await read;
    } catch (...) {
        failed = true;
        debugLog(QStringLiteral("POS"), QStringLiteral("a page of the product grid could not be read: ") +
                                            exceptionText(std::current_exception()));
    }
    if (!self || self->_generation != generation)
        co_return;
    self->_reading.erase(page);
    if (failed) {
        self->_failed.insert(page);
        co_return;
    }
    self->_keep(page, std::move(rows), true);
    const int first = offset;
    const int last = std::min(self->_count, offset + limit) - 1;
    if (last >= first)
        Q_EMIT self->rowsArrived(first, last);
}

void PosProductPages::_keep(int page, std::vector<Product> rows, bool fresh)
{
    Page &kept = _pages[page];
    kept.rows = std::move(rows);
    kept.fresh = fresh;
    // The page farthest from the rows asked for last goes: the cards in view are near them (a
    // view painted in part after a scroll asks only for the rows it uncovered, so the pages
    // still in view are not the ones asked for most recently).
    while (int(_pages.size()) > _keptPages) {
        auto farthest = std::max_element(_pages.begin(), _pages.end(), [this](const auto &a, const auto &b) {
            return std::abs(a.first - _lastAsked) < std::abs(b.first - _lastAsked);
        });
        _pages.erase(farthest);
    }
}

} // namespace velmora
