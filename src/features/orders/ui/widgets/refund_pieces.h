#pragma once

// The display pieces of the refund screen: the order's header card, a label beside its value,
// and the spinner that picks a whole number of units.

#include "core/db/tables/orders_table.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace velmora {

class VText;

// The label at the start, the value at the end; bold rows use the small title style at 700.
class _SummaryRow : public QWidget {
    Q_OBJECT
public:
    _SummaryRow(const QString &label, const QString &value, bool bold = false, std::optional<QColor> color = std::nullopt,
                QWidget *parent = nullptr);
    VText *labelText() const { return _label; }
    VText *valueText() const { return _value; }
    void setValue(const QString &value);

private:
    VText *_label;
    VText *_value;
};

class _SpinnerButton : public QWidget {
    Q_OBJECT
public:
    _SpinnerButton(bool plus, bool enabled, std::function<void()> onTap, QWidget *parent = nullptr);
    bool isActive() const { return _enabled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _plus;
    bool _enabled;
    std::function<void()> _onTap;
    // The tap's ink: 1 when pressed, fading to 0 over 200 ms.
    qreal _ink = 0;
    QVariantAnimation *_inkFade = nullptr;
};

// Minus, the value and plus in a bordered box. It keeps no value: the caller stores the new one and
// draws the spinner again.
class _QuantitySpinner : public QWidget {
    Q_OBJECT
public:
    _QuantitySpinner(int value, int minimum, int maximum, std::function<void(int)> onChanged, QWidget *parent = nullptr);
    _SpinnerButton *minusButton() const { return _minus; }
    _SpinnerButton *plusButton() const { return _plus; }
    int value() const { return _valueNumber; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _valueNumber;
    _SpinnerButton *_minus;
    _SpinnerButton *_plus;
};

// "Order Details": the order's number (the last eight characters of its id, upper-cased) beside
// its creation time, and its grand total.
class _OrderInfoHeader : public QWidget {
    Q_OBJECT
public:
    explicit _OrderInfoHeader(const Order &order, QWidget *parent = nullptr);
    static QString orderReference(const QString &orderId);
};

} // namespace velmora
