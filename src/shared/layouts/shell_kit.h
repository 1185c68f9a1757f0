#pragma once

// The few shared controls the shell, the hub and the first-run screens draw themselves with:
// the toolkit icons, a primary button, the status pill, the logo dot, a toast and the
// confirmation dialog.

#include <QColor>
#include <QLabel>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace velmora {

// A label that reads in the direction of its layout, as the surrounding screen does, whatever
// its own text: an Arabic title in an English sidebar still starts at the left, and "فيلمورا · POS"
// keeps its order. (A plain QLabel follows the direction of its text.)
class DirectionalLabel : public QLabel {
    Q_OBJECT
public:
    explicit DirectionalLabel(QString text, QWidget *parent = nullptr);
    void setDirectionalText(QString text);
    QString directionalText() const { return _text; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _apply();
    QString _text;
};

namespace ShellKit {

// Code points of the toolkit's standard icons (the embedded "Material Icons" face). Only the
// filled forms are embedded, so an outlined icon is drawn with its filled form.
inline constexpr char16_t pointOfSaleIcon = 0xf17e;
inline constexpr char16_t accountBalanceIcon = 0xe84f;
inline constexpr char16_t wifiOffIcon = 0xe648;
inline constexpr char16_t devicesIcon = 0xe1b1;
inline constexpr char16_t dashboardIcon = 0xe871;
inline constexpr char16_t receiptIcon = 0xe8b0;
inline constexpr char16_t gridViewIcon = 0xe9b0;
inline constexpr char16_t noPhotographyIcon = 0xf1a8;
inline constexpr char16_t languageIcon = 0xe894;

void paintToolkitIcon(QPainter &painter, const QRectF &box, char16_t codePoint, const QColor &color);
// A widget showing one toolkit icon.
QWidget *toolkitIcon(char16_t codePoint, qreal size, const QColor &color, QWidget *parent);

QWidget *primaryButton(const QString &label, char16_t icon, QWidget *parent, std::function<void()> onPress);

QSize statusPillSize(const QString &text);
void paintStatusPill(QPainter &painter, const QRectF &box, const QString &text, bool warn, bool dark);

// The round brand mark with the letter "ف".
QWidget *logoDot(qreal size, QWidget *parent);

// A short message at the bottom of `anchor`'s window that goes away by itself.
void showToast(QWidget *anchor, const QString &message);

// A destructive confirmation; `answer` gets true only for the confirm button.
void confirm(QWidget *context, const QString &title, const QString &message, const QString &confirmLabel,
             const QString &cancelLabel, std::function<void(bool)> answer);

} // namespace ShellKit

} // namespace velmora
