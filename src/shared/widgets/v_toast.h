#pragma once

#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_enum_text.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace velmora {

class VText;

VELMORA_KIT_ENUM(VToastKind, neutral, ok, warn, danger, info)
VELMORA_KIT_ENUM(VToastPosition, bottomCenter, topCenter, topLeft, topRight, centerLeft, centerRight)

struct VToastOptions {
    int durationMs = 2600;
    std::optional<MaterialIcon> icon;
    VToastKind kind = VToastKind::neutral;
    // Left and right are the window's own sides, also in a right-to-left layout.
    VToastPosition position = VToastPosition::bottomCenter;
};

// A short message over the window that goes away by itself. Each toast is a layer of its own
// above the window's content (a second one shows on top of the first), outlives the screen that
// showed it, and never takes clicks or the focus.
//
//     VToast::show(this, ctx.text("Warehouse saved", "تم حفظ المستودع"), {.kind = VToastKind::ok});
class VToast : public QWidget {
    Q_OBJECT
public:
    // Returns at once; the toast removes itself after `durationMs`.
    static VToast *show(QWidget *context, const QString &message, const VToastOptions &options = {});
    // Takes every toast of the context's window away at once, so a new message does not stand
    // over an old one.
    static void removeAll(QWidget *context);
    // A part standing at the bottom of a page (a bar of actions, a floating button): a toast at the
    // bottom rests above it wherever the two would meet, rather than over the page's actions.
    static void keepClearOf(QWidget *part);

    QString message() const { return _message; }
    const VToastOptions &options() const { return _options; }
    static QColor colorOf(VToastKind kind);
    static bool isSidePosition(VToastPosition position);

    // The toast's box in the window, where it rests once it has slid in.
    QRect restingBox() const;
    // The box where it is drawn now.
    QRect currentBox() const;
    // 0 when it appears, 1 once it has faded and slid in (after 250 ms).
    qreal appearance() const { return _appearance; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    VToast(const QString &message, const VToastOptions &options);
    void _place();
    void _keepClear();
    QSize _boxSize(int windowWidth) const;

    QString _message;
    VToastOptions _options;
    QWidget *_box;
    VText *_text;
    QWidget *_iconBox = nullptr;
    QVariantAnimation *_appear;
    qreal _appearance = 0;
    // How far above its usual place a bottom toast rests to keep clear of the page's actions.
    int _lift = 0;
};

} // namespace velmora
