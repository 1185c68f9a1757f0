/*
 * Shows the device's warehouse on a chip and runs the two warehouse pickers, both built on the
 * same choice sheet. The chip watches the warehouse list, the device's chosen warehouse and the
 * language, and rebuilds its label from fresh reads when one of them changes. Both pickers turn
 * provider data into sheet rows, wait for a position and map it back to an id, so the rows and the
 * list they came from must keep the same order. The device picker stores its choice through the
 * notifier, while the line picker only returns an id to its caller.
 */
#include "features/warehouses/ui/widgets/device_warehouse_chip.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/quantity_text.h"
#include "features/warehouses/ui/widgets/choice_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"

#include <QPointer>


namespace velmora {

namespace {

// Used for the chip's label and for the first row of the device picker, so both show the same
// words.
QString serverDefault(const ResponsiveContext &ctx)
{
    return ctx.text(QStringLiteral("Server default"), QStringLiteral("افتراضي الخادم"));
}

// A warehouse's row: its name in the language on screen, and under it "Default warehouse" for the
// default one, else `otherwise`.
ChoiceSheetRow warehouseRow(const ResponsiveContext &ctx, const QString &rawName, bool isDefault, const QString &otherwise)
{
    // `otherwise` is dropped for the default warehouse. The device picker passes the warehouse's
    // code, so a default one shows "Default warehouse" in place of its code; the line picker
    // passes an empty string, so other warehouses get no second line there.
    return {.title = localizedWarehouseName(rawName, ctx.l10n()->languageCode()),
            .subtitle = isDefault ? ctx.text(QStringLiteral("Default warehouse"), QStringLiteral("المستودع الافتراضي")) : otherwise};
}

// The place of the row chosen on a sheet of the rows; none when it is closed without a choice.
QCoro::Task<std::optional<int>> chosenRow(QWidget *context, QString title, QString name, QList<ChoiceSheetRow> rows)
{
    // The strings and rows arrive by value, so the coroutine's frame holds its own copies while it
    // is suspended and the caller's locals may change meanwhile.
    auto *sheet = new ChoiceSheet(title, rows, context);
    sheet->setObjectName(name);
    auto choosing = showChoiceSheet(context, sheet);
    co_return co_await choosing;
}

} // namespace

DeviceWarehouseChip::DeviceWarehouseChip(QWidget *parent)
    : VChip(QString(), {.icon = MaterialIcon::warehouse}, parent), _scope(ProviderScope::of(parent ? parent : this))
{
    setObjectName(QStringLiteral("deviceWarehouseChip"));
    setMaximumWidth(maxWidth);
    setOnTap(whileAlive(this, [this] {
        showDeviceWarehouseSelector(this);
    }));
    if (_scope) {
        // The new value is ignored because _refresh reads the providers itself; that lets one
        // generic callback serve three watchers with different value types.
        auto again = whileAlive(this, [this](const auto &) {
            _refresh();
        });
        _scope->watch(this, warehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>(again));
        _scope->watch(this, deviceWarehouseRowProvider, std::function<void(const std::optional<Warehouse> &)>(again));
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>(again));
    }
    // Sets the first label, and with no scope this call is what hides the chip.
    _refresh();
}

// Rebuilds the label from the current provider values. The full name goes to _label and the
// accessible name, and only the drawn text is cut.
void DeviceWarehouseChip::_refresh()
{
    if (!_scope) {
        hide();
        return;
    }
    const ResponsiveContext ctx(this);
    const WarehousesSnapshot warehouses = _scope->read(warehousesStreamProvider);
    // Loading and an empty list count alike here: in both cases the chip stays hidden, though its
    // label is still prepared.
    const bool any = warehouses.data && !warehouses.data->empty();
    const std::optional<Warehouse> row = _scope->read(deviceWarehouseRowProvider);
    _label = row ? localizedWarehouseName(row->name, ctx.l10n()->languageCode()) : serverDefault(ctx);
    setToolTip(ctx.text(QStringLiteral("Device warehouse"), QStringLiteral("مستودع الجهاز")));
    setAccessibleName(_label);
    // The chip's padding and icon take their share of the width; the name gets the rest.
    setLabel(QString());
    // Measured with the label just cleared, so the width is that of the padding and icon alone;
    // with the old label still set, its width would be subtracted too. If the bare chip is 44
    // wide, the name gets 150 - 44 - 2 = 104. The base class's hint is called by name because the
    // override below caps the width.
    const qreal room = maxWidth - VChip::sizeHint().width() - 2;
    const QFontMetricsF fm(kit::fontOf(VChip::labelTextStyle()));
    setLabel(fm.elidedText(_label, Qt::ElideRight, room));
    setVisible(any);
}

