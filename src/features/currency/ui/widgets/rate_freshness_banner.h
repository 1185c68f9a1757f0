#pragma once

// The warning that the exchange rates are stale, as the server judged them at the run's one probe.
// It takes no room while the device is offline or the rates are fresh, and asks the server only
// the first time it is shown online. Its texts are Arabic in either language.

#include "features/currency/providers/rate_freshness_provider.h"

#include <QWidget>

#include <optional>

namespace velmora {

class ProviderScope;
class VButton;
class VText;

class RateFreshnessBanner : public QWidget {
    Q_OBJECT
public:
    explicit RateFreshnessBanner(QWidget *parent = nullptr);

    // Showing the warning now.
    bool isShowing() const { return _showing; }
    QString text() const;
    VButton *updateButton() const { return _button; }
    // The code the button opens the currency screen on; none without one.
    std::optional<QString> focusCode() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _onlineChanged(bool online);
    void _refresh();
    void _openRateUpdate();

    ProviderScope *_scope;
    bool _online = false;
    bool _asked = false;
    bool _showing = false;
    std::optional<RateFreshness> _freshness;
    VText *_text;
    VButton *_button;
};

} // namespace velmora
