#pragma once

// A filter or type chip of the voucher screens: selected, it is tinted with its own colour (at 20 %)
// and bordered and check-marked in it; a chip without a colour takes the theme's primary. It does
// not select itself.

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace velmora {

class VoucherTypeChip : public QAbstractButton {
    Q_OBJECT
public:
    VoucherTypeChip(QString label, bool selected, std::function<void()> onTap, std::optional<QColor> color = std::nullopt,
                    QWidget *parent = nullptr);

    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    std::optional<QColor> chipColor() const { return _color; }
    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _labelFont() const;
    bool _selected;
    std::function<void()> _onTap;
    std::optional<QColor> _color;
};

} // namespace velmora
