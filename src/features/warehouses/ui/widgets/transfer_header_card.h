#pragma once

// The head of a transfer's page: its number and status, the line under a number the server has
// not given yet, the two warehouses it moves between, its date and whether the server has it.

#include "core/db/tables/stock_transfers_table.h"
#include "core/db/tables/warehouses_table.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class TransferHeaderCard : public QWidget {
    Q_OBJECT
public:
    // `warehouses`: every warehouse, inactive ones too; none while they load.
    TransferHeaderCard(const StockTransfer &transfer, const std::optional<std::vector<Warehouse>> &warehouses,
                       QWidget *parent = nullptr);

    QString numberText() const { return _number->text(); }
    QString statusText() const { return _badge->label(); }
    QString fromText() const { return _from->text(); }
    QString toText() const { return _to->text(); }
    bool showsPlaceholderLine() const { return _placeholder; }

private:
    VMonoText *_number = nullptr;
    VStatusBadge *_badge = nullptr;
    VText *_from = nullptr;
    VText *_to = nullptr;
    bool _placeholder = false;
};

} // namespace velmora
