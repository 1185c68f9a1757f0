#pragma once

#include "shared/widgets/v_text_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace velmora {

class Clock;
class ClockTimer;

class VIcon;
namespace kit {
class LineEdit;
class ClearButton;
} // namespace kit

struct VSearchBarOptions {
    QString hint; // empty: "Search" in the current language
    int debounceMs = 300;
    VTextController *controller = nullptr; // the screen's; used for the bar's whole life
    std::shared_ptr<Clock> clock;          // times the pause; none: the scope's clock
};

// A search field that reports its text once the typing pauses: `onChanged` runs `debounceMs`
// after the last change of the text, whether typed, cleared or set by code. The clear button
// (shown while there is text) empties the field and reports "" at once, and the pause then reports
// it again.
//
//     auto *search = new VSearchBar([this](const QString &q) { _query = q; _reload(); });
class VSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit VSearchBar(std::function<void(const QString &)> onChanged, const VSearchBarOptions &options = {},
                        QWidget *parent = nullptr);
    ~VSearchBar() override;

    VTextController *controller() const { return _controller; }
    QString text() const;
    bool hasText() const { return _hasText; }
    int debounceMs() const { return _options.debounceMs; }
    bool isClearButtonShown() const;
    // Empties the field as the clear button does.
    void clear();
    // The hint shown now.
    QString hint() const;
    QWidget *editor() const;

    // 0 when idle, 1 when focused (the frame animates between them).
    qreal focusLevel() const { return _focusLevel; }
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The debounced report, and the immediate one of a clear.
    void changed(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _controllerChanged();
    void _report(const QString &text);
    void _restyle();

    std::function<void(const QString &)> _onChanged;
    VSearchBarOptions _options;
    QPointer<VTextController> _controller;
    bool _ownController = false;
    bool _hasText = false;
    ClockTimer *_pending;
    kit::LineEdit *_edit;
    VIcon *_icon;
    kit::ClearButton *_clear;
    QWidget *_endGap;
    QVariantAnimation *_focusAnimation;
    qreal _focusLevel = 0;
};

} // namespace velmora
