#pragma once

// A day chosen on a calendar in a dialog, between a first and a last day, above Cancel and OK. OK,
// or a day activated on the calendar, finishes the dialog's layer with the day; Cancel dismisses it.
//
//     auto *picker = new DayPickerDialog(day, first, last, {.name = QStringLiteral("noteDatePicker")}, this);
//     VDialog::open(this, picker, {.maxWidth = 420});
//     auto answer = VModalLayer::of(picker)->awaitResult<QDate>();
//
// or, where nothing more is asked of the dialog, in one call:
//
//     auto picking = pickDay(this, day, first, last, {.name = QStringLiteral("noteDatePicker")});

#include <QCoroTask>
#include <QDate>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QCalendarWidget;

namespace velmora {

class ResponsiveContext;
class VButton;

// A calendar dressed for the interface language: the month and day names of the language in
// Western digits (the locale set first, since it moves the week's first day: a day selected before
// would stay highlighted in its old cell), the week starting on the language's first day when
// `languageWeeks` is set and where it started before otherwise, and room for the day names and for
// every week of a month, six of them at most, at the theme's font.
void dressCalendar(QCalendarWidget *calendar, const ResponsiveContext &ctx, bool languageWeeks);

struct DayPickerOptions {
    // The object names of the dialog, its calendar and its OK and Cancel buttons.
    QString name;
    QString calendarName;
    QString okName;
    QString cancelName;
    QMargins margins{16, 16, 16, 12};
    // Between the calendar and the buttons, and between the buttons; the layouts' own when negative.
    int spacing = -1;
    // Between the buttons when it differs from `spacing`; `spacing` when negative.
    int buttonSpacing = -1;
    // The calendar's weeks start on the language's first day (Saturday in Arabic, Sunday in
    // English); else where the calendar starts them. Its names are the language's either way.
    bool languageWeeks = false;
    // A line above the calendar saying which date is asked for; none when empty.
    QString caption;
};

class DayPickerDialog : public QWidget {
    Q_OBJECT
public:
    // `initial` is brought inside [first, last]. `context` gives the language and the direction:
    // the dialog is built before it is placed under the screen.
    DayPickerDialog(QDate initial, QDate first, QDate last, const DayPickerOptions &options, QWidget *context,
                    QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return _calendar; }
    VButton *okButton() const { return _ok; }
    VButton *cancelButton() const { return _cancel; }
    // Finishes the layer with the day the calendar holds.
    void confirm();

private:
    QCalendarWidget *_calendar;
    VButton *_ok = nullptr;
    VButton *_cancel = nullptr;
};

// The picker in a dialog over `context` (at most 420 wide), and the day it is finished with; none
// when it is dismissed.
QCoro::Task<std::optional<QDate>> pickDay(QWidget *context, QDate initial, QDate first, QDate last, DayPickerOptions options);

} // namespace velmora
