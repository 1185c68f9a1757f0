#pragma once

#include "features/vouchers/ui/widgets/voucher_ui_support.h"

namespace velmora {

namespace VoucherColors {
struct LabelTone;
}

// What a voucher label shows: its text and its pair of tints.
struct VoucherLabelSpec {
    QString label;
    const VoucherColors::LabelTone *tone = nullptr;
};

// The four types entered here by name, in their colours; any other code (also one that differs only
// in letter case) as itself in slate.
VoucherLabelSpec voucherTypeBadgeSpec(const AppLocalizations &l10n, const QString &type);

// A voucher's type as a small rounded label.
class VoucherTypeBadge : public LabelPill {
    Q_OBJECT
public:
    explicit VoucherTypeBadge(QString type, QWidget *parent = nullptr);
    const QString &type() const { return _type; }

private:
    void _restyle();
    QString _type;
};

} // namespace velmora
