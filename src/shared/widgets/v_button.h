#pragma once

#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_enum_text.h"
#include "shared/widgets/v_icons.h"

#include <QAbstractButton>
#include <QPointF>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace velmora {

VELMORA_KIT_ENUM(VButtonVariant, primary, ink, outlined, outlineAccent, ghost, danger, warn)
VELMORA_KIT_ENUM(VButtonSize, sm, md, lg)

// The four colours of a look: the surface, the base of the hover, pressed and splash overlays,
// the label (and icon and spinner), and the outline.
struct VButtonSpec {
    QColor fill, tint, foreground, border;

    // `own` is the button's own colour; icon buttons keep the red and ochre of danger and warn.
    static VButtonSpec resolve(VButtonVariant variant, std::optional<QColor> own, bool dark, bool iconButton = false);
    bool operator==(const VButtonSpec &) const = default;
};

// The metrics of a size.
struct VButtonDims {
    qreal paddingH = 0, paddingV = 0, radius = 0, fontSize = 0, iconSize = 0, gap = 0, minHeight = 0;

    static VButtonDims of(VButtonSize size);
    static VButtonDims iconButton();
};

// The painted body of the kit's buttons: a rounded surface in the fill with a 1-pixel border, an
// 8% hover, 15% pressed and 25% splash overlay of the tint, the clickable hand while it can be
// pressed. A disabled body draws fill and border at half opacity and shows the basic pointer.
// Space and Enter press a focused button.
class VButtonBody : public QAbstractButton {
    Q_OBJECT
public:
    explicit VButtonBody(QWidget *parent = nullptr);
    ~VButtonBody() override;

    virtual VButtonSpec spec() const = 0;
    virtual VButtonDims dims() const = 0;

protected:
    // False for bodies that never show the disabled look.
    virtual bool showsDisabledLook() const { return true; }
    virtual void paintContent(QPainter &painter, const QRectF &contentBox, const VButtonSpec &spec) = 0;

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

    void refreshCursor();

private:
    bool _hovered = false;
    bool _keyboardFocus = false;
    QPointF _splashCenter;
    qreal _splashGrowth = 0;  // 0 to 1
    qreal _splashOpacity = 0; // 1 while held, fading after release
    QVariantAnimation *_grow = nullptr;
    QVariantAnimation *_fade = nullptr;
};

struct VButtonOptions {
    VButtonVariant variant = VButtonVariant::primary;
    VButtonSize size = VButtonSize::md;
    bool loading = false;
    // Takes the full available width; the content stays centred.
    bool expanded = false;
    std::optional<MaterialIcon> icon;
    // A kit line icon; when given, `icon` is not drawn.
    std::optional<VIconData> dsIcon;
    // The own colour of the primary, danger and warn fills and of the outlined and ghost labels.
    std::optional<QColor> color;
};

// The kit's button. It runs `onPressed` when tapped; without an action, while loading, or when
// disabled with setEnabled(false), it is disabled and ignores taps. While loading it shows a
// spinner in place of its icon and label.
//
//     auto *save = new VButton(l10n->save(), [this] { _save(); });
//     auto *cancel = new VButton(l10n->cancel(), [this] { close(); }, {.variant = VButtonVariant::outlined});
class VButton : public VButtonBody {
    Q_OBJECT
public:
    explicit VButton(const QString &label, std::function<void()> onPressed = {}, const VButtonOptions &options = {},
                     QWidget *parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString &label);
    bool hasAction() const { return static_cast<bool>(_onPressed); }
    void setOnPressed(std::function<void()> onPressed);
    bool isLoading() const { return _options.loading; }
    void setLoading(bool loading);
    bool isExpanded() const { return _options.expanded; }
    void setExpanded(bool expanded);
    VButtonVariant variant() const { return _options.variant; }
    void setVariant(VButtonVariant variant);
    VButtonSize buttonSize() const { return _options.size; }
    void setButtonSize(VButtonSize size);
    std::optional<MaterialIcon> materialIcon() const { return _options.icon; }
    // The toolkit icon (this hides QAbstractButton's QIcon, which the kit does not draw).
    void setIcon(std::optional<MaterialIcon> icon);
    std::optional<VIconData> dsIcon() const { return _options.dsIcon; }
    void setDsIcon(std::optional<VIconData> icon);
    std::optional<QColor> color() const { return _options.color; }
    void setColor(std::optional<QColor> color);

    // Whether a tap would run the action now.
    bool canPress() const;
    // What the label shows at the current width (elided when the button is narrower than its text).
    QString shownLabel() const;

    VButtonSpec spec() const override;
    VButtonDims dims() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &contentBox, const VButtonSpec &spec) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _applyEnabled();
    void _applyPolicy();
    void _refreshSpinner();
    QFont _labelFont() const;
    bool _hasIcon() const { return _options.dsIcon || _options.icon; }

    std::function<void()> _onPressed;
    VButtonOptions _options;
    bool _externallyDisabled = false;
    bool _applying = false;
    QVariantAnimation *_spin = nullptr;
};

} // namespace velmora
