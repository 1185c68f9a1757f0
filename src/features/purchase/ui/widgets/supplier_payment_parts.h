#pragma once

// Pieces of the supplier payment form: its tinted panels and tags, the header, the section
// captions, the supplier's balance and the approve line.

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLayout;

namespace velmora {

class AmountInputField;
class TapBox;
class VText;
class VTextController;
class VTextField;

// A panel tinted with an accent, under an object name its style sheet is keyed by.
QFrame *supplierPaymentPanel(QWidget *parent, const char *name, const QColor &accent);
// A small rounded tag in an accent; its text is named `name` + "Text".
QWidget *supplierPaymentTag(const QString &text, const QColor &accent, const char *name, QWidget *parent);
// The form's header: what a supplier payment is, tagged "PV".
QFrame *supplierPaymentHeader(QWidget *parent);
// An icon and a caption above a section of the form.
QWidget *supplierPaymentSectionLabel(MaterialIcon icon, const QString &text, QWidget *parent);
// The supplier's outstanding balance and whether the business owes; a spinner while it is read
// (no balance yet).
QFrame *supplierBalancePanel(std::optional<double> balance, QWidget *parent);
// Takes the items from `first` on out of a layout, deleting their widgets.
void clearHeldItems(QLayout *layout, int first = 0);
// The thin running bar shown in an account chip's place while the account is read.
QWidget *paymentAccountLoadingBar(QWidget *parent);

// Whether the payment is approved as it is saved: a switch whose icon lights up while it is on.
class SupplierPaymentApproveRow : public QWidget {
public:
    SupplierPaymentApproveRow(bool on, QWidget *parent);
    QCheckBox *checkBox() const { return _box; }
    QWidget *icon() const { return _icon; }

private:
    QCheckBox *_box;
    MaterialIconView *_icon;
};

// The form itself, top to bottom: the header, the supplier, the balance's place, the amount, the
// payment accounts' places, the day, the narration and the approve line. Its fields edit the
// controllers given, so a form built again shows what was typed.
class SupplierPaymentForm : public QWidget {
public:
    struct Options {
        VTextController *amount = nullptr;
        VTextController *narration = nullptr;
        bool approved = false;
        int decimals = 2;
        std::function<void()> onSupplier;
        std::function<void()> onDate;
        // Placed under the supplier; the form does not own it.
        QWidget *balance = nullptr;
    };
    SupplierPaymentForm(Options options, QWidget *parent);

    TapBox *supplierBox;
    VText *supplierText;
    AmountInputField *amountField;
    QWidget *chipsHolder;
    QWidget *accountLineHolder;
    TapBox *dateBox;
    VText *dateText;
    VTextField *narrationField;
    QCheckBox *approve;
    QWidget *approveIcon;
};

} // namespace velmora
