#pragma once

#include "shared/widgets/v_button.h"

namespace velmora {

// The round add button of a list screen: it floats over its parent at the bottom end corner
// (bottom right, bottom left in a right-to-left layout) and follows the parent's size.
//
//     auto *add = new VFloatingButton(MaterialIcon::add, [this] { _add(); }, this);
//     add->setToolTip(ctx.text("Add Brand", "إضافة علامة تجارية"));
class VFloatingButton : public VButton {
    Q_OBJECT
public:
    static constexpr int side = 56;
    static constexpr int margin = 20;
    // The height a list keeps free at its end so the button covers no row.
    static constexpr int clearance = side + 2 * margin;

    VFloatingButton(MaterialIcon icon, std::function<void()> onPressed, QWidget *parent);

    // Places any button (a labelled one too) where this one floats, at its own size hint, above
    // the parent's other children; toasts keep clear of it. For a parent that places it again
    // when it changes size.
    static void placeAtEndCorner(QWidget *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();
};

} // namespace velmora
