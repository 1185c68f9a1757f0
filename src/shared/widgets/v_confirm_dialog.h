#pragma once

#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icons.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace velmora {

class VButton;
class VDialog;
class VText;

struct VConfirmOptions {
    QString cancelLabel;  // empty: "Cancel" in the current language
    QString confirmLabel; // empty: "Confirm" in the current language
    bool destructive = false; // a red confirm button and icon
    std::optional<VIconData> dsIcon;
    std::optional<MaterialIcon> icon; // drawn when no dsIcon is given
};

// A yes-or-no question in a modal dialog. It answers true when confirmed and false otherwise
// (cancelled, dismissed by tapping outside or Escape).
//
//     auto ask = VConfirmDialog::show(this, ctx.text("Delete this unit?", "هل أنت متأكد من حذف هذه الوحدة؟"),
//                                     ctx.text("Delete", "حذف"), {.destructive = true, .dsIcon = VIconData::trash});
//     if (!co_await ask) co_return;
class VConfirmDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog and returns its content; the answer is the dialog's result (a bool).
    static VConfirmDialog *open(QWidget *context, const QString &body, const QString &heading,
                                const VConfirmOptions &options = {});
    static QCoro::Task<bool> show(QWidget *context, QString body, QString heading, VConfirmOptions options = {});

    VDialog *dialog() const;
    VButton *cancelButton() const { return _cancel; }
    VButton *confirmButton() const { return _confirm; }
    VText *headingText() const { return _heading; }
    VText *bodyText() const { return _body; }
    // The icon box's fill and the icon's colour.
    QColor iconBoxColor() const;
    QColor iconColor() const;
    bool hasIcon() const { return _iconBox != nullptr; }

private:
    VConfirmDialog(const QString &body, const QString &heading, const VConfirmOptions &options, QWidget *context);
    void _restyle();

    VConfirmOptions _options;
    QWidget *_iconBox = nullptr;
    VText *_heading;
    VText *_body;
    VButton *_cancel;
    VButton *_confirm;
};

} // namespace velmora
