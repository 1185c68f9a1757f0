#include "features/reports/ui/widgets/report_screen_base.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/theme_provider.h"
#include "core/utils/money.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/reports/providers/report_frame_texts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_toast.h"

#include <QVBoxLayout>

namespace velmora {

ReportScreenBase::ReportScreenBase(ReportFrame::Options options, QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setAutoFillBackground(true);
    auto *layout = columnIn(this);
    _frame = new ReportFrame(options, this);
    layout->addWidget(_frame);
}

void ReportScreenBase::followLook()
{
    if (!_scope)
        return;
    const std::function<void()> again = whileAlive(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ResponsiveContext(this).theme()->kit.background);
        setPalette(pal);
        _frame->retranslate();
        retranslate();
        render();
    });
    _scope->watch(this, appLocalizationsProvider, [again](const std::shared_ptr<const AppLocalizations> &) { again(); });
    _scope->watch(this, appThemeProvider, [again](const std::shared_ptr<const ThemeData> &) { again(); });
}

void ReportScreenBase::tellPullFailed()
{
    VToast::show(this, ReportFrameTexts::pullFailed, {.durationMs = 4000, .kind = VToastKind::danger});
}

QDateTime ReportScreenBase::now() const
{
    if (_scope)
        return _scope->read(clockProvider)->now().toLocalTime();
    return QDateTime::currentDateTime();
}

int ReportScreenBase::amountScale() const
{
    if (!_scope)
        return Money::kDefaultScale;
    const std::optional<CurrencyItem> base = _scope->read(displayMoneyProvider).baseCurrency;
    return base ? Money::scaleFor(base->decimalPlaces) : Money::kDefaultScale;
}

} // namespace velmora
