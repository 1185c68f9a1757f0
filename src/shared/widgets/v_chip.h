#pragma once

#include "core/theme/theme_data.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_enum_text.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace velmora {

// The kind of a chip. It does not change how a chip looks or behaves.
VELMORA_KIT_ENUM(VChipKind, toggle)

struct VChipOptions {
    bool selected = false;
    std::optional<MaterialIcon> icon;
    std::function<void()> onTap;
    VChipKind kind = VChipKind::toggle;
    std::optional<int> count; // a small count capsule after the label, also for 0
};

// A capsule chip: ink (dark: teal) when selected, outlined otherwise. It does not select itself;
// the screen flips `selected` in `onTap`.
//
//     auto *chip = new VChip(ctx.text("Paid", "مدفوعة"), {.selected = paid, .onTap = [this] { _togglePaid(); }, .count = 12});
class VChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit VChip(const QString &label, const VChipOptions &options = {}, QWidget *parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString &label);
    bool isSelected() const { return _options.selected; }
    void setSelected(bool selected);
    std::optional<int> count() const { return _options.count; }
    void setCount(std::optional<int> count);
    void setOnTap(std::function<void()> onTap);
    VChipKind kind() const { return _options.kind; }

    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;
    // The style its label is drawn in, for a caller that fits its own text to the chip.
    static TextStyle labelTextStyle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    VChipOptions _options;
};

} // namespace velmora
