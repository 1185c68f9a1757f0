#pragma once

// A card tinted in one colour with an icon and a line of text: the outcome of a CSV export or
// import (an error, a success).

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QWidget>

namespace velmora {

class VText;

class ProductCsvNotice : public QWidget {
    Q_OBJECT
public:
    enum class Tone { error, success };

    ProductCsvNotice(Tone tone, MaterialIcon icon, QWidget *parent = nullptr);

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
