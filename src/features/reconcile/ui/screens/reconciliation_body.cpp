#include "features/reconcile/ui/screens/reconciliation_body.h"

#include "features/reconcile/ui/widgets/divergence_card.h"
#include "features/reconcile/ui/widgets/reconcile_ui.h"
#include "features/reconcile/ui/widgets/summary_header.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

constexpr MaterialIcon kVerified{0xef76};
const QString kScreenKey = QStringLiteral("reconciliation");
constexpr int kInSyncHeight = 320;

// A row of chips that scrolls sideways when it does not fit.
QWidget *chipRow(const QList<VChip *> &chips, const QString &name, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget(scroll);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    int height = 0;
    for (VChip *chip : chips) {
        chip->setParent(content);
        row->addWidget(chip);
        height = std::max(height, chip->sizeHint().height());
    }
    row->addStretch(1);
    scroll->setWidget(content);
    scroll->setFixedHeight(height + 4 + scroll->horizontalScrollBar()->sizeHint().height() / 2);
    return scroll;
}

} // namespace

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
    : QWidget(parent), _report(std::move(report)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("reconcileBody"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new AdaptiveItemGrid<Row>(
        kScreenKey, {}, [this](const Row &row, QWidget *p) { return _build(row, p); }, QMarginsF(16, 16, 16, 0), std::nullopt,
        this);
    _list = grid;
    layout->addWidget(grid);
    setFilters(std::move(entity), category);
}

void _Body::setFilters(std::optional<QString> entity, std::optional<DivergenceCategory> category)
{
    _entity = std::move(entity);
    _category = category;
    _shown = passingDivergences(*_report, _entity, _category);
    const DivergenceSummary &summary = _report->summary;
    const bool anyCategory = std::any_of(summary.byCategory.begin(), summary.byCategory.end(),
                                         [](const auto &entry) { return entry.second > 0; });
    std::vector<Row> rows;
    rows.reserve(_shown.size() + 5);
    rows.push_back({RowKind::header, -1});
    if (anyCategory)
        rows.push_back({RowKind::categories, -1});
    if (!summary.byEntity.empty())
        rows.push_back({RowKind::entities, -1});
    for (int index : _shown)
        rows.push_back({RowKind::card, index});
    if (_shown.empty())
        rows.push_back({RowKind::inSync, -1});
    rows.push_back({RowKind::tail, -1});
    _rows = rows;
    static_cast<AdaptiveItemGrid<Row> *>(_list)->setItems(std::move(rows));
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
        const Divergence &d = _report->divergences[size_t(row.index)];
        auto report = _report;
        const int index = row.index;
        auto open = _actions.onOpen;
        std::function<void()> fix;
        if (d.severity == DivergenceSeverity::safe && _actions.onFix) {
            auto onFix = _actions.onFix;
            fix = [report, index, onFix] { onFix(report->divergences[size_t(index)]); };
        }
        return new DivergenceCard(d, [report, index, open] { if (open) open(report->divergences[size_t(index)]); }, fix, parent);
    }
    case RowKind::inSync: {
        auto *banner = new VEmptyState(QStringLiteral("كل شيء متطابق!"),
                                       {.icon = kVerified, .subtitle = QStringLiteral("لا توجد فروقات بين جهازك والسيرفر."),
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
    for (const auto &[category, count] : _report->summary.byCategory)
        total += count > 0 ? count : 0;
    auto onCategory = _actions.onCategory;
    chips << new VChip(QStringLiteral("الكل"),
                       {.selected = !_category, .onTap = [onCategory] { if (onCategory) onCategory(std::nullopt); }, .count = total});
    for (const auto &[category, count] : _report->summary.byCategory) {
        if (count <= 0)
            continue;
        const DivergenceCategory value = category;
        chips << new VChip(categoryLabel(value),
                           {.selected = _category == value, .onTap = [onCategory, value] { if (onCategory) onCategory(value); },
                            .count = count});
    }
    return chipRow(chips, QStringLiteral("categoryChips"), parent);
}

QWidget *_Body::_entityChips(QWidget *parent)
{
    std::vector<std::pair<QString, int>> entities = _report->summary.byEntity;
    std::stable_sort(entities.begin(), entities.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QList<VChip *> chips;
    auto onEntity = _actions.onEntity;
    chips << new VChip(QStringLiteral("كل الكيانات"), {.selected = !_entity, .onTap = [onEntity] { if (onEntity) onEntity(std::nullopt); }});
    for (const auto &[entity, count] : entities) {
        const QString name = entity;
        chips << new VChip(entityLabel(name),
                           {.selected = _entity == name, .onTap = [onEntity, name] { if (onEntity) onEntity(name); }, .count = count});
    }
    return chipRow(chips, QStringLiteral("entityChips"), parent);
}

QList<VChip *> _Body::categoryChips() const
{
    auto *row = _list->findChild<QScrollArea *>(QStringLiteral("categoryChips"));
    return row ? row->widget()->findChildren<VChip *>(QString(), Qt::FindDirectChildrenOnly) : QList<VChip *>{};
}

QList<VChip *> _Body::entityChips() const
{
    auto *row = _list->findChild<QScrollArea *>(QStringLiteral("entityChips"));
    return row ? row->widget()->findChildren<VChip *>(QString(), Qt::FindDirectChildrenOnly) : QList<VChip *>{};
}

bool _Body::showsInSyncBanner() const
{
    return _shown.empty();
}

} // namespace velmora
