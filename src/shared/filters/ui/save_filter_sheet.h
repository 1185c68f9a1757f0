#pragma once

// The sheet that asks for a preset's name, icon and colour, to save a new preset or edit one.

#include "shared/filters/saved_filter.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QLabel;

namespace velmora {

struct SaveFilterResult {
    QString name; // trimmed, never empty
    std::optional<SavedFilterIcon> icon;
    std::optional<QColor> color;
};

class SaveFilterSheet : public QWidget {
    Q_OBJECT
public:
    SaveFilterSheet(std::optional<SavedFilter> existing, std::optional<QString> suggestedName, bool rtl,
                    QWidget *parent = nullptr);

    QLineEdit *nameField() const { return _nameCtrl; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }
    QLabel *heading() const { return _heading; }
    std::optional<SavedFilterIcon> chosenIcon() const { return _icon; }
    std::optional<QColor> chosenColor() const { return _color; }
    // Index 0 is the no-icon (no-colour) swatch, then the choices in order.
    void chooseIcon(int swatch);
    void chooseColor(int swatch);
    QList<QWidget *> iconSwatches() const { return _iconSwatches; }
    QList<QWidget *> colorSwatches() const { return _colorSwatches; }
    // Ends the sheet with the result; does nothing while the trimmed name is empty.
    void submit();

Q_SIGNALS:
    void submitted(const velmora::SaveFilterResult &result);
    void cancelled();

private:
    void _refresh();
    QLineEdit *_nameCtrl;
    QPushButton *_save;
    QPushButton *_cancel;
    QLabel *_heading;
    std::optional<SavedFilterIcon> _icon;
    std::optional<QColor> _color;
    QList<QWidget *> _iconSwatches;
    QList<QWidget *> _colorSwatches;
    bool _editing;
};

// Opens the sheet over the window of `context`; none when it is cancelled or dismissed.
QCoro::Task<std::optional<SaveFilterResult>> showSaveFilterSheet(QWidget *context,
                                                                 std::optional<SavedFilter> existing = std::nullopt,
                                                                 std::optional<QString> suggestedName = std::nullopt);

} // namespace velmora
