/*
 * Shows one warehouse as a card and turns taps into calls to the owner's handlers. The constructor
 * lays everything out once from the given values, so a changed warehouse needs a new card. A tap
 * on the card and a choice from the menu both pass through trigger, which checks the action
 * against the entries now on offer before it calls the matching handler. The entries and the tile
 * tone come from free functions that depend only on the warehouse's flags and, for the labels, the
 * language.
 */
#include "features/warehouses/ui/widgets/warehouse_card.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "features/warehouses/quantity_text.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

// An active ordinary warehouse gets edit, default, toggle, delete; an inactive ordinary one edit,
// toggle, delete; the default one, active or not, only edit and toggle. The value strings are
// matched again in trigger, so a new entry needs a branch there as well.
QList<ActionMenuEntry> warehouseMenuEntries(const Warehouse &w, const AppLocalizations &l10n)
{
    QList<ActionMenuEntry> entries{
        {QStringLiteral("edit"), l10n.choose(QStringLiteral("Edit warehouse"), QStringLiteral("تعديل المستودع")), MaterialIcon::edit}};
    if (w.isActive && !w.isDefault)
        entries.push_back({QStringLiteral("default"), l10n.choose(QStringLiteral("Set as default"), QStringLiteral("تعيين كافتراضي")),
                           MaterialIcon::checkCircle});
    // One value serves both directions; only label and icon change. The handler has to look at
    // isActive of the warehouse it receives to know which way to switch.
    entries.push_back({QStringLiteral("toggle"),
                       w.isActive ? l10n.choose(QStringLiteral("Deactivate warehouse"), QStringLiteral("تعطيل المستودع"))
                                  : l10n.choose(QStringLiteral("Activate warehouse"), QStringLiteral("تفعيل المستودع")),
                       w.isActive ? MaterialIcon::block : MaterialIcon::done});
    if (!w.isDefault)
        entries.push_back({QStringLiteral("delete"), l10n.choose(QStringLiteral("Delete warehouse"), QStringLiteral("حذف المستودع")),
                           MaterialIcon::deleteOutline, true});
    return entries;
}

// Inactive is tested first, so a deactivated default warehouse is paper and not accent.
VIconTileTone warehouseTileTone(const Warehouse &w)
{
    if (!w.isActive)
        return VIconTileTone::paper;
    return w.isDefault ? VIconTileTone::accentSoft : VIconTileTone::infoSoft;
}

