#pragma once

#include "shared/widgets/v_button.h"

namespace velmora {

struct VIconButtonOptions {
    VButtonVariant variant = VButtonVariant::ghost;
    QString tooltip;
    // Own colour; danger and warn keep their red and ochre.
    std::optional<QColor> color;
    qreal size = 36;
    qreal iconSize = 18;
};

// A square button showing one kit icon, with a tooltip. It never takes the disabled look.
//
//     auto *edit = new VIconButton(VIconData::edit, [this] { _edit(); }, {.variant = VButtonVariant::outlined, .tooltip = l10n->edit()});
class VIconButton : public VButtonBody {
    Q_OBJECT
public:
    VIconButton(VIconData icon, std::function<void()> onPressed, const VIconButtonOptions &options = {},
                QWidget *parent = nullptr);

    VIconData icon() const { return _icon; }
    void setIcon(VIconData icon);
    void setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); }
    VButtonVariant variant() const { return _options.variant; }
    void setVariant(VButtonVariant variant);
    void setColor(std::optional<QColor> color);
    void setTooltip(const QString &tooltip);

    VButtonSpec spec() const override;
    VButtonDims dims() const override;
    QSize sizeHint() const override;

protected:
    bool showsDisabledLook() const override { return false; }
    void paintContent(QPainter &painter, const QRectF &contentBox, const VButtonSpec &spec) override;

private:
    VIconData _icon;
    std::function<void()> _onPressed;
    VIconButtonOptions _options;
};

} // namespace velmora
