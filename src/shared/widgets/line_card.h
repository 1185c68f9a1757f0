#pragma once

// One line of a document being entered, as a LineCardColumn holds it: a card in the kit's fill and
// corner, edged in the border colour unless the line says otherwise (a warning's edge), that tells
// its column when it changed and when it asks to go.

#include <QColor>
#include <QMargins>
#include <QWidget>

class QVBoxLayout;

namespace velmora {

class LineCard : public QWidget {
    Q_OBJECT
public:
    // The card's fields go in a column with these margins and spacing.
    LineCard(QMargins margins, int spacing, QWidget *parent = nullptr);

Q_SIGNALS:
    void changed();
    void removeRequested();

protected:
    struct Edge {
        QColor color;
        qreal width = 1.0;
    };
    // The kit's border, one pixel wide.
    virtual Edge edge() const;
    void paintEvent(QPaintEvent *event) override;
    QVBoxLayout *column() const { return _column; }

private:
    QVBoxLayout *_column;
};

} // namespace velmora
