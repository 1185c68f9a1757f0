#pragma once

#include <QToolBar>

class QLabel;
class QToolButton;

namespace velmora {

// The app bar of a routed page: a back button while there is a page to go back to, and the title.
// With a fallback location the back button is always there and leads to it when nothing can be
// popped.
class PageAppBar : public QToolBar {
    Q_OBJECT
public:
    explicit PageAppBar(QString title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setFallbackLocation(QString location);
    QToolButton *backButton() const { return _back; }
    QLabel *titleLabel() const { return _title; }
    // Adds a widget at the end of the bar (actions).
    void addTrailing(QWidget *widget);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _goBack();
    void _refresh();

    QToolButton *_back;
    QAction *_backAction;
    QLabel *_title;
    QString _fallback;
};

} // namespace velmora
