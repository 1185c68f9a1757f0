#pragma once

// A count with its label, drawn in a colour: a chart legend's entry, a tally of attendance. The
// kinds differ in how they lay themselves out and paint; what they show is held here once.

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmora {

class VCountMark : public QWidget {
    Q_OBJECT
public:
    VCountMark(QString label, int count, QColor color, QWidget *parent);

    QString label() const { return _label; }
    int count() const { return _count; }
    QColor color() const { return _color; }

private:
    QString _label;
    int _count;
    QColor _color;
};

} // namespace velmora
