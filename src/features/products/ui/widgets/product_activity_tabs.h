#pragma once

// The lowest card of the product detail: the product's recent sales, purchases and stock-take
// counts, one tab each, with the totals of the first two above their tables.

#include <QColor>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace velmora {

template <typename T> class Provider;
class VText;

// One row of a history table: its cells, the first at the start and the others at the end, the
// last one semi-bold and, with a colour, drawn in it.
class ProductTableRow : public QWidget {
    Q_OBJECT
public:
    ProductTableRow(QStringList cells, std::optional<QColor> lastColor, bool header, QWidget *parent = nullptr);
    QStringList cells() const { return _cells; }
    QColor lastCellColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList _cells;
    bool _header;
    QList<VText *> _texts;
};

class ProductHistoryTab : public QWidget {
    Q_OBJECT
public:
    enum class Kind { sales, purchases, stockTakes };
    enum class Face { loading, error, empty, table };

    ProductHistoryTab(Kind kind, QString productId, QWidget *parent = nullptr);

    Kind kind() const { return _kind; }
    Face face() const { return _face; }
    QString messageText() const;
    // The summary bar's two texts; empty for the stock takes.
    QStringList summaryTexts() const;
    QStringList headerTexts() const;
    QList<ProductTableRow *> rows() const { return _rows; }

private:
    // Shows the newest read of the history: loading while it runs, then its failure, "none" or its table.
    template <typename Record> void _follow(const Provider<QFuture<std::vector<Record>>> &history);
    template <typename Record> void _show(const std::vector<Record> &records);
    void _showMessage(Face face, const QString &text);
    void _clear();

    Kind _kind;
    QString _productId;
    Face _face = Face::loading;
    QStackedWidget *_pages = nullptr;
    VText *_message = nullptr;
    QWidget *_table = nullptr;
    QVBoxLayout *_tableLayout = nullptr;
    QList<VText *> _summary;
    ProductTableRow *_header = nullptr;
    QList<ProductTableRow *> _rows;
};

class ProductActivityTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewHeight = 300;

    explicit ProductActivityTabs(QString productId, QWidget *parent = nullptr);

    QTabBar *tabBar() const { return _tabs; }
    ProductHistoryTab *tab(ProductHistoryTab::Kind kind) const;

private:
    QTabBar *_tabs = nullptr;
    QStackedWidget *_views = nullptr;
    QList<ProductHistoryTab *> _bodies;
};

} // namespace velmora
