#pragma once

// The app-bar chip that names the warehouse this device sells from, and the pickers of a
// warehouse: the device's own, and the one a sale line takes its stock from.

#include "shared/widgets/v_chip.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

class ProviderScope;

// Hidden while the active warehouses have not loaded or there are none; otherwise the device's
// warehouse by name, or "Server default" while the device has none. A tap opens the picker.
class DeviceWarehouseChip : public VChip {
    Q_OBJECT
public:
    // Room for "Server default" and "افتراضي الخادم" whole beside the icon, so the app bar never
    // cuts the chip's own words ("Server…"); a longer warehouse name is still cut to it.
    static constexpr int maxWidth = 150;

    explicit DeviceWarehouseChip(QWidget *parent = nullptr);
    // The name the chip stands for, before it is cut to fit on its one line.
    QString fullLabel() const { return _label; }

    QSize sizeHint() const override;

private:
    void _refresh();
    ProviderScope *_scope;
    QString _label;
};

// The device's warehouse: "Server default" and every active warehouse, the current choice
// marked; a choice is stored and the sheet closes.
QCoro::Task<void> showDeviceWarehouseSelector(QWidget *context);

// The warehouses holding stock of the line's product (or of exactly its variant), the line's
// current one marked; the chosen warehouse's local id, or none when the sheet is dismissed.
QCoro::Task<std::optional<QString>> showLineWarehouseSelector(QWidget *context, std::optional<QString> currentWarehouseId,
                                                              QString productId, std::optional<QString> variantId);

} // namespace velmora
