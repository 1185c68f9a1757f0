#pragma once

// Chooses a line of the sale a return is made against, among what that sale has left to give
// back: a return of a sale takes back only what the sale sold. Each row shows what is left of the
// line and what it comes back at. The sheet rises to half the window and may take up to 85 % of it.

#include "features/returns/data/return_item_input.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class ReturnPickList;

class ReturnSaleLinePickerSheet : public QWidget {
    Q_OBJECT
public:
    // `lines`: what each line of the sale has left, at what it was paid (saleLinesLeft).
    explicit ReturnSaleLinePickerSheet(std::vector<ReturnItemInput> lines, QWidget *parent = nullptr);

    static ReturnSaleLinePickerSheet *open(QWidget *context, std::vector<ReturnItemInput> lines);
    // None when the sheet is closed without a choice.
    static QCoro::Task<std::optional<ReturnItemInput>> show(QWidget *context, std::vector<ReturnItemInput> lines);

    ReturnPickList *list() const { return _list; }
    void choose(int index);

private:
    std::vector<ReturnItemInput> _lines;
    ReturnPickList *_list;
};

} // namespace velmora
