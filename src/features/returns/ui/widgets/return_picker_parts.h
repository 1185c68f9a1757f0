#pragma once

// What the return pickers are built of: the sheet's column, its title, the search box, the face
// shown when no row is left, how the sheet rises and how it closes with the record chosen, and
// the searched picker made of them. A picker says only its records, its rows and its texts.

#include "features/returns/ui/widgets/return_pick_list.h"
#include "shared/widgets/v_modal.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace velmora {

class VText;
class VTextField;

namespace ReturnPicker {

QVBoxLayout *column(QWidget *sheet);
// `name` may be null where nothing looks the title up.
VText *heading(QWidget *sheet, const QString &text, int weight, const char *name = nullptr);
VTextField *search(QWidget *sheet, const char *name, std::function<void(const QString &)> onChanged);
VText *emptyFace(QWidget *sheet, const QString &text, const char *name);
// The rows, or the empty face when there are none.
void showRows(ReturnPickList *list, VText *empty, std::vector<ReturnPickRow> rows);

// A short list rises to half the window (at most 85 %), a searched one to 70 % (at most 95 %).
enum class Height { half, tall };
// Opens `sheet` over `context`, in the context's reading direction.
void rise(QWidget *context, QWidget *sheet, Height height);

// None when the sheet is closed without a choice.
template <typename T>
QCoro::Task<std::optional<T>> awaitChoice(QWidget *sheet)
{
    VModalLayer *layer = VModalLayer::of(sheet);
    if (!layer)
        co_return std::nullopt;
    auto waiting = layer->awaitResult<T>();
    co_return co_await waiting;
}

// Closes the sheet with the record at `index`; an index outside the records does nothing.
template <typename T>
void finish(QWidget *sheet, const std::vector<T> &records, int index)
{
    if (index < 0 || index >= int(records.size()))
        return;
    if (VModalLayer *layer = VModalLayer::of(sheet))
        layer->finish(records[size_t(index)]);
}

} // namespace ReturnPicker

// A picker whose rows a search narrows: the search box over the face shown when no row is left
// and the list. The sheet says its records, the rows a query leaves (setQuery) and its choice.
class ReturnSearchPicker : public QWidget {
public:
    VTextField *searchField() const { return _search; }
    ReturnPickList *list() const { return _list; }
    VText *emptyText() const { return _empty; }
    virtual void setQuery(const QString &query) = 0;

protected:
    struct Names {
        const char *search;
        const char *empty;
        const char *list;
    };

    explicit ReturnSearchPicker(QWidget *parent) : QWidget(parent) {}
    // Adds the search, the empty face and the list to the column; a picked row's index goes to
    // `onPick`.
    void addSearchedList(QVBoxLayout *column, const QString &emptyText, Names names, std::function<void(int)> onPick);
    void showRows(std::vector<ReturnPickRow> rows) { ReturnPicker::showRows(_list, _empty, std::move(rows)); }

private:
    VTextField *_search = nullptr;
    ReturnPickList *_list = nullptr;
    VText *_empty = nullptr;
};

} // namespace velmora
