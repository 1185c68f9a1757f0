#pragma once

// The pieces both return forms are built of: a field that opens a picker, the banner of the
// document the return is made against, the list of lines with their total, and the date dialog.

#include "core/db/ledger_values.h"
#include "features/returns/data/return_item_input.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_card.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

struct TextStyle;
class MaterialIconView;
class VButton;
class VIconButton;
class VText;

// A box showing the chosen value, or the placeholder in a faded colour, with an icon at its end;
// a tap (or Enter or Space while focused) opens its picker.
class ReturnPickerField : public VTapCard {
    Q_OBJECT
public:
    ReturnPickerField(MaterialIcon icon, std::function<void()> onTap, QWidget *parent = nullptr);

    void setValue(const std::optional<QString> &value, const QString &placeholder);
    QString shownText() const;
    bool showsPlaceholder() const { return _placeholder; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VText *_text;
    MaterialIconView *_icon;
    bool _placeholder = true;
};

// The document a return is made against: a link icon, the title and a line under it, and a close
// button that unlinks it.
class ReturnSourceBanner : public QWidget {
    Q_OBJECT
public:
    ReturnSourceBanner(std::function<void()> onUnlink, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &detail, const QString &unlinkTooltip);
    VText *title() const { return _title; }
    VText *detail() const { return _detail; }
    VIconButton *unlinkButton() const { return _unlink; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VText *_title;
    VText *_detail;
    VIconButton *_unlink;
};

// A return line's face, as the form and the detail show it: the product's name (on at most
// `nameLines` lines) over its figures, which keep their left-to-right order, and the total at the
// end. More may be added to the row.
struct ReturnLineFace {
    QWidget *body = nullptr;
    QHBoxLayout *row = nullptr;
    VText *total = nullptr;
};
ReturnLineFace returnLineFace(const QString &name, int nameLines, const QString &figures, const QString &total,
                              const TextStyle &totalStyle, const QWidget *context);

// The return's lines, one card each with its total and a delete button, or one faded card while
// there are none; and the return's total under them.
class ReturnLineList : public QWidget {
    Q_OBJECT
public:
    ReturnLineList(std::function<void(int index)> onRemove, QWidget *parent = nullptr);

    void setLines(const std::vector<ReturnItemInput> &lines);
    void setTexts(const QString &emptyText, const QString &totalLabel, const QString &removeTooltip);
    int lineCount() const { return _count; }
    QString totalText() const;
    // The line's subtitle: the quantity in its plain decimal form (2 is "2.0"), " x " and the price.
    static QString subtitleOf(const ReturnItemInput &line);
    static QString plainDecimal(double value);

private:
    void _rebuild();
    std::function<void(int)> _onRemove;
    std::vector<ReturnItemInput> _lines;
    QString _emptyText, _removeTooltip;
    QVBoxLayout *_cards;
    VText *_totalLabel;
    VText *_total;
    int _count = 0;
};

// A sales return's refund method as the form offers it ("Bank", "بنكي"); a method the form does
// not offer keeps its stored text in both languages.
struct RefundMethodWords {
    QString english;
    QString arabic;
};
RefundMethodWords refundMethodWords(const QString &method);

// What follows the name of a line its sale (sales) or invoice (purchase) lacks, in the language of
// `context`: "not on this sale", "ليس في هذا البيع".
QString notOnSourceText(const QWidget *context, ReturnKind kind);
// A line refused for going past what its sale or invoice has left, in the language of `context`:
// what is left of it, or (none) `notOnSource` after its name.
QString returnLimitText(const QWidget *context, const QString &lineName, const std::optional<double> &left,
                        const QString &notOnSource);

// A day between the first and the last day given, starting at `current`; none when cancelled.
class ReturnDateDialog : public DayPickerDialog {
    Q_OBJECT
public:
    ReturnDateDialog(QDate current, QDate first, QDate last, QWidget *context);
    static QCoro::Task<std::optional<QDate>> show(QWidget *context, QDate current, QDate first, QDate last);
};

} // namespace velmora