WarehouseCard::WarehouseCard(Warehouse warehouse, std::optional<double> total, WarehouseCardActions actions, QWidget *parent)
    : QWidget(parent), _warehouse(std::move(warehouse)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("warehouseCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const QString language = ctx.l10n()->languageCode();

    auto *body = new QWidget(this);
    auto *row = rowIn(body, {}, 12);
    _tile = new VIconTile(MaterialIcon::warehouse, {.size = 44, .tone = warehouseTileTone(_warehouse)}, body);
    row->addWidget(_tile, 0, Qt::AlignTop);

    auto *texts = columnIn(nullptr, {}, 3);
    auto *nameLine = rowIn(nullptr, {}, 6);
    _name = new VText(localizedWarehouseName(_warehouse.name, language), theme->textTheme.titleMedium, body);
    _name->setObjectName(QStringLiteral("warehouseName"));
    _name->setMaxLines(1);
    _name->setElide(true);
    nameLine->addWidget(_name);
    // The two badges are independent: a deactivated default warehouse shows both, the default one
    // first.
    if (_warehouse.isDefault) {
        auto *badge = new VStatusBadge(ctx.text(QStringLiteral("Default warehouse"), QStringLiteral("المستودع الافتراضي")),
                                       {.variant = VBadgeVariant::ok}, body);
        _badges << badge;
        nameLine->addWidget(badge);
    }
    if (!_warehouse.isActive) {
        auto *badge = new VStatusBadge(ctx.text(QStringLiteral("Inactive"), QStringLiteral("غير نشط")),
                                       {.variant = VBadgeVariant::danger}, body);
        _badges << badge;
        nameLine->addWidget(badge);
    }
    // Takes the spare width, so the badges stay next to the name and not at the card's edge.
    nameLine->addStretch(1);
    texts->addLayout(nameLine);

    auto *codeLine = rowIn(nullptr, {}, 6);
    auto *code = new VMonoText(_warehouse.code, {.size = VMonoSize::sm, .color = kit.muted, .maxLines = 1}, body);
    code->setObjectName(QStringLiteral("warehouseCode"));
    codeLine->addWidget(code);
    // A total of 0 is still shown; only none leaves out the icon and number. _total then stays
    // null, which totalText checks.
    if (total) {
        codeLine->addSpacing(8);
        codeLine->addWidget(new MaterialIconView(MaterialIcon::inventory2, 14, kit.muted, body));
        _total = new VMonoText(fmtQty(*total), {.size = VMonoSize::sm, .color = kit.textSoft, .maxLines = 1}, body);
        _total->setObjectName(QStringLiteral("warehouseTotal"));
        codeLine->addWidget(_total);
    }
    codeLine->addStretch(1);
    texts->addLayout(codeLine);

    // No address and an empty one are treated alike: the line is left out and the card is shorter.
    if (_warehouse.address && !_warehouse.address->isEmpty()) {
        auto *address = new VText(*_warehouse.address, theme->textTheme.bodySmall, body);
        address->setObjectName(QStringLiteral("warehouseAddress"));
        address->setMaxLines(1);
        address->setElide(true);
        texts->addWidget(address);
    }
    row->addLayout(texts, 1);

    _more = new VButton(QString(), whileAlive(this, [this] {
        _openMenu();
    }), {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::moreVert}, body);
    _more->setObjectName(QStringLiteral("warehouseMore"));
    _more->setFixedSize(36, 36);
    _more->setToolTip(ctx.text(QStringLiteral("more"), QStringLiteral("المزيد")));
    row->addWidget(_more, 0, Qt::AlignTop);

    // A tap on the card runs the same "edit" as the menu. The right padding is 8 instead of 14,
    // which brings the menu button nearer the edge.
    _card = fillWithCard(this, body, {.padding = QMargins(14, 14, 8, 14), .onTap = whileAlive(this, [this] {
                                          trigger(QStringLiteral("edit"));
                                      })});
}

QString WarehouseCard::nameText() const
{
    return _name->text();
}

QString WarehouseCard::totalText() const
{
    return _total ? _total->text() : QString();
}

QStringList WarehouseCard::badgeTexts() const
{
    QStringList out;
    // The cast relies on _badges holding nothing but VStatusBadge, as the constructor fills it.
    for (QWidget *w : _badges)
        out << static_cast<VStatusBadge *>(w)->label();
    return out;
}

VIconTileTone WarehouseCard::tileTone() const
{
    return _tile->tone();
}

// Built anew on each call from the stored warehouse, so the menu shown and the check in trigger
// follow the same rules.
QList<ActionMenuEntry> WarehouseCard::menuEntries() const
{
    return warehouseMenuEntries(_warehouse, *ResponsiveContext(this).l10n());
}

void WarehouseCard::trigger(const QString &value)
{
    const QList<ActionMenuEntry> offered = menuEntries();
    // A value that is not on offer is ignored: "delete" on the default warehouse does nothing,
    // even with onDelete set.
    if (std::none_of(offered.begin(), offered.end(), [&](const ActionMenuEntry &e) { return e.value == value; }))
        return;
    // The card may be rebuilt by what the action changes: the actions get their own copy.
    const Warehouse w = _warehouse;
    const WarehouseCardActions actions = _actions;
    // Each branch also asks whether its handler is set, since calling an empty std::function
    // throws. A missing handler makes the action do nothing.
    if (value == QLatin1String("edit") && actions.onEdit)
        actions.onEdit(w);
    else if (value == QLatin1String("default") && actions.onSetDefault)
        actions.onSetDefault(w);
    else if (value == QLatin1String("toggle") && actions.onToggleActive)
        actions.onToggleActive(w);
    else if (value == QLatin1String("delete") && actions.onDelete)
        actions.onDelete(w);
}

// Opens the menu at the more button and suspends until it closes. Closing it without a choice
// gives none, and nothing runs.
QCoro::Task<void> WarehouseCard::_openMenu()
{
    // The card may be deleted while the menu is open. After the co_await only self may be used to
    // reach it, and it is null once the card is gone.
    QPointer<WarehouseCard> self(this);
    auto choosing = ActionMenu::show(_more, menuEntries());
    const std::optional<QString> chosen = co_await choosing;
    if (chosen && self)
        self->trigger(*chosen);
}

} // namespace velmora
