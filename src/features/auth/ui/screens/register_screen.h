#pragma once

#include "features/auth/ui/screens/register_flow.h"
#include "features/auth/ui/widgets/auth_page_parts.h"

#include <QCoroTask>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class LocaleToggle;
class VErrorPanel;
class AuthFormField;
class BusyRing;
class ProviderScope;
class RegisterStepIndicator;
class SubdomainCheck;
class VChip;

// Registration of a new business in two steps, business information then account information. The
// sub-domain is suggested from the business name and checked while the user types; a registration
// refused over the sub-domain brings the sub-domain back onto the account step. A successful
// registration returns to the sign-in screen; nothing is stored on the device. The steps, checks
// and the request are RegisterFlow's; the screen shows its state and hands it the fields.
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    enum Step { businessInfo = 0, accountInfo = 1 };

    explicit RegisterScreen(QWidget *parent = nullptr);
    ~RegisterScreen() override;

    Step currentStep() const { return Step(int(_flow->state().step)); }
    // The registration's state, which the screen shows.
    const RegisterFlow &flow() const { return *_flow; }

Q_SIGNALS:
    // Go to the route of this name, replacing this screen.
    void navigateRequested(const QString &routeName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *_buildBusinessInfoStep();
    QWidget *_buildAccountInfoStep();
    QWidget *_page(QWidget *column);

    void _render();
    RegisterBusinessInput _businessInput() const;
    RegisterAccountInput _accountInput() const;
    void _handleContinue();
    void _handleBack();
    QCoro::Task<void> _handleRegister();
    void _onCompanyNameChanged(const QString &text);
    void _onSubdomainChanged(const QString &text);
    void _onBoxSubdomainEdited(const QString &text);

    void _retranslate();
    void _refreshSubdomain();
    void _refreshStatusMarks();
    void _layoutPages();
    void _leave(const QString &routeName);

    ProviderScope *_scope;
    SubdomainCheck *_check;
    std::shared_ptr<RegisterFlow> _flow;
    int _flowListener = 0;
    RegisterStep _shownStep = RegisterStep::businessInfo;

    QWidget *_topBar = nullptr;
    LocaleToggle *_languageToggle = nullptr;
    RegisterStepIndicator *_steps = nullptr;
    QWidget *_pagesHost = nullptr;
    QWidget *_businessPage = nullptr;
    QWidget *_accountPage = nullptr;
    qreal _pageOffset = 0;
    QVariantAnimation _slide;
    QList<QVBoxLayout *> _pageLayouts;

    // Business step.
    AuthStep _businessStep{};
    AuthFormField *_companyName = nullptr;
    AuthFormField *_subdomain = nullptr;
    QAction *_subdomainStatus = nullptr;
    QLabel *_subdomainLine = nullptr;
    VErrorPanel *_businessBanner = nullptr;
    QPushButton *_continue = nullptr;
    QPushButton *_loginLink = nullptr;

    // Account step.
    AuthStep _accountStep{};
    AuthFormField *_fullName = nullptr;
    AuthFormField *_email = nullptr;
    AuthFormField *_password = nullptr;
    QAction *_passwordEye = nullptr;
    AuthFormField *_confirmation = nullptr;
    QAction *_confirmationEye = nullptr;
    VErrorPanel *_subdomainBox = nullptr;
    AuthFormField *_boxSubdomain = nullptr;
    QAction *_boxSubdomainStatus = nullptr;
    QLabel *_boxSubdomainLine = nullptr;
    QCheckBox *_terms = nullptr;
    QLabel *_termsText = nullptr;
    VErrorPanel *_accountBanner = nullptr;
    QPushButton *_back = nullptr;
    QPushButton *_create = nullptr;
    BusyRing *_createRing = nullptr;

    QTimer _spin;
    int _spinAngle = 0;
};

} // namespace velmora
