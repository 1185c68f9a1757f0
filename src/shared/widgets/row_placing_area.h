#pragma once

// A long list of rows of one height in a see-through, vertically scrolled area that builds and
// places only the rows in view, again whenever it is resized or scrolled. The subclass keeps its
// rows and says where they go in placeRows().

#include <QAbstractScrollArea>

namespace velmora {

class RowPlacingArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit RowPlacingArea(QWidget *parent = nullptr);

protected:
    // Rows `first` to `last` (none where last < first).
    struct RowsInView {
        int first = 0;
        int last = -1;
    };

    // Places the rows in view, building those that come into it and dropping those that leave it.
    virtual void placeRows() = 0;

    // Makes the area scroll over content `contentHeight` high, `singleStep` a click; returns the
    // offset it is scrolled to.
    int scrollOver(int contentHeight, int singleStep);
    // Of `count` rows `step` apart, the first of them `top` below the content's top, those the
    // viewport shows at `offset`.
    RowsInView rowsInView(int count, int step, int top, int offset) const;

    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
};

} // namespace velmora
