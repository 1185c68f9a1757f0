#pragma once

// One voucher in the list: its type tile, number, type, date, status, reversal and sync marks, the
// description in the user's language and the total, with a button that sends an unsynced voucher
// once more.

#include "core/db/tables/vouchers_table.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"

#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;

namespace velmora {

class VCard;
class VText;

// Whether the server has accepted the voucher: a cloud and "Synced" ("متزامن") in green, or a
// struck cloud and "Not synced" ("لم تتم المزامنة") in orange, in the language shown.
class VoucherSyncChip : public QWidget {
    Q_OBJECT
public:
    explicit VoucherSyncChip(bool synced, QWidget *parent = nullptr);
    bool isSynced() const { return _synced; }
    QString text() const;

private:
    bool _synced;
    VText *_text;
};

class VoucherCard : public QWidget {
    Q_OBJECT
public:
    VoucherCard(Voucher voucher, std::function<void()> onTap, std::function<void()> onResync, QWidget *parent = nullptr);

    const Voucher &voucher() const { return _voucher; }
    // Present only while the voucher is not synced.
    VTapArea *resyncButton() const { return _resync; }
    VoucherSyncChip *syncChip() const { return _sync; }
    QString numberText() const;
    QString amountText() const;
    // Empty when the voucher has no description.
    QString descriptionText() const;
    QColor tileColor() const;
    QWidget *reversalBadge() const { return _reversalBadge; }
    QWidget *statusBadge() const { return _statusBadge; }
    void tap();
    // Whether the number has a line of its own under the type and amount, as in a narrow tile.
    bool isStacked() const { return _placed.value_or(false); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _sideBySideWidth() const;
    void _place(bool stacked);

    Voucher _voucher;
    std::function<void()> _onTap;
    VCard *_card;
    QGridLayout *_grid;
    QWidget *_tile;
    QWidget *_typeBadge;
    QWidget *_marks;
    QWidget *_end;
    std::optional<bool> _placed;
    VText *_number;
    VText *_amount;
    VText *_description = nullptr;
    VTapArea *_resync = nullptr;
    VoucherSyncChip *_sync;
    QWidget *_reversalBadge = nullptr;
    QWidget *_statusBadge;
};

} // namespace velmora
