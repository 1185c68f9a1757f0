#pragma once

// A card tinted in the colour of its tone, with an icon and text: what came of an action the page
// ran (an error, a success, a warning), such as an export or an import.
//
//     auto *done = new VToneNotice(VToneNotice::Tone::success, MaterialIcon::checkCircle, page);
//     done->setText(tr("Exported"));

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QWidget>

namespace velmora {

class VText;

class VToneNotice : public QWidget {
    Q_OBJECT
public:
    enum class Tone { error, success, warning };

    VToneNotice(Tone tone, MaterialIcon icon, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    VText *textView() const { return _text; }
    QColor toneColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _restyle();

    Tone _tone;
    MaterialIconView *_icon;
    VText *_text;
};

} // namespace velmora
