#pragma once

// The product form's expiry date: the date as year-month-day or, greyed, "No Expiry"; a clear
// button while a date is set; a tap opens a date picker from today to ten years ahead.

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QCalendarWidget;

namespace velmora {

class VIconButton;
class VText;

class ExpiryDateField : public QWidget {
    Q_OBJECT
public:
    // `today` gives the current local date when the picker opens.
    ExpiryDateField(std::function<QDate()> today, QWidget *parent = nullptr);

    const std::optional<QDateTime> &date() const { return _date; }
    // Sets the date as code does; changed() is not emitted.
    void setDate(std::optional<QDateTime> date);
    void setLabel(const QString &label);
    // What the box shows now.
    QString shownText() const;
    VIconButton *clearButton() const { return _clear; }

    // Opens the picker; a picked date becomes the expiry date, a dismissed picker changes nothing.
    QCoro::Task<void> pick();

Q_SIGNALS:
    // A date picked or cleared by the user.
    void changed();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();

    std::function<QDate()> _today;
    std::optional<QDateTime> _date;
    VText *_label = nullptr;
    QWidget *_box = nullptr;
    VText *_text = nullptr;
    VIconButton *_clear = nullptr;
};

// The dialog's content: a month calendar limited to the range, starting at `initial`; it ends its
// dialog with the date clicked.
class ExpiryDatePicker : public QWidget {
    Q_OBJECT
public:
    ExpiryDatePicker(QDate initial, QDate first, QDate last, QWidget *context);
    QCalendarWidget *calendar() const { return _calendar; }

private:
    QCalendarWidget *_calendar = nullptr;
};

} // namespace velmora
