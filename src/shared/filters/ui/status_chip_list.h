#pragma once

// A filterable list narrowed by one status at a time: a strip of chips in place of presets and
// criteria, the rows of a snapshot provider, and a button at the end corner (and on the empty
// face) that starts a new row. A screen of this kind says its chips, its card, what its snapshot
// holds and where a new row starts.

#include "shared/filters/ui/filterable_list_frame.h"
#include "shared/filters/ui/status_chip_strip.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"
#include "core/utils/while_alive.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

template <typename Row>
class StatusChipList : public FilterableListFrame {
public:
    QList<VChip *> filterChips() const { return _chips; }
    VButton *newButton() const { return _new; }

protected:
    StatusChipList(FilterableListLook look, QWidget *parent) : FilterableListFrame(std::move(look), parent) {}

    // `count` chips in a strip named `name`; tapping the i-th calls `choose(i)`.
    void _buildStatusChips(const QString &name, QMargins margins, int count, std::function<void(int)> choose)
    {
        _strip = new StatusChipStrip(name, 48, margins, this);
        for (int i = 0; i < count; ++i) {
            auto *chip = new VChip(QString(), {.onTap = [choose, i] { choose(i); }}, _strip->row());
            _chips << chip;
            _strip->addChip(chip);
        }
    }
    // A chip per value in a strip named `name`, the i-th setting the status `filter` holds to
    // values[i] (none: every status), and marked while the filter holds its value.
    template <typename Filter>
    void _buildFilterChips(const QString &name, QMargins margins, std::vector<std::optional<QString>> values, const Filter &filter)
    {
        auto shared = std::make_shared<const std::vector<std::optional<QString>>>(std::move(values));
        const Filter *provider = &filter;
        _buildStatusChips(name, margins, int(shared->size()), whileAlive(this, [this, shared, provider](int i) {
                              if (_providerScope())
                                  _providerScope()->notifier(*provider)->set((*shared)[size_t(i)]);
                          }));
        if (auto *scope = _providerScope())
            scope->watch(this, filter,
                         std::function<void(const std::optional<QString> &)>(whileAlive(this, [this, shared](const std::optional<QString> &chosen) {
                             _showChosenChip([&](int i) { return (*shared)[size_t(i)] == chosen; });
                         })));
    }
    // Below the chips; the button floats over the grid's end corner.
    void _placeGridAndNewButton(AdaptiveItemGrid<Row> *grid, const QString &newName)
    {
        _placeChipsAndGrid(_strip, grid);
        _new = new VButton(QString(), whileAlive(this, [this] { _newTapped(); }),
                           {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
        _new->setObjectName(newName);
        _keepAtEndCorner(_new);
    }
    void _showChosenChip(const std::function<bool(int)> &chosen)
    {
        for (int i = 0; i < _chips.size(); ++i)
            _chips[i]->setSelected(chosen(i));
    }
    // The chips' labels in their order, the new button's, and the empty face's line of help.
    void _retranslateChips(const QStringList &labels, const QString &newLabel, const QString &emptyLine)
    {
        for (int i = 0; i < _chips.size() && i < labels.size(); ++i)
            _chips[i]->setLabel(labels[i]);
        _new->setLabel(newLabel);
        if (emptyState()->subtitleText())
            emptyState()->subtitleText()->setText(emptyLine);
        if (emptyState()->actionButton())
            emptyState()->actionButton()->setLabel(newLabel);
        FilterableListFrame::_retranslate();
    }
    // The snapshot's rows, or its loading or failure face while it has none.
    template <typename Snapshot>
    void _showSnapshot(const Snapshot &snapshot)
    {
        if (!snapshot.data) {
            if (snapshot.error)
                _showFailure(*snapshot.error);
            else
                _showLoading();
            return;
        }
        _rows = *snapshot.data;
        static_cast<AdaptiveItemGrid<Row> *>(grid())->setItems(_rows);
        _showAnswer(_rows.empty());
    }
    const std::vector<Row> &_shownRows() const { return _rows; }

    virtual void _newTapped() = 0;

    // The chips narrow the list; there is no filter of presets.
    bool _filterIsEmpty() const override { return true; }
    QString _filterJson() const override { return QStringLiteral("{}"); }
    void _applyFilterJson(const QString &) override {}
    void _filterActionTapped() override {}
    void _emptyActionTapped() override { _newTapped(); }

private:
    StatusChipStrip *_strip = nullptr;
    QList<VChip *> _chips;
    VButton *_new = nullptr;
    std::vector<Row> _rows;
};

} // namespace velmora
