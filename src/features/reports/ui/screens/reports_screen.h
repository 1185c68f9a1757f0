#pragma once

#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_card.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QGridLayout;

namespace velmora {

class PageAppBar;

// What one card of the hub shows and opens.
struct ReportCardData {
    MaterialIcon icon;
    QString englishTitle, arabicTitle;
    QString englishDescription, arabicDescription;
    QString routeName;
    QColor accent;
};

// One card: the icon on a square tinted with the accent, the title (two lines at most) over the
// faded description, and an arrow pointing on in the reading direction.
class ReportCard : public VTapCard {
    Q_OBJECT
public:
    ReportCard(const ReportCardData &data, std::function<void()> onTap, QWidget *parent = nullptr);

    const ReportCardData &data() const { return _data; }
    QString title() const;
    QString description() const;
    MaterialIcon arrow() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReportCardData _data;
};

// The reports hub at "/reports": a card per report, three to a row on a tablet and two on a phone,
// each pushing its report on top of the hub.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(QWidget *parent = nullptr);

    static const QList<ReportCardData> &reports();
    QList<ReportCard *> cards() const { return _cards; }
    PageAppBar *appBar() const { return _bar; }
    int columns() const { return _columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();

    PageAppBar *_bar;
    QWidget *_gridHost;
    QGridLayout *_grid;
    QList<ReportCard *> _cards;
    int _columns = 0;
};

} // namespace velmora
