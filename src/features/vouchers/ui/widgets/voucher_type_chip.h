#pragma once

// A filter or type chip of the voucher screens: selected, it is tinted with its own colour (at 20 %)
// and bordered and check-marked in it; a chip without a colour takes the theme's primary. It does
// not select itself.

#include "shared/widgets/tone_chip.h"

#include <QColor>

#include <functional>
#include <optional>

namespace velmora {

class VoucherTypeChip : public ToneChip {
    Q_OBJECT
public:
    VoucherTypeChip(QString label, bool selected, std::function<void()> onTap, std::optional<QColor> color = std::nullopt,
                    QWidget *parent = nullptr);

    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _labelFont() const;
};

} // namespace velmora
