/*
 * Lays out the scrolling body of a divergence report: a summary, up to two rows of filter chips,
 * the divergence cards and a space at the end. The report does not change; a filter changes
 * _shown, the ascending indexes of the divergences that pass. rowCount() and row() turn those into
 * list positions, and _build() makes the widget for a position when the grid asks. A tapped chip
 * just calls the owner's handler; the filter changes when setFilters() is called, which reuses the
 * widgets already built. To filter fast, _makeKeys() packs entity and category into one number per
 * divergence.
 */
#include "features/reconcile/ui/screens/reconciliation_body.h"

#include "features/reconcile/ui/widgets/divergence_card.h"
#include "features/reconcile/ui/widgets/reconcile_ui.h"
#include "features/reconcile/ui/widgets/summary_header.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sideways_scroll.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

const QString kScreenKey = QStringLiteral("reconciliation");
constexpr int kInSyncHeight = 320;

// A row of chips that scrolls sideways when it does not fit.
QWidget *chipRow(const QList<VChip *> &chips, const QString &name, QWidget *parent)
{
    // The chips arrive without a parent and take this widget as theirs, in the order given.
    // chipsOf() later reads them back as its direct children, in that same order.
    auto *content = new QWidget(parent);
    auto *row = rowIn(content, QMargins(0, 2, 0, 2), 8);
    int height = 0;
    for (VChip *chip : chips) {
        chip->setParent(content);
        row->addWidget(chip);
        height = std::max(height, chip->sizeHint().height());
    }
    row->addStretch(1);
    // The tallest chip sets the height; the 4 is the row's margin of 2 above and 2 below.
    QScrollArea *scroll = sidewaysScroll(content, height + 4, parent);
    scroll->setObjectName(name);
    // Half the bar's height more: a bar shown under the chips leaves them whole.
    scroll->setFixedHeight(height + 4 + scroll->horizontalScrollBar()->sizeHint().height() / 2);
    return scroll;
}

// The list of the body: the kit's grid, told the number of rows and how to build one, so that a
// filter change hands it the new count instead of a row per divergence.
class BodyList : public AdaptiveItemGridBase {
public:
    using AdaptiveItemGridBase::AdaptiveItemGridBase;
    using AdaptiveItemGridBase::setSource;
};

// A 16-bit key holds the category in its low 3 bits and the entity's number in the 13 above. The
// assertion fails the build when there are more than 8 categories, which would spill into the
// entity's bits.
constexpr int kCategoryBits = 3;
static_assert(kDivergenceCategoryCount <= 1 << kCategoryBits);
// 0xffff >> 3 is 8191, so entity numbers run from 0 to 8190. The largest key is 8190 << 3 | 7 =
// 65527, which still fits.
constexpr int kMaxEntities = 0xffff >> kCategoryBits;

} // namespace

// The plain way to filter, comparing names and categories directly; _filter() falls back on it
// when there are no keys. An absent filter lets everything through, and the indexes come out
// ascending, as _positionOf() needs.
std::vector<int> passingDivergences(const DivergenceReport &report, const std::optional<QString> &entity,
                                    const std::optional<DivergenceCategory> &category)
{
    std::vector<int> out;
    const auto &all = report.divergences;
    if (!entity && !category) {
        out.resize(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            out[i] = int(i);
        return out;
    }
    out.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const Divergence &d = all[i];
        if ((!category || d.category == *category) && (!entity || d.entity == *entity))
            out.push_back(int(i));
    }
    return out;
}

