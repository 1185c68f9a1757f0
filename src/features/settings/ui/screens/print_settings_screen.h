/*
 * Declares the widget for setting up receipts and the small widget that paints its logo. The
 * screen hands out its controls through pointer accessors and offers picking a logo, removing it
 * and saving the texts as QCoro tasks, so a caller can wait for each to finish. LogoBox holds one
 * image, and that image alone decides whether it counts as showing a logo.
 */
#pragma once

#include "shared/widgets/v_page_parts.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace velmora {

class LogoBox;
class PageAppBar;
class SettingsRow;
class VButton;

// The receipt's set-up: the logo, the texts (stored by Save), the design switches, the printer,
// the paper, automatic printing and the receipt's language (each stored the moment it changes).
class PrintSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrintSettingsScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _page.bar; }
    VButton *saveButton() const { return _save; }
    LogoBox *logoBox() const { return _logo; }
    VButton *uploadButton() const { return _upload; }
    VButton *removeButton() const { return _remove; }
    QPlainTextEdit *headerField() const { return _headerCtrl; }
    QPlainTextEdit *footerField() const { return _footerCtrl; }
    QLineEdit *currencyField() const { return _currencyCtrl; }
    QLineEdit *taxRegField() const { return _taxRegCtrl; }
    // The list is returned by value: changing the returned list leaves the screen's own list
    // alone, but its pointers still lead to the same live switches.
    QList<QCheckBox *> designSwitches() const { return _designSwitches; }
    QCheckBox *showLogoSwitch() const { return _showLogo; }
    QComboBox *printerTypeBox() const { return _printerType; }
    QList<QToolButton *> paperButtons() const { return _paper; }
    QCheckBox *autoPrintSwitch() const { return _autoPrint; }
    QList<SettingsRow *> languageRows() const { return _languageRows; }

    QCoro::Task<> _pickLogo();
    QCoro::Task<> _removeLogo();
    QCoro::Task<> _saveTextFields();

private:
    void _build();
    void _refresh();

    // Held by value, which is why v_page_parts.h is included here while the controls, held as
    // pointers, need just a forward declaration.
    BarredScrollPage _page;
    VButton *_save = nullptr;
    LogoBox *_logo = nullptr;
    VButton *_upload = nullptr;
    VButton *_remove = nullptr;
    QCheckBox *_showLogo = nullptr;
    QPlainTextEdit *_headerCtrl = nullptr;
    QPlainTextEdit *_footerCtrl = nullptr;
    QLineEdit *_currencyCtrl = nullptr;
    QLineEdit *_taxRegCtrl = nullptr;
    QList<QCheckBox *> _designSwitches;
    QComboBox *_printerType = nullptr;
    QList<QToolButton *> _paper;
    QCheckBox *_autoPrint = nullptr;
    QList<SettingsRow *> _languageRows;
};

// The logo area: the logo scaled to fit, whole and undistorted, or a faded image icon.
class LogoBox : public QWidget {
    Q_OBJECT
public:
    explicit LogoBox(QWidget *parent = nullptr);
    void setLogo(const std::optional<QByteArray> &bytes);
    // Derived from the image, with no separate flag to keep in step: a null QImage means no logo.
    bool showsLogo() const { return !_image.isNull(); }

protected:
    // Qt calls this when the widget needs drawing; code that changes _image has to ask for a
    // repaint with update().
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _image;
};

} // namespace velmora
