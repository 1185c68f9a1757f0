#pragma once

// The sheet that lists a screen's presets for editing, pinning, unpinning and deleting.

#include "shared/filters/saved_filters_controller.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace velmora {

class MaterialIconView;

class SavedFilterRow : public QWidget {
    Q_OBJECT
public:
    SavedFilterRow(SavedFilter preset, std::shared_ptr<SavedFiltersController> controller, QWidget *parent = nullptr);

    const SavedFilter &preset() const { return _preset; }
    QToolButton *moreButton() const { return _more; }
    QString subtitle() const;
    // The values of the "more" menu, in order ("edit", "pin" or "unpin", "delete").
    QStringList menuValues() const;
    // Runs a menu choice.
    QCoro::Task<void> handle(QString value);

private:
    SavedFilter _preset;
    std::shared_ptr<SavedFiltersController> _controller;
    QToolButton *_more;
    QLabel *_subtitle;
};

class ManageSavedFiltersSheet : public QWidget {
    Q_OBJECT
public:
    explicit ManageSavedFiltersSheet(QString screenKey, bool rtl, QWidget *parent = nullptr);

    QList<SavedFilterRow *> rows() const;
    // "loading", "error", "empty" or "list".
    QString stateName() const { return _state; }
    QLabel *messageLabel() const { return _message; }

private:
    void _show(const struct SavedFiltersSnapshot &snapshot);
    QString _screenKey;
    QString _state;
    QVBoxLayout *_list;
    MaterialIconView *_emptyIcon;
    QLabel *_message;
};

// Opens the sheet for the screen's presets; completes when it closes.
QCoro::Task<void> showManageSavedFiltersSheet(QWidget *context, QString screenKey);

// Asks whether to delete the preset; true only for an explicit yes.
QCoro::Task<bool> confirmDeleteSavedFilter(QWidget *context, QString name);

} // namespace velmora
