#pragma once

// The labels and buttons the sign-in pages build their forms from, styled by the kit's theme.

#include <QString>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace velmora {

struct TextStyle;
struct ThemeData;
class VErrorPanel;

// A step's heading: headline-small, bold, wrapping.
QLabel *authHeading(QWidget *parent, const ThemeData &theme);
// A wrapping line in the muted text colour.
QLabel *authMutedLabel(QWidget *parent, const ThemeData &theme, const TextStyle &style);
// A push button of one of the theme's variants ("filled", "outlined", "text"); a height of 0 leaves
// the style's own.
QPushButton *authButton(QWidget *parent, const QString &name, const char *variant, int height);

// A check box with its sentence beside it; a tap on the sentence toggles the box.
QHBoxLayout *authCheckRow(QCheckBox *box, QLabel *sentence);

// A step of a form: a column whose layout opens with the step's heading over its muted
// subheading; the step adds its fields below.
struct AuthStep {
    QWidget *column;
    QVBoxLayout *form;
    QLabel *heading;
    QLabel *subheading;
};
AuthStep authStep(const ThemeData &theme);

// The banner a form shows its failure in, named `name`; its text is "authErrorText" on every form.
VErrorPanel *authErrorBanner(QWidget *parent, const QString &name);

// A form's page: the column at most 420 wide, over the rest of the page, scrolling. `outer` is the
// content's layout, whose margins follow the window's width.
QScrollArea *authFormPage(QWidget *column, QWidget *parent, QVBoxLayout **outer);

} // namespace velmora
