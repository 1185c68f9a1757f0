#pragma once

#include <QWidget>

namespace velmora {

class LocaleToggle;
class ProviderScope;
class RegisterStepIndicator;

// The registration's top bar: the language toggle in the right-hand corner over the step
// indicator, on the surface colour with a faint line under it.
class RegisterTopBar : public QWidget {
    Q_OBJECT
public:
    RegisterTopBar(ProviderScope *scope, QWidget *parent = nullptr);

    LocaleToggle *languageToggle() const { return _languageToggle; }
    RegisterStepIndicator *steps() const { return _steps; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LocaleToggle *_languageToggle;
    RegisterStepIndicator *_steps;
};

} // namespace velmora
