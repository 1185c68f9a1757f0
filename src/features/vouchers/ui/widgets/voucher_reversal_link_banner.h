#pragma once

// The link between a reversal and the voucher it reverses: "Reversal of " or "Reversed by " and
// the other voucher's number, which opens that voucher. A link that names no voucher stored here
// (the server's id of it) shows "#" and the id's first eight characters and opens nothing.

#include "core/db/tables/vouchers_table.h"

#include "shared/widgets/v_tap_area.h"

#include <optional>

namespace velmora {

class VText;
class MaterialIconView;

class VoucherReversalLinkBanner : public VTapArea {
    Q_OBJECT
public:
    explicit VoucherReversalLinkBanner(Voucher voucher, QWidget *parent = nullptr);

    // The id the banner links to: the original of a reversal, else the reversal of an original.
    std::optional<QString> linkedId() const { return _linkedId; }
    bool isReversal() const { return _isReversal; }
    // Empty while the linked voucher loads or when its read failed.
    QString text() const;
    bool isTappable() const { return _found.has_value(); }
    bool hasChevron() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _load();
    void _show(const std::optional<Voucher> &linked);

    Voucher _voucher;
    std::optional<QString> _linkedId;
    bool _isReversal = false;
    std::optional<Voucher> _found;
    VText *_text;
    MaterialIconView *_icon;
    MaterialIconView *_chevron;
};

// The name of a linked voucher: its number when it is stored here, else "#" and the first eight
// characters of the link (all of a shorter one).
QString linkedVoucherName(const std::optional<Voucher> &linked, const QString &linkedId);

} // namespace velmora
