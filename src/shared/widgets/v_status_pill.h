#pragma once

#include "core/theme/kit_colors.h"
#include "shared/widgets/v_enum_text.h"

#include <QWidget>

class QVariantAnimation;

namespace velmora {

VELMORA_KIT_ENUM(VStatusTone, ok, warn, danger, info, neutral)

// A capsule with a pulsing dot, for a live state such as the sync status. The dot fades between
// 40% and full opacity once every 2 seconds while the pill is shown.
//
//     auto *pill = new VStatusPill(ctx.text("Synced", "متزامن"), VStatusTone::ok);
class VStatusPill : public QWidget {
    Q_OBJECT
public:
    explicit VStatusPill(const QString &label, VStatusTone tone = VStatusTone::neutral, QWidget *parent = nullptr);

    QString label() const { return _label; }
    void setLabel(const QString &label);
    VStatusTone tone() const { return _tone; }
    void setTone(VStatusTone tone);

    // The dot's opacity at clock value t (0 to 1 over the 2-second cycle).
    static qreal dotOpacity(qreal t);
    bool isPulsing() const;
    // The clock's value now, 0 to 1.
    qreal clock() const;

    QColor fillColor() const { return _colors().fill; }
    QColor textColor() const { return _colors().foreground; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ToneColors _colors() const;
    void _restart();
    QString _label;
    VStatusTone _tone;
    QVariantAnimation *_clock;
};

} // namespace velmora
