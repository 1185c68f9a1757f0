#pragma once

// The row of preset chips under a list screen's app bar: a chip to save the current filter, one
// chip per preset (active when its filter is the current one), and a chip to manage the presets.

#include "shared/filters/saved_filter.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace velmora {

class SavedFilterChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int maxNameWidth = 160;
    static constexpr int animationMs = 160;

    SavedFilterChip(SavedFilter preset, bool active, QWidget *parent = nullptr);
    const SavedFilter &preset() const { return _preset; }
    bool isActive() const { return _active; }
    void setActive(bool active);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SavedFilter _preset;
    bool _active;
    qreal _fill; // 0 inactive to 1 active
    QVariantAnimation *_anim;
};

class SavedFiltersStrip : public QWidget {
    Q_OBJECT
public:
    SavedFiltersStrip(QString screenKey, QString currentJson, bool canSave, std::function<void(SavedFilter)> onApply,
                      std::function<void()> onSave, std::function<void()> onManage, QWidget *parent = nullptr);

    void setCurrentJson(const QString &json);
    void setCanSave(bool canSave);
    const std::vector<SavedFilter> &presets() const { return _presets; }
    QList<SavedFilterChip *> presetChips() const;
    QAbstractButton *saveChip() const { return _saveChip; }
    QAbstractButton *manageChip() const { return _manageChip; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _rebuild();
    QString _screenKey;
    QString _currentJson;
    bool _canSave;
    std::function<void(SavedFilter)> _onApply;
    std::function<void()> _onSave, _onManage;
    std::vector<SavedFilter> _presets;
    QScrollArea *_scroll;
    QHBoxLayout *_row;
    QAbstractButton *_saveChip = nullptr;
    QAbstractButton *_manageChip = nullptr;
};

} // namespace velmora
