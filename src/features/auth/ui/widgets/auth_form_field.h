#pragma once

#include "shared/widgets/material_icon.h"

#include <QIcon>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;

namespace velmora {

// The registration form's text field: the label inside the field while it is empty, floated onto
// its top edge once it holds text or has the focus; a leading icon; optional trailing actions; the
// validation message under it.
class AuthFormField : public QWidget {
    Q_OBJECT
public:
    AuthFormField(MaterialIcon icon, const QString &objectName, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    QString label() const { return _labelText; }
    // Shown inside the empty field while it has the focus.
    void setHint(const QString &hint);
    void setHidden(bool hidden);
    // Adds an action at the end of the field.
    QAction *addTrailingAction(const QIcon &icon);
    void setError(const std::optional<QString> &message);
    std::optional<QString> error() const;

Q_SIGNALS:
    // Typed or pasted by the user (not changed from code).
    void edited(const QString &text);
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    void _applyTheme();

    MaterialIcon _icon;
    QLineEdit *_edit;
    QLabel *_floating;
    QLabel *_error;
    QAction *_leading = nullptr;
    QString _labelText;
    QString _hint;
};

} // namespace velmora
