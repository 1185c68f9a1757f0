#pragma once

// The checkout's tender in several currencies: one row per currency handed over, the change given
// back in one currency, and a running account in base units of what is covered and what is left.
// Its texts are Arabic in both languages, like the receipts the cashiers of these shops write.

#include "features/currency/data/currency_repository.h"
#include "features/pos/data/mc_tender_math.h"
#include "features/pos/data/order_service.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace velmora {

class ProviderScope;
class VButton;
class VFillBox;
class VIconButton;
class VText;

class McTenderSection : public QWidget {
    Q_OBJECT
public:
    McTenderSection(ProviderScope *scope, QWidget *parent = nullptr);

    // Appends an empty row (no currency, no amount).
    void addRow();
    void removeRow(int index);
    int rowCount() const { return int(_mcRows.size()); }

    // The tender as the order service takes it: rows whose currency is active and whose amount is
    // above 0, in order; the change only when its currency is active and its amount above 0.
    std::vector<McTenderLine> tenderLines() const;
    std::optional<McChangeLine> changeLine() const;
    // What the status box shows, against the cart's grand total.
    McTenderMath math() const;

    QComboBox *currencyBox(int row) const { return _mcRows.at(row).currency; }
    QLineEdit *amountField(int row) const { return _mcRows.at(row).controller; }
    VIconButton *removeButton(int row) const { return _mcRows.at(row).remove; }
    // The line under a row: its value in base and rate, and its cash box (empty while not shown).
    QString rowValueText(int row) const;
    QString rowCashBoxText(int row) const;
    VButton *addButton() const { return _add; }
    QComboBox *changeCurrencyBox() const { return _changeCurrency; }
    QLineEdit *changeAmountField() const { return _mcChangeCtrl; }
    // "الفكة بالأساسي: " and the value, or empty while the change is worth nothing.
    QString changeBaseText() const;
    // The status box, caption and value per line, top to bottom.
    QList<QPair<QString, QString>> statusRows() const { return _statusRows; }
    bool statusShowsRemaining() const { return _remainingTone; }

private:
    struct McRow {
        std::optional<QString> currencyId;
        QWidget *widget = nullptr;
        QComboBox *currency = nullptr;
        VText *amountCaption = nullptr;
        QLineEdit *controller = nullptr;
        VIconButton *remove = nullptr;
        QWidget *infoLine = nullptr;
        VText *value = nullptr;
        VText *cashBox = nullptr;
    };

    std::optional<CurrencyItem> _currencyById(const std::optional<QString> &id) const;
    static double _rateOf(const CurrencyItem &currency);
    int _baseScale() const;
    std::optional<McTenderLeg> _changeLeg() const;
    void _fillCurrencyBoxes();
    void _refresh();
    void _showCashBox(McRow &row, const CurrencyItem &currency);
    void _addStatusRow(const QString &caption, const QString &value, const QColor &color, bool bold = false);

    ProviderScope *_scope;
    std::vector<CurrencyItem> _currencies;
    std::vector<McRow> _mcRows;
    std::optional<QString> _mcChangeCurrencyId;
    QVBoxLayout *_rowsColumn;
    VButton *_add;
    VFillBox *_statusBox;
    QVBoxLayout *_statusColumn;
    QList<QPair<QString, QString>> _statusRows;
    bool _remainingTone = false;
    QComboBox *_changeCurrency;
    QLineEdit *_mcChangeCtrl;
    VText *_changeBase;
    // Currencies whose cash box is being looked up, so a redraw does not wait twice.
    QSet<QString> _lookingUp;
};

} // namespace velmora
