/*
 * Stacks the language toggle over the step indicator and paints the background behind them. It
 * only arranges the two: the toggle gets the scope and handles the locale itself, and the owner
 * feeds labels and the current step to the indicator through steps().
 */
#include "features/auth/ui/widgets/register_top_bar.h"

#include "features/auth/ui/widgets/locale_toggle.h"
#include "features/auth/ui/widgets/register_step_indicator.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

RegisterTopBar::RegisterTopBar(ProviderScope *scope, QWidget *parent) : QWidget(parent)
{
    auto *bar = columnIn(this, QMargins(16, 12, 16, 14), 10);
    auto *toggleRow = new QHBoxLayout;
    _languageToggle = new LocaleToggle(scope, this);
    _languageToggle->setObjectName(QStringLiteral("regLanguageToggle"));
    // The right-hand corner in both directions: the row's end in English, its start in Arabic.
    toggleRow->addWidget(_languageToggle, 0, Qt::AlignRight | Qt::AlignAbsolute);
    bar->addLayout(toggleRow);
    _steps = new RegisterStepIndicator(this);
    _steps->setObjectName(QStringLiteral("regStepIndicator"));
    auto *stepsRow = new QHBoxLayout;
    stepsRow->addStretch(1);
    // The indicator gets 10 of 12 parts until its maximum of 420. A row 360 wide gives it 300 with
    // 30 on each side; a row 600 wide gives it 420 with 90 on each side.
    stepsRow->addWidget(_steps, 10);
    stepsRow->addStretch(1);
    _steps->setMaximumWidth(420);
    bar->addLayout(stepsRow);
}

void RegisterTopBar::paintEvent(QPaintEvent *)
{
    const auto theme = ResponsiveContext(this).theme();
    QPainter p(this);
    p.fillRect(rect(), theme->palette.surface);
    // Painted after the background, which would otherwise cover it. The bottom margin of 14 keeps
    // the children off this line.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme->palette.border);
}

} // namespace velmora
