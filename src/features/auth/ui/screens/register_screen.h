#pragma once

#include <QCoroTask>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class AuthErrorBanner;
class AuthFormField;
class BusyRing;
class ProviderScope;
class RegisterStepIndicator;
class SubdomainCheck;
class VChip;

// Registration of a new business in two steps, business information then account information. The
// sub-domain is suggested from the business name and checked while the user types; a registration
// refused over the sub-domain brings the sub-domain back onto the account step. A successful
// registration returns to the sign-in screen; nothing is stored on the device.
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    enum Step { businessInfo = 0, accountInfo = 1 };

    explicit RegisterScreen(QWidget *parent = nullptr);
    ~RegisterScreen() override;

    Step currentStep() const { return _step; }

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

    void _goToStep(Step step);
    void _handleContinue();
    void _handleBack();
    QCoro::Task<void> _handleRegister();
    void _onCompanyNameChanged(const QString &text);
    void _onSubdomainChanged(const QString &text);
    void _onBoxSubdomainEdited(const QString &text);
    void _toggleLocale();

    bool _validateBusiness();
    bool _validateAccount();
    void _setMessage(std::optional<QString> message);
    void _setTermsAccepted(bool accepted);
    void _setRegistering(bool registering);
    void _retranslate();
    void _refreshSubdomain();
    void _refreshStatusMarks();
    void _layoutPages();
    void _leave(const QString &routeName);

    ProviderScope *_scope;
    SubdomainCheck *_check;
    Step _step = businessInfo;
    bool _arabicFlag = false;
    bool _subdomainProblem = false;
    bool _passwordHidden = true;
    bool _confirmationHidden = true;
    bool _termsAccepted = false;
    bool _registering = false;
    bool _left = false;
    std::optional<QString> _message;
    // Kept from the last check of the form until the next one.
    std::optional<QString> _subdomainFieldError;
    std::optional<QString> _boxFieldError;

    QWidget *_topBar = nullptr;
    VChip *_languageToggle = nullptr;
    RegisterStepIndicator *_steps = nullptr;
    QWidget *_pagesHost = nullptr;
    QWidget *_businessPage = nullptr;
    QWidget *_accountPage = nullptr;
    qreal _pageOffset = 0;
    QVariantAnimation _slide;
    QList<QVBoxLayout *> _pageLayouts;

    // Business step.
    QLabel *_businessHeading = nullptr;
    QLabel *_businessSubheading = nullptr;
    AuthFormField *_companyName = nullptr;
    AuthFormField *_subdomain = nullptr;
    QAction *_subdomainStatus = nullptr;
    QLabel *_subdomainLine = nullptr;
    AuthErrorBanner *_businessBanner = nullptr;
    QPushButton *_continue = nullptr;
    QPushButton *_loginLink = nullptr;

    // Account step.
    QLabel *_accountHeading = nullptr;
    QLabel *_accountSubheading = nullptr;
    AuthFormField *_fullName = nullptr;
    AuthFormField *_email = nullptr;
    AuthFormField *_password = nullptr;
    QAction *_passwordEye = nullptr;
    AuthFormField *_confirmation = nullptr;
    QAction *_confirmationEye = nullptr;
    QWidget *_subdomainBox = nullptr;
    QLabel *_subdomainBoxTitle = nullptr;
    AuthFormField *_boxSubdomain = nullptr;
    QAction *_boxSubdomainStatus = nullptr;
    QLabel *_boxSubdomainLine = nullptr;
    QCheckBox *_terms = nullptr;
    QLabel *_termsText = nullptr;
    AuthErrorBanner *_accountBanner = nullptr;
    QPushButton *_back = nullptr;
    QPushButton *_create = nullptr;
    BusyRing *_createRing = nullptr;

    QTimer _spin;
    int _spinAngle = 0;
};

} // namespace velmora
