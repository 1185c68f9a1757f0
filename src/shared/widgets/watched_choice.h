#pragma once

// The choice of a row from a watched list (a category, a brand, a unit, a parent) on a form: a thin
// bar that shows while the rows load, over the dropdown that offers them once they are there.

#include "core/db/stream_notifier.h"
#include "shared/widgets/v_dropdown_field.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QProgressBar;
class QVBoxLayout;
class QWidget;

namespace velmora {

// A thin bar without an end, `height` high, for a part whose rows are still on their way.
QProgressBar *thinBusyBar(QWidget *parent, const char *name, int height = 3);

// A dropdown's value as an optional id: none for the item without a value.
std::optional<QString> choiceId(const QVariant &value);

// The bar named `progressName` over the dropdown named `name` (labelled by `options`), both at the
// foot of `column`; every pick hands `chosen` the id picked.
std::pair<QProgressBar *, VDropdownField *> addWatchedChoice(QVBoxLayout *column, QWidget *parent, const char *progressName,
                                                             const char *name, VDropdownFieldOptions options,
                                                             std::function<void(std::optional<QString>)> chosen);

// Shows the bar alone while the rows load, the dropdown alone once they are there, and neither
// after a failed read; true when the dropdown shows.
bool showWatchedChoice(QProgressBar *progress, VDropdownField *choice, bool loading, bool ready);

// Offers `first` (no value) and one entry per row, with `selected` marked.
template <typename Row, typename Label>
void offerChoices(VDropdownField *choice, const QString &first, const std::vector<Row> &rows, const Label &label,
                  const std::optional<QString> &selected)
{
    QList<VDropdownItem> items{{first, QVariant()}};
    for (const Row &row : rows)
        items.append({label(row), row.id});
    choice->setItems(items);
    choice->setValue(selected ? QVariant(*selected) : QVariant());
}

// The bar while the rows load, the dropdown once they are there, offering them as offerChoices
// does; a failed read shows neither. `shown` narrows the rows offered.
template <typename Row>
void fillWatchedChoice(QProgressBar *progress, VDropdownField *choice, const StreamSnapshot<std::vector<Row>> &rows,
                       const QString &first, const std::function<QString(const Row &)> &label,
                       const std::optional<QString> &selected,
                       const std::function<std::vector<Row>(const std::vector<Row> &)> &shown = {})
{
    if (showWatchedChoice(progress, choice, rows.isLoading(), rows.data && !rows.error))
        offerChoices(choice, first, shown ? shown(*rows.data) : *rows.data, label, selected);
}

} // namespace velmora
