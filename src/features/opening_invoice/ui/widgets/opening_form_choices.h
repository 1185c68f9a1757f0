#pragma once

// The opening inventory form's choices, shown only where there is a choice: the warehouse the
// lines open their stock in, and the document's currency with its exchange rate.

#include <QString>
#include <QWidget>

#include <functional>

namespace velmora {

class VDropdownField;
class VTextField;

class OpeningFormChoices : public QWidget {
    Q_OBJECT
public:
    struct Chosen {
        std::function<void(const QString &warehouseId)> warehouse;
        std::function<void(const QString &currencyId)> currency;
    };

    explicit OpeningFormChoices(Chosen chosen, QWidget *parent = nullptr);

    VDropdownField *warehouseField() const { return _warehouse; }
    VDropdownField *currencyField() const { return _currency; }
    VTextField *rateField() const { return _rate; }
    // Which choices the form offers; the two are set apart only when both show.
    void offer(bool warehouses, bool currencies);

private:
    VDropdownField *_warehouse = nullptr;
    QWidget *_gap = nullptr;
    QWidget *_currencyRow = nullptr;
    VDropdownField *_currency = nullptr;
    VTextField *_rate = nullptr;
};

} // namespace velmora
