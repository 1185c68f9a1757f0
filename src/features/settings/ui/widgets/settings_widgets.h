#pragma once

// The building blocks the settings pages share: a section title over a flat outlined card whose
// rows are parted by thin dividers, and the row itself (icon, title, optional second line, a
// trailing control, an optional forward chevron, an optional tap).

#include "shared/widgets/material_icon.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

class ResponsiveContext;
class VText;

// A section title: title-small, bold, in the primary colour, 8 points above its card.
VText *makeSectionHeader(const QString &text, QWidget *parent = nullptr);

// A section of a settings page at the foot of its column: the title over the card, and the room
// that parts it from the next section unless it is the last.
void addSettingsSection(QVBoxLayout *column, const QString &title, QWidget *card, bool last = false);

// Awaits a queue action and says on the screen, while it is there, how many items it touched. A
// failure is left unsaid; yields whether the action went through.
QCoro::Task<bool> sayCount(QPointer<QWidget> where, QCoro::Task<int> action, QString before, QString after = QString());
// Puts every failed entry back at pending, says how many as sayCount does, and pushes at once
// when that went through.
QCoro::Task<> retryAllFailedAndPush(QPointer<QWidget> where, QString before, QString after = QString());

// A flat card with rounded corners and a thin outline; rows added to it are parted by dividers.
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr, int innerMargin = 0);
    // Adds a row under the last one, with a divider between them.
    void addRow(QWidget *row);
    // A divider that is shown or hidden with the row after it.
    QVBoxLayout *column() const { return _column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_column;
    int _rows = 0;
};

class SettingsRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<MaterialIcon> icon;
        QColor iconColor;  // none: muted
        QColor titleColor; // none: the text colour
        QString title;
        QString subtitle; // empty: one line
        bool chevron = false;
        bool dense = false;
        std::function<void()> onTap;
    };

    explicit SettingsRow(Options options, QWidget *parent = nullptr);

    VText *titleText() const { return _title; }
    VText *subtitleText() const { return _subtitle; }
    MaterialIconView *iconView() const { return _icon; }
    void setSubtitle(const QString &text);
    // Places a control at the row's end (before the chevron).
    void addTrailing(QWidget *widget);
    // The leading area, for a spinner in place of the icon.
    QHBoxLayout *leadingSlot() const { return _leading; }
    void setTapEnabled(bool enabled) { _tapEnabled = enabled; }
    bool tapEnabled() const { return _tapEnabled && static_cast<bool>(_onTap); }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MaterialIconView *_icon = nullptr;
    VText *_title = nullptr;
    VText *_subtitle = nullptr;
    QHBoxLayout *_leading = nullptr;
    QHBoxLayout *_trailing = nullptr;
    std::function<void()> _onTap;
    bool _tapEnabled = true;
};

// A part of a compact selector: outlined, and tinted with the accent while chosen.
void styleSegment(QToolButton *button);

// A switch row's control.
QCheckBox *makeSwitch(bool checked, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

// The printer type row: its box lists the printer types and stores the one chosen. A box without
// `framed` draws no frame.
SettingsRow *makePrinterTypeRow(const ResponsiveContext &ctx, bool framed, QComboBox **box);

// The row of printing the receipt after each sale; its switch toggles the stored setting.
SettingsRow *makeAutoPrintRow(const ResponsiveContext &ctx, bool on, QCheckBox **toggle);

} // namespace velmora