QSize DeviceWarehouseChip::sizeHint() const
{
    // The cap keeps a layout from being asked for more than maxWidth; the height is the base
    // chip's own.
    const QSize hint = VChip::sizeHint();
    return QSize(std::min(hint.width(), int(maxWidth)), hint.height());
}

QCoro::Task<void> showDeviceWarehouseSelector(QWidget *context)
{
    auto *scope = ProviderScope::of(context);
    if (!scope)
        co_return;
    const ResponsiveContext ctx(context);
    // A copy is kept across the wait, so the chosen position still points at the warehouse the
    // user saw even if the provider's list changes while the sheet is open.
    const std::vector<Warehouse> warehouses = scope->read(warehousesStreamProvider).data.value_or(std::vector<Warehouse>{});
    const std::optional<QString> current = scope->read(defaultDeviceWarehouseProvider);
    // Position 0 is "Server default", marked when the device has no warehouse of its own. The
    // warehouses therefore start at position 1.
    QList<ChoiceSheetRow> rows{{.title = serverDefault(ctx), .chosen = !current}};
    for (const Warehouse &w : warehouses) {
        rows.push_back(warehouseRow(ctx, w.name, w.isDefault, w.code));
        // With no current choice this comparison is false for each warehouse. An id that is not in
        // the list marks no row at all.
        rows.back().chosen = current == w.id;
    }
    auto choosing = chosenRow(context, ctx.text(QStringLiteral("Device warehouse"), QStringLiteral("مستودع الجهاز")),
                              QStringLiteral("deviceWarehouseSheet"), rows);
    const std::optional<int> chosen = co_await choosing;
    if (!chosen)
        co_return;
    // The scope outlives every screen; the sheet may close after its context has gone.
    auto notifier = scope->notifier(defaultDeviceWarehouseProvider);
    // Undoes the shift made by the first row: position 0 stores no warehouse, and position 3
    // stores warehouses[2].
    auto storing = notifier->set(*chosen == 0 ? std::nullopt : std::optional<QString>(warehouses[size_t(*chosen - 1)].id));
    co_await storing;
}

QCoro::Task<std::optional<QString>> showLineWarehouseSelector(QWidget *context, std::optional<QString> currentWarehouseId,
                                                              QString productId, std::optional<QString> variantId)
{
    auto *scope = ProviderScope::of(context);
    if (!scope)
        co_return std::nullopt;
    const ResponsiveContext ctx(context);
    // A read without data, still loading or failed, is treated as no stock rows.
    const auto rows = scope->read(productStockByWarehouseProvider(productId)).data.value_or(std::vector<WarehouseStockRow>{});
    const std::vector<LineWarehouseOption> options = lineWarehouseOptions(rows, variantId);
    QList<ChoiceSheetRow> choices;
    for (const LineWarehouseOption &o : options) {
        choices.push_back(warehouseRow(ctx, o.rawName, o.isDefault, QString()));
        choices.back().badge = fmtQty(o.quantity);
        choices.back().chosen = currentWarehouseId == o.warehouseLocalId;
    }
    auto choosing = chosenRow(context, ctx.text(QStringLiteral("Select warehouse"), QStringLiteral("اختر المستودع")),
                              QStringLiteral("lineWarehouseSheet"), choices);
    const std::optional<int> chosen = co_await choosing;
    if (!chosen)
        co_return std::nullopt;
    // No row is put in front here, so the position indexes the options directly, unlike in the
    // device picker. The caller gets the same empty result for a dismissed sheet and for a missing
    // scope.
    co_return options[size_t(*chosen)].warehouseLocalId;
}

} // namespace velmora
