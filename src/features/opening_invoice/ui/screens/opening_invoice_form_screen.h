#pragma once

// A new opening inventory document: its date and description, the warehouse and the currency
// when there is a choice of them, and its lines. Saving stores a draft and closes the form with
// the new document's id.

#include "features/opening_invoice/ui/widgets/opening_line_card.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/line_card_column.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {

class DatePickField;
class OpeningFormChoices;
class VButton;
class VCard;
class VDropdownField;
class VText;
class VTextField;

class OpeningInvoiceFormScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit OpeningInvoiceFormScreen(QWidget *parent = nullptr);
    ~OpeningInvoiceFormScreen() override;

    VButton *saveButton() const { return _save; }
    DatePickField *dateField() const { return _date; }
    VTextField *descriptionField() const { return _description; }
    // Null while there is no choice of it.
    VCard *warehouseCurrencyCard() const;
    VDropdownField *warehouseField() const;
    VDropdownField *currencyField() const;
    VTextField *rateField() const;
    VButton *addLineButton() const { return _addLine; }
    QList<OpeningLineCard *> lines() const { return _lines->cards(); }
    QString totalText() const;
    double total() const;
    QDateTime documentDate() const { return _documentDate; }
    const std::optional<QString> &defaultWarehouseId() const { return _defaultWarehouse; }
    const std::optional<QString> &selectedCurrencyId() const { return _currency; }
    bool canSave() const;
    bool isSaving() const { return _saving; }

    OpeningLineCard *addLine();
    QCoro::Task<void> save();

private:
    void _showWarehouses();
    void _showCurrencies();
    // The rate of the chosen currency, into its field.
    void _showRate();
    void _layoutChoiceCard();
    void _refresh();

    VButton *_save = nullptr;
    DatePickField *_date = nullptr;
    VTextField *_description = nullptr;
    OpeningFormChoices *_choices = nullptr;
    VCard *_choiceCard = nullptr;
    VButton *_addLine = nullptr;
    LineCardColumn<OpeningLineCard> *_lines = nullptr;
    VText *_total = nullptr;

    QDateTime _documentDate;
    bool _saving = false;
    std::optional<OpeningLineCard::Choices> _warehouses;
    std::optional<QString> _defaultWarehouse;
    bool _warehouseDefaultApplied = false;
    // id, label, rate
    std::optional<std::vector<std::tuple<QString, QString, double>>> _currencies;
    std::optional<QString> _currency;
    bool _currencyDefaultApplied = false;
};

} // namespace velmora
