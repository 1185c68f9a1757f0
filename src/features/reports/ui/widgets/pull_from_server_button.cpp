/*
 * Shows either a cloud button or a progress ring in one fixed square. The look rests on three
 * stored values: the loading flag, the online flag and the tooltip. The loading flag and the
 * tooltip come from the setters, the online flag from the watched provider, and a change to one of
 * them ends in _refresh(), which sets the whole look again.
 */
#include "features/reports/ui/widgets/pull_from_server_button.h"

#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_providers.h"
#include "core/utils/while_alive.h"
#include "features/reports/providers/report_frame_texts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"

#include <QStackedLayout>

namespace velmora {

namespace {
constexpr int kSize = 36;
}

PullFromServerButton::PullFromServerButton(bool isLoading, std::function<void()> onPressed, QString tooltip, QWidget *parent)
    : QWidget(parent), _loading(isLoading), _onPressed(std::move(onPressed)), _tooltip(std::move(tooltip))
{
    setObjectName(QStringLiteral("pullFromServer"));
    setFixedSize(kSize, kSize);
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _button = new VButton(QString(), whileAlive(this, [this] {
        // The callback may be empty, and the flags are read at the moment of the press, so a press
        // while offline or during a pull does nothing.
        if (_onPressed && _online && !_loading)
            _onPressed();
    }), {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::cloudDownload}, this);
    _button->setObjectName(QStringLiteral("pullFromServerButton"));
    _button->setFixedSize(kSize, kSize);
    _stack->addWidget(_button);
    auto *ringBox = new QWidget(this);
    auto *ringLayout = new QStackedLayout(ringBox);
    _ring = new BusyRing(18, ringBox);
    ringLayout->addWidget(_ring);
    ringLayout->setAlignment(_ring, Qt::AlignCenter);
    _stack->addWidget(ringBox);

    if (auto *scope = ProviderScope::of(this)) {
        scope->watch(this, isOnlineProvider, whileAlive(this, [this](const bool &online) {
            _online = online;
            _refresh();
        }));
    }
    // Without a provider scope nothing is watched and _online keeps its initial true, so the first
    // look has to be set here.
    _refresh();
}

// Refreshes even while offline, when the new text is only stored, because that also brings the
// offline text into the current language.
void PullFromServerButton::setTooltip(QString tooltip)
{
    _tooltip = std::move(tooltip);
    _refresh();
}

void PullFromServerButton::setLoading(bool loading)
{
    if (_loading == loading)
        return;
    _loading = loading;
    _refresh();
}

QString PullFromServerButton::currentTooltip() const
{
    return _button->toolTip();
}

void PullFromServerButton::_refresh()
{
    // The indexes follow the order in which the constructor filled the stack: 0 is the button, 1
    // the ring's box.
    _stack->setCurrentIndex(_loading ? 1 : 0);
    _button->setIcon(_online ? MaterialIcon::cloudDownload : MaterialIcon::cloudOff);
    _button->setEnabled(_online);
    _button->setToolTip(_online ? _tooltip : ReportFrameTexts::offlineTooltip(!ResponsiveContext(this).l10n()->isEnglish()));
}

} // namespace velmora
