#pragma once

// A box drawn like a form field that runs an action when it is clicked: the pickers of the supplier
// payment forms (a supplier, an account, a date) open from one, and each row of those pickers (and of the
// direct invoice's lines) is a PurchaseTapRow.

#include <QColor>
#include <QFrame>

#include <functional>

class QHBoxLayout;

namespace velmora {

class TapBox : public QFrame {
    Q_OBJECT
public:
    explicit TapBox(std::function<void()> onTap, QWidget *parent = nullptr);

    // The row the box holds its content in.
    QHBoxLayout *row() const { return _row; }
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    // Runs the action as a click does.
    void tap();
    // The fill and the outline; none: the theme's card and border.
    void setColors(QColor fill, QColor border);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _restyle();

    std::function<void()> _onTap;
    QHBoxLayout *_row;
    QColor _fill, _border;
};

// A row that runs its action when clicked, as a button would; drawn as its list draws it.
class PurchaseTapRow : public QFrame {
    Q_OBJECT
public:
    explicit PurchaseTapRow(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};

} // namespace velmora
