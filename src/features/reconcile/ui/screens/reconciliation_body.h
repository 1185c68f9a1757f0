#pragma once

// The report body of the reconciliation page: one scrolling list holding the summary header, the
// category chips, the entity chips and a card per divergence that passes both filters (or the
// in-sync banner when none does), then room to scroll the last card clear of the action bar.
// Only the rows in view have widgets, so a report of 100,000 divergences opens and scrolls at the
// cost of one screenful.

#include "features/reconcile/data/divergence_model.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class AdaptiveItemGridBase;
class VChip;

// The indexes of the report's divergences that pass both filters (none passes every value), in
// report order.
std::vector<int> passingDivergences(const DivergenceReport &report, const std::optional<QString> &entity,
                                    const std::optional<DivergenceCategory> &category);

class _Body : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::optional<DivergenceCategory>)> onCategory;
        std::function<void(std::optional<QString>)> onEntity;
        std::function<void(const Divergence &)> onOpen;
        // Only safe divergences get a fix button.
        std::function<void(const Divergence &)> onFix;
    };

    enum class RowKind { header, categories, entities, card, inSync, tail };
    struct Row {
        RowKind kind = RowKind::card;
        int index = -1; // the divergence's index in the report, for a card

        bool operator==(const Row &) const = default;
    };

    _Body(std::shared_ptr<const DivergenceReport> report, Actions actions, std::optional<QString> entity = std::nullopt,
          std::optional<DivergenceCategory> category = std::nullopt, QWidget *parent = nullptr);

    // Shows the divergences that pass these filters; the chips follow them. The rows that stay in
    // view keep their widgets.
    void setFilters(std::optional<QString> entity, std::optional<DivergenceCategory> category);
    const std::vector<int> &shown() const { return _shown; }
    // The list's rows: the header and the chip rows, a card per shown divergence (or the in-sync
    // banner), then the tail.
    int rowCount() const;
    Row row(int position) const;
    const std::shared_ptr<const DivergenceReport> &report() const { return _report; }
    AdaptiveItemGridBase *list() const { return _list; }
    // The chips now built (their rows are in view).
    QList<VChip *> categoryChips() const;
    QList<VChip *> entityChips() const;
    bool showsInSyncBanner() const;

    static constexpr int tailSpace = 96;

private:
    // The list's row of a divergence shown now, or -1.
    int _positionOf(int index) const;
    void _makeKeys();
    void _filter();
    void _selectChips();
    // What a card's tap and fix button do (no fix unless the divergence is safe).
    std::pair<std::function<void()>, std::function<void()>> _cardActions(int index) const;
    QWidget *_build(const Row &row, QWidget *parent);
    QWidget *_categoryChips(QWidget *parent);
    QWidget *_entityChips(QWidget *parent);

    std::shared_ptr<const DivergenceReport> _report;
    Actions _actions;
    std::optional<QString> _entity;
    std::optional<DivergenceCategory> _category;
    // Each divergence's entity (its place in _entities) and category in one small number, so that
    // a filter compares numbers instead of names; made by the first filter, empty when the report
    // has too many entities.
    std::vector<quint16> _keys;
    bool _keysMade = false;
    std::vector<QString> _entities;
    // What each chip sets, in the chips' order ("الكل" and "كل الكيانات" first); an entity's with its count.
    std::vector<std::optional<DivergenceCategory>> _categoryValues;
    std::vector<std::pair<std::optional<QString>, int>> _entityValues;
    std::vector<int> _shown;
    int _leading = 1; // the rows before the first card
    AdaptiveItemGridBase *_list = nullptr;
};

} // namespace velmora
