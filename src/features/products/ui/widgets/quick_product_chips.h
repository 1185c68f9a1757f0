#pragma once

// Small parts of the quick product grids' screens: the stock level chips of the edit grid, the
// count that rides on its save button, the bar's column and save buttons and the thin rules.

#include "shared/widgets/tone_chip.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class PageAppBar;
class VButton;

// A chip in its own colour: bold on a 15 % tint with a 60 % border when selected, plain on a
// neutral ground otherwise.
class QuickStockChip : public ToneChip {
    Q_OBJECT
public:
    // No colour: the theme's primary colour.
    QuickStockChip(const QString &label, std::optional<QColor> color, std::function<void()> onTap, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A round count over the top end corner of a button, reaching past its edge; hidden at 0. It sits
// beside the button in the button's parent, which needs a little room around the button.
class QuickCountBadge : public QWidget {
    Q_OBJECT
public:
    explicit QuickCountBadge(QWidget *button);

    int count() const { return _count; }
    void setCount(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _place();
    QWidget *_button;
    int _count = 0;
};

// The bar's one trailing group (each trailing item of the bar brings its own stretch): the column
// choice, then the save. Both buttons belong to `screen`; their texts are set by the screen.
struct QuickGridBarButtons {
    VButton *columns = nullptr;
    VButton *save = nullptr;
};
QuickGridBarButtons addQuickGridBarButtons(PageAppBar *bar, QWidget *screen, std::function<void()> onColumns,
                                           std::function<void()> onSave, const char *columnsName, const char *saveName,
                                           QMargins groupMargins = {});

} // namespace velmora
