#pragma once

// A card tinted in one colour with an icon and a few lines of text: what became of a CSV export or
// import (an error, a success, a warning), on the page that ran it.

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QWidget>

namespace velmora {

class VText;

enum class CsvNoticeTone { error, success, warning };

class CsvNotice : public QWidget {
    Q_OBJECT
public:
    using Tone = CsvNoticeTone;

    CsvNotice(Tone tone, MaterialIcon icon, QWidget *parent = nullptr);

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