_Body::_Body(std::shared_ptr<const DivergenceReport> report, Actions actions, std::optional<QString> entity,
             std::optional<DivergenceCategory> category, QWidget *parent)
    : QWidget(parent), _report(std::move(report)), _actions(std::move(actions)), _entity(std::move(entity)), _category(category)
{
    setObjectName(QStringLiteral("reconcileBody"));
    const DivergenceSummary &summary = _report->summary;

    // The first value has no category and stands for "all". If no category has a count above zero
    // it remains the sole entry, and the chip row is left out.
    _categoryValues.push_back(std::nullopt);
    for (const auto &[value, count] : summary.byCategory) {
        if (count > 0)
            _categoryValues.push_back(value);
    }
    std::vector<std::pair<QString, int>> entities = summary.byEntity;
    // Entities with the most divergences come first; the stable sort keeps the summary's order
    // among equal counts.
    std::stable_sort(entities.begin(), entities.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    _entityValues.emplace_back(std::nullopt, 0);
    for (const auto &[name, count] : entities)
        _entityValues.emplace_back(name, count);
    // The number of fixed rows before the cards: the header, plus one for each chip row that
    // exists. It depends on the summary and not on the filter, so it stays between 1 and 3 and the
    // chip rows keep their positions.
    _leading = 1 + (_categoryValues.size() > 1 ? 1 : 0) + (summary.byEntity.empty() ? 0 : 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new BodyList(kScreenKey, this);
    grid->setPadding(QMarginsF(16, 16, 16, 0));
    _list = grid;
    layout->addWidget(grid);
    // Has to run before setSource(), because rowCount() and row() read _shown.
    _filter();
    grid->setSource(rowCount(), [this](int position, QWidget *p) { return _build(row(position), p); });
}

int _Body::rowCount() const
{
    // With no card to show, one place is still counted for the banner, and the last 1 is the space
    // at the end. With 3 leading rows, 5 cards make 3 + 5 + 1 = 9 rows and none make 5.
    return _leading + std::max<int>(1, int(_shown.size())) + 1;
}

_Body::Row _Body::row(int position) const
{
    if (position == 0)
        return {RowKind::header, -1};
    // Position 1 is the category row if there is one; the entity row otherwise moves up into it.
    if (position < _leading)
        return {position == 1 && _categoryValues.size() > 1 ? RowKind::categories : RowKind::entities, -1};
    const int card = position - _leading;
    if (card < int(_shown.size()))
        return {RowKind::card, _shown[size_t(card)]};
    if (_shown.empty() && card == 0)
        return {RowKind::inSync, -1};
    return {RowKind::tail, -1};
}

int _Body::_positionOf(int index) const
{
    // The binary search relies on _shown being ascending. The result is a list position, or -1
    // when the filter hides that divergence. With 3 leading rows and _shown = {1, 4, 7}, index 4
    // is at position 4 and index 5 gives -1.
    const auto it = std::lower_bound(_shown.begin(), _shown.end(), index);
    return it != _shown.end() && *it == index ? _leading + int(it - _shown.begin()) : -1;
}

void _Body::_makeKeys()
{
    // Every divergence of an entity takes its name from the scan's one text for that entity, so
    // the text's address almost always tells the entity; the names are compared only when it
    // does not. Only the first few addresses are remembered.
    _keysMade = true;
    const auto &all = _report->divergences;
    struct Alias {
        const QChar *text;
        qsizetype size;
        quint16 entity;
    };
    // The addresses stay valid because _report holds the strings unchanged. The size is compared
    // as well, since the same address with another length would be another text.
    std::vector<Alias> aliases;
    constexpr size_t kMaxAliases = 64;
    _keys.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const QString &name = all[i].entity;
        const QChar *text = name.constData();
        int entity = -1;
        for (const Alias &a : aliases) {
            if (a.text == text && a.size == name.size()) {
                entity = a.entity;
                break;
            }
        }
        if (entity < 0) {
            const auto it = std::find(_entities.begin(), _entities.end(), name);
            if (it != _entities.end()) {
                entity = int(it - _entities.begin());
            } else if (int(_entities.size()) < kMaxEntities) {
                entity = int(_entities.size());
                _entities.push_back(name);
            } else {
                // The empty list no longer matches the number of divergences, which is how
                // _filter() notices. _keysMade stays true, so the numbering is not tried again.
                _keys.clear(); // too many to number: the filter compares the names
                break;
            }
            if (aliases.size() < kMaxAliases)
                aliases.push_back({text, name.size(), quint16(entity)});
        }
        // Entity 5 with category 2 becomes 5 << 3 | 2 = 42.
        _keys[i] = quint16(entity << kCategoryBits | int(all[i].category));
    }
}

void _Body::_filter()
{
    const auto &all = _report->divergences;
    const size_t n = all.size();
    if (!_entity && !_category) {
        _shown.resize(n);
        for (size_t i = 0; i < n; ++i)
            _shown[i] = int(i);
        return;
    }
    // The keys are made at the first real filter, so a body that is never filtered does not pay
    // for them.
    if (!_keysMade)
        _makeKeys();
    if (_keys.size() != n) {
        _shown = passingDivergences(*_report, _entity, _category);
        return;
    }
    int entity = -1;
    if (_entity) {
        const auto it = std::find(_entities.begin(), _entities.end(), *_entity);
        // An entity that no divergence carries has no number, so nothing can pass.
        if (it == _entities.end()) {
            _shown.clear();
            return;
        }
        entity = int(it - _entities.begin());
    }
    // Every index is written and the count moves only past those that pass: no branch per divergence.
    _shown.resize(n);
    int *out = _shown.data();
    const quint16 *keys = _keys.data();
    size_t kept = 0;
    if (_category && _entity) {
        const quint16 want = quint16(entity << kCategoryBits | int(*_category));
        // Because kept never exceeds i, a write stays inside _shown, and an index that did not
        // pass is overwritten by the next. If 1 and 3 pass out of four, slot 0 gets 0 and then 1,
        // slot 1 gets 2 and then 3, and kept ends at 2.
        for (size_t i = 0; i < n; ++i) {
            out[kept] = int(i);
            kept += keys[i] == want;
        }
    } else if (_entity) {
        for (size_t i = 0; i < n; ++i) {
            out[kept] = int(i);
            kept += (keys[i] >> kCategoryBits) == entity;
        }
    } else {
        // With no entity chosen, the low three bits are compared alone: 42 & 7 is 2, whatever the
        // entity.
        const quint16 want = quint16(*_category);
        constexpr quint16 mask = (1 << kCategoryBits) - 1;
        for (size_t i = 0; i < n; ++i) {
            out[kept] = int(i);
            kept += (keys[i] & mask) == want;
        }
    }
    _shown.resize(kept);
}

void _Body::setFilters(std::optional<QString> entity, std::optional<DivergenceCategory> category)
{
    if (entity == _entity && category == _category)
        return;
    // What the rows with a widget show now, to find them again among the new rows.
    std::vector<std::pair<int, Row>> before;
    // Has to be read before _filter() replaces _shown, since row() would otherwise describe the
    // new rows at the old positions.
    for (int position : _list->builtIndexes())
        before.emplace_back(position, row(position));
    _entity = std::move(entity);
    _category = category;
    _filter();

    // Where each widget goes: the fixed rows stay, a card follows its divergence when that stays
    // near the view; the other cards show the divergences that now take the places in view, so a
    // change of filter builds no card while it has cards to spare.
    const int firstBuilt = before.empty() ? 0 : before.front().first;
    const int lastBuilt = before.empty() ? -1 : before.back().first;
    std::vector<std::pair<int, int>> moves; // old position, new position
    std::vector<int> spare;                 // old positions of cards without a place
    std::vector<int> taken;
    for (const auto &[position, was] : before) {
        int to = -1;
        switch (was.kind) {
        case RowKind::header:
        case RowKind::categories:
        case RowKind::entities:
            to = position;
            break;
        case RowKind::card:
            to = _positionOf(was.index);
            // A divergence that was filtered out has position -1, which is below firstBuilt, so
            // this test also frees its card.
            if (to < firstBuilt || to > lastBuilt) {
                spare.push_back(position);
                continue;
            }
            break;
        case RowKind::inSync:
            // The banner stays if the new filter leaves nothing either; with cards to show it has
            // no place.
            to = _shown.empty() ? _leading : -1;
            break;
        case RowKind::tail:
            to = rowCount() - 1;
            break;
        }
        moves.emplace_back(position, to);
        if (to >= 0)
            taken.push_back(to);
    }
    // Fills the gaps left in view. Say 3 leading rows are followed by cards 0 to 5 at positions 3
    // to 8, and the new filter passes 1, 4, 7 and 9. Cards 1 and 4 move to positions 3 and 4, and
    // two of the four spare cards are given divergences 7 and 9 at positions 5 and 6. A position
    // past the new end is not a card row and is skipped.
    for (const auto &[position, was] : before) {
        if (spare.empty())
            break;
        const Row now = row(position);
        if (now.kind != RowKind::card || std::find(taken.begin(), taken.end(), position) != taken.end())
            continue;
        const Divergence &d = _report->divergences[size_t(now.index)];
        // The same condition as in _cardActions(), so that the comparison with hasFixButton()
        // matches the callbacks the card will get.
        const bool fix = d.severity == DivergenceSeverity::safe && _actions.onFix;
        // A card of the same shape (subtitle, fix button) changes only its texts.
        auto same = std::find_if(spare.begin(), spare.end(), [&](int old) {
            auto *card = static_cast<DivergenceCard *>(_list->itemWidget(old));
            return (card->subtitleText() != nullptr) == d.subtitle.has_value() && card->hasFixButton() == fix;
        });
        // Without a card of the same shape the first spare one is used all the same;
        // setDivergence() is given the full divergence and both callbacks.
        if (same == spare.end())
            same = spare.begin();
        auto *card = static_cast<DivergenceCard *>(_list->itemWidget(*same));
        auto [onTap, onFix] = _cardActions(now.index);
        card->setDivergence(d, std::move(onTap), std::move(onFix));
        moves.emplace_back(*same, position);
        spare.erase(same);
    }
    auto moved = [&moves](int oldPosition) {
        const auto it = std::find_if(moves.begin(), moves.end(), [&](const auto &m) { return m.first == oldPosition; });
        return it == moves.end() ? -1 : it->second;
    };
    // The cards were looked up above by their old positions, so the new source comes after that
    // work. A widget that got no place, such as a spare card left over, is answered with -1.
    static_cast<BodyList *>(_list)->setSource(rowCount(), [this](int position, QWidget *p) { return _build(row(position), p); },
                                              moved);
    // The chip rows are kept across the change, so their selection has to be brought up to date by
    // hand. Their counts describe the whole report and do not change.
    _selectChips();
}

std::pair<std::function<void()>, std::function<void()>> _Body::_cardActions(int index) const
{
    // The callbacks hold the report itself and an index, not this body, so the divergence they
    // pass stays valid even if the handler replaces the body.
    auto report = _report;
    auto open = _actions.onOpen;
    // Stays empty unless the divergence is safe to repair and the owner gave a handler.
    std::function<void()> fix;
    if (report->divergences[size_t(index)].severity == DivergenceSeverity::safe && _actions.onFix) {
        auto onFix = _actions.onFix;
        fix = [report, index, onFix] { onFix(report->divergences[size_t(index)]); };
    }
    return {[report, index, open] { if (open) open(report->divergences[size_t(index)]); }, std::move(fix)};
}

void _Body::_selectChips()
{
    const QList<VChip *> categories = categoryChips();
    // Chips and values were made in the same order, so they are matched by index. A chip row that
    // has no widget yet gives an empty list and is skipped; _build() makes it later with the right
    // selection.
    for (qsizetype i = 0; i < categories.size() && size_t(i) < _categoryValues.size(); ++i)
        categories[i]->setSelected(_categoryValues[size_t(i)] == _category);
    const QList<VChip *> entities = entityChips();
    for (qsizetype i = 0; i < entities.size() && size_t(i) < _entityValues.size(); ++i)
        entities[i]->setSelected(_entityValues[size_t(i)].first == _entity);
}

QWidget *_Body::_build(const Row &row, QWidget *parent)
{
    switch (row.kind) {
    case RowKind::header:
        return new SummaryHeader(_report->summary, parent);
    case RowKind::categories:
        return _categoryChips(parent);
    case RowKind::entities:
        return _entityChips(parent);
    case RowKind::card: {
        auto [onTap, onFix] = _cardActions(row.index);
        return new DivergenceCard(_report->divergences[size_t(row.index)], std::move(onTap), std::move(onFix), parent);
    }
    case RowKind::inSync: {
        auto *banner = new VEmptyState(QStringLiteral("كل شيء متطابق!"),
                                       {.icon = Glyphs::verified, .subtitle = QStringLiteral("لا توجد فروقات بين جهازك والسيرفر."),
                                        .tone = VEmptyTone::accent},
                                       parent);
        banner->setObjectName(QStringLiteral("inSyncBanner"));
        banner->setMinimumHeight(kInSyncHeight);
        return banner;
    }
    case RowKind::tail: {
        auto *space = new QWidget(parent);
        space->setFixedHeight(tailSpace);
        return space;
    }
    }
    return new QWidget(parent);
}

QWidget *_Body::_categoryChips(QWidget *parent)
{
    QList<VChip *> chips;
    int total = 0;
    // The "all" chip counts the whole report, not what the other filter leaves.
    for (const auto &[category, count] : _report->summary.byCategory)
        total += count > 0 ? count : 0;
    auto onCategory = _actions.onCategory;
    for (const std::optional<DivergenceCategory> &value : _categoryValues) {
        // The handler and the value are captured by copy, so a chip does not depend on this
        // function's locals. An empty value asks the owner to clear this filter.
        const auto tap = [onCategory, value] { if (onCategory) onCategory(value); };
        if (!value)
            chips << new VChip(QStringLiteral("الكل"), {.selected = !_category, .onTap = tap, .count = total});
        else
            chips << new VChip(categoryLabel(*value),
                               {.selected = _category == value, .onTap = tap, .count = _report->summary.byCategory.at(*value)});
    }
    return chipRow(chips, QStringLiteral("categoryChips"), parent);
}

QWidget *_Body::_entityChips(QWidget *parent)
{
    QList<VChip *> chips;
    auto onEntity = _actions.onEntity;
    for (const auto &entry : _entityValues) {
        const std::optional<QString> value = entry.first;
        const auto tap = [onEntity, value] { if (onEntity) onEntity(value); };
        if (!value)
            chips << new VChip(QStringLiteral("كل الكيانات"), {.selected = !_entity, .onTap = tap});
        else
            chips << new VChip(entityLabel(*value), {.selected = _entity == value, .onTap = tap, .count = entry.second});
    }
    return chipRow(chips, QStringLiteral("entityChips"), parent);
}

namespace {

// Undoes what chipRow() built: the scroll area's content holds the chips as direct children. Null,
// or a widget that is not a scroll area, gives an empty list.
QList<VChip *> chipsOf(QWidget *row)
{
    auto *scroll = qobject_cast<QScrollArea *>(row);
    return scroll && scroll->widget() ? scroll->widget()->findChildren<VChip *>(QString(), Qt::FindDirectChildrenOnly)
                                      : QList<VChip *>{};
}

} // namespace

QList<VChip *> _Body::categoryChips() const
{
    return _categoryValues.size() > 1 ? chipsOf(_list->itemWidget(1)) : QList<VChip *>{};
}

QList<VChip *> _Body::entityChips() const
{
    // The entity row is the last of the fixed rows, at position 1 or 2 depending on whether there
    // is a category row.
    return _report->summary.byEntity.empty() ? QList<VChip *>{} : chipsOf(_list->itemWidget(_leading - 1));
}

bool _Body::showsInSyncBanner() const
{
    // The same test by which row() places the banner, so it is right even when the grid has not
    // built that row.
    return _shown.empty();
}

} // namespace velmora
