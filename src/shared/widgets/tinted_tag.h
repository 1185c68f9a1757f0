#pragma once

// A short text on a rounded tint (a document's status, a type code, a contact's kind): as wide as
// the text and as tall as its line, each with the look's room added, the text centred in its ink.
//
//     auto *tag = new TintedTag(status, {.fill = kit::withOpacity(color, 0.12), .ink = color,
//                                        .style = textTheme.labelSmall.withWeight(700), .room = QSize(12, 4)}, row);

#include "core/theme/theme_data.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

namespace velmora {

struct TintedTagLook {
    QColor fill;
    QColor ink;
    TextStyle style;
    // Added to the text's width and to its height.
    QSize room;
    // The height is the style's line height rather than the font's.
    bool byLineHeight = false;
};

class TintedTag : public QWidget {
    Q_OBJECT
public:
    TintedTag(QString text, TintedTagLook look, QWidget *parent = nullptr);

    QString text() const { return _text; }
    const TintedTagLook &look() const { return _look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    TintedTagLook _look;
};

} // namespace velmora
