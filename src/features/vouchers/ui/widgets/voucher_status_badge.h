#pragma once

#include "features/vouchers/ui/widgets/voucher_type_badge.h"

namespace velmora {

// "Draft", "Approved", "Cancelled" and "Reversed" in their colours. An original reversed on this
// device is stored "cancelled" with its reversal marks: with `isReversed` it reads "Reversed". Any
// other status shows as itself in slate.
VoucherLabelSpec voucherStatusBadgeSpec(const AppLocalizations &l10n, const QString &status, bool isReversed);

class VoucherStatusBadge : public LabelPill {
    Q_OBJECT
public:
    VoucherStatusBadge(QString status, bool large = false, bool isReversed = false, QWidget *parent = nullptr);
    const QString &status() const { return _status; }
    bool isLarge() const { return _large; }

private:
    void _restyle();
    QString _status;
    bool _large;
    bool _reversed;
};

} // namespace velmora
