#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace velmora {

class BusyRing;
class VButton;

// The app-bar control that replaces a report's local figures with the server's. While a pull runs
// it is a small progress ring; otherwise a cloud button, enabled with the given tooltip while the
// device is online, and crossed out and disabled, with a tooltip saying the figures are local,
// while it is offline. It follows the connectivity itself.
class PullFromServerButton : public QWidget {
    Q_OBJECT
public:
    PullFromServerButton(bool isLoading, std::function<void()> onPressed, QString tooltip, QWidget *parent = nullptr);

    void setLoading(bool loading);
    // The tooltip while online; the offline one reads in the language shown when it is shown.
    void setTooltip(QString tooltip);
    bool isLoading() const { return _loading; }
    bool isOnline() const { return _online; }
    VButton *button() const { return _button; }
    BusyRing *progress() const { return _ring; }
    // The tooltip shown now (the button's).
    QString currentTooltip() const;

private:
    void _refresh();

    bool _loading;
    bool _online = true;
    std::function<void()> _onPressed;
    QString _tooltip;
    QStackedLayout *_stack;
    VButton *_button;
    BusyRing *_ring;
};

} // namespace velmora
