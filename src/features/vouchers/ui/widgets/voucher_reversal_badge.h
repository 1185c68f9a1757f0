#pragma once

#include "features/vouchers/ui/widgets/voucher_ui_support.h"

namespace velmora {

// "Reversal Entry" in orange, with a swap icon: the voucher reverses another.
class VoucherReversalBadge : public LabelPill {
    Q_OBJECT
public:
    explicit VoucherReversalBadge(bool large = false, QWidget *parent = nullptr);
    bool isLarge() const { return _large; }

private:
    void _restyle();
    bool _large;
};

} // namespace velmora
