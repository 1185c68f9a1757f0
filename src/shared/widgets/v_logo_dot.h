#pragma once

#include "shared/widgets/v_enum_text.h"

#include <QWidget>

namespace velmora {

VELMORA_KIT_ENUM(VLogoTone, ink, accent, paper, white)

// The logo mark: one letter on a rounded square.
class VLogoDot : public QWidget {
    Q_OBJECT
public:
    explicit VLogoDot(qreal size = 40, VLogoTone tone = VLogoTone::ink, const QString &letter = QStringLiteral("ف"),
                      QWidget *parent = nullptr);

    qreal dotSize() const { return _size; }
    VLogoTone tone() const { return _tone; }
    QString letter() const { return _letter; }
    QColor fillColor() const;
    QColor letterColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _size;
    VLogoTone _tone;
    QString _letter;
};

} // namespace velmora
