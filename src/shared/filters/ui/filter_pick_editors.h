#pragma once

// The editors of a filter sheet's rows that pick among items: a pick list over items the screen
// gives and a chip list over a live lookup stream. Labels are Arabic when the layout runs right to
// left, English otherwise. Controlled as the other editors are (filter_criterion_editors.h).

#include "core/db/query_executor.h"
#include "shared/filters/filter_vocabulary.h"
#include "shared/filters/ui/flow_layout.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace velmora {

class VChip;

// One item of the multi-select blocks.
struct FilterPickItem {
    QString id;
    QString label;
};

// The selected items first, then the unselected ones matching the search, at most 8 rows and a
// line saying how many more there are.
class FilterMultiPickListBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxRows = 8;

    FilterMultiPickListBase(std::vector<FilterPickItem> items, TextFilter search, QStringList selectedIds,
                            std::function<void(QString)> onToggle, QString emptyText, QWidget *parent = nullptr);

    void setItems(std::vector<FilterPickItem> items);
    void setSearch(TextFilter search);
    void setSelectedIds(QStringList ids);
    // The items shown as rows, in order, and how many more matched.
    std::vector<FilterPickItem> shownItems() const;
    int hiddenCount() const;
    QString moreText() const;
    QString emptyText() const { return _emptyText; }
    // The row widget of an item that is shown.
    QWidget *rowFor(const QString &id) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    std::vector<FilterPickItem> _ordered() const;
    void _rebuild();
    std::vector<FilterPickItem> _items;
    TextFilter _search;
    QStringList _selected;
    std::function<void(QString)> _onToggle;
    QString _emptyText;
    QVBoxLayout *_rows;
};

template <typename T> class FilterMultiPickList : public FilterMultiPickListBase {
public:
    FilterMultiPickList(const std::vector<T> &items, TextFilter search, QStringList selectedIds,
                        std::function<QString(const T &)> labelOf, std::function<QString(const T &)> idOf,
                        std::function<void(QString)> onToggle, QString emptyText, QWidget *parent = nullptr)
        : FilterMultiPickListBase(convert(items, labelOf, idOf), std::move(search), std::move(selectedIds),
                                  std::move(onToggle), std::move(emptyText), parent)
        , _labelOf(std::move(labelOf))
        , _idOf(std::move(idOf))
    {
    }
    void setSourceItems(const std::vector<T> &items) { setItems(convert(items, _labelOf, _idOf)); }

    static std::vector<FilterPickItem> convert(const std::vector<T> &items, const std::function<QString(const T &)> &labelOf,
                                               const std::function<QString(const T &)> &idOf)
    {
        std::vector<FilterPickItem> out;
        out.reserve(items.size());
        for (const auto &item : items)
            out.push_back({idOf(item), labelOf(item)});
        return out;
    }

private:
    std::function<QString(const T &)> _labelOf;
    std::function<QString(const T &)> _idOf;
};

// Chips over a live list of lookup records: the selected first (in the stream's order), then the
// others by label; 10 at most until "show more" is pressed.
class FilterLookupMultiSelectBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int collapsedCount = 10;
    using Source = std::function<WatchSubscription(std::function<void(std::vector<FilterPickItem>)> onItems)>;

    FilterLookupMultiSelectBase(Source source, QStringList selectedIds, std::function<void(QStringList)> onChange,
                                QString emptyText, QWidget *parent = nullptr);

    void setSelectedIds(QStringList ids);
    QStringList selectedIds() const { return _selected; }
    bool showsAll() const { return _showAll; }
    // The labels of the chips shown, in order, and the show-more chip (null when there is none).
    QStringList shownLabels() const;
    VChip *chipFor(const QString &id) const;
    VChip *showMoreChip() const { return _more; }
    bool showsEmptyText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void _rebuild();
    std::optional<std::vector<FilterPickItem>> _latest;
    QStringList _selected;
    std::function<void(QStringList)> _onChange;
    QString _emptyText;
    bool _showAll = false;
    FlowLayout *_flow;
    VChip *_more = nullptr;
    WatchSubscription _subscription;
};

template <typename T> class FilterLookupMultiSelect : public FilterLookupMultiSelectBase {
public:
    using ItemsSource = std::function<WatchSubscription(std::function<void(std::vector<T>)> onItems)>;

    FilterLookupMultiSelect(ItemsSource source, std::function<QString(const T &)> labelOf,
                            std::function<QString(const T &)> idOf, QStringList selectedIds,
                            std::function<void(QStringList)> onChange, QString emptyText, QWidget *parent = nullptr)
        : FilterLookupMultiSelectBase(
              [source, labelOf, idOf](std::function<void(std::vector<FilterPickItem>)> onItems) {
                  return source([onItems, labelOf, idOf](std::vector<T> items) {
                      std::vector<FilterPickItem> out;
                      out.reserve(items.size());
                      for (const auto &item : items)
                          out.push_back({idOf(item), labelOf(item)});
                      onItems(std::move(out));
                  });
              },
              std::move(selectedIds), std::move(onChange), std::move(emptyText), parent)
    {
    }
};

} // namespace velmora
