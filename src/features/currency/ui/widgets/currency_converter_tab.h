#pragma once

// The currency screen's converter: an amount, the currency it is in and the one to convert it to.
// The currencies and the amount live in providers that outlast the tab; the amount's field starts
// empty each time the tab is built.

#include <QWidget>

#include <optional>

class QComboBox;

namespace velmora {

class ProviderScope;
class VIconButton;
class VText;
class VTextField;

class CurrencyConverterTab : public QWidget {
    Q_OBJECT
public:
    explicit CurrencyConverterTab(QWidget *parent = nullptr);

    VTextField *amountField() const { return _amount; }
    QComboBox *fromBox() const { return _from; }
    QComboBox *toBox() const { return _to; }
    VIconButton *swapButton() const { return _swap; }
    bool showsResult() const;
    QString resultText() const;

private:
    void _refreshChoices();
    void _refreshResult();
    void _applyDefaults();
    void _swapCurrencies();

    ProviderScope *_scope;
    bool _rtl = false;
    bool _updating = false;
    VTextField *_amount = nullptr;
    QComboBox *_from = nullptr;
    QComboBox *_to = nullptr;
    VIconButton *_swap = nullptr;
    QWidget *_resultBox = nullptr;
    VText *_result = nullptr;
};

} // namespace velmora
