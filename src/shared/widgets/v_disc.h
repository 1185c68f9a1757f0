#pragma once

// A filled round mark of a fixed size, plain or with a short text at its centre: the coloured dot
// beside a journal line's side, a customer's initial.

#include "core/theme/theme_data.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmora {

struct VDiscLook {
    QColor fill;
    QString text;   // none: a plain dot
    TextStyle textStyle; // its colour is the text's
};

class VDisc : public QWidget {
    Q_OBJECT
public:
    VDisc(int size, VDiscLook look, QWidget *parent = nullptr);

    const VDiscLook &look() const { return _look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VDiscLook _look;
};

} // namespace velmora
