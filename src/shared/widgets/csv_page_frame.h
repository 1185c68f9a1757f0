#pragma once

#include "core/utils/while_alive.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_tone_notice.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QFileDialog;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class ProviderScope;
struct TextStyle;
class VButton;
struct VButtonOptions;
class VText;

// A page that moves a list out to a CSV file or in from one: the app bar over a scrolled column of
// cards, buttons and notices. An export or import screen describes its cards, its texts in both
// languages and what its buttons run; the frame owns the layout and follows the language.
//
//     auto card = addHeadingCard(new MaterialIconView(kDocumentIcon, 24, kit.primary), 8);
//     card.heading->setText(...);   or   bilingual(card.heading, "Export as CSV", "تصدير كملف CSV");
class CsvPageFrame : public QWidget {
    Q_OBJECT
public:
    PageAppBar *appBar() const { return _bar; }

protected:
    CsvPageFrame(const char *name, QWidget *parent);

    struct Card {
        QWidget *body = nullptr;
        QVBoxLayout *column = nullptr;
        VText *heading = nullptr;
    };
    // A card in the column headed by `lead` (an icon or a step's badge) and a bold title; the
    // caller fills the returned column.
    Card addHeadingCard(QWidget *lead, int spacing);
    // The card of an export's format: the document icon, "Export as CSV" and the format's name.
    Card addCsvFormatCard();
    // A notice of what came of the page's work, under what the column holds so far.
    VToneNotice *addNotice(VToneNotice::Tone tone, MaterialIcon icon, const char *name);
    // Shows `notice` while the run holds a failure: `refusalText` for the refusal `refusalCode`
    // (refusalAs) when one is given, "Error: " and the failure's text for any other.
    void showRunError(VToneNotice *notice, const std::optional<QString> &error, const QString &refusalCode = QString(),
                      const QString &refusalText = QString()) const;
    // A large button across the column, under what it holds so far; its label is the caller's to
    // set as the language changes.
    VButton *addWideButton(const char *name, VButtonVariant variant, MaterialIcon icon, std::function<void()> onTap);
    QWidget *page() const { return _page; }
    QVBoxLayout *column() const { return _column; }
    ProviderScope *scope() const { return _scope; }
    // A text that takes `english` or `arabic` on each change of language.
    VText *bilingual(VText *view, QString english, QString arabic);
    VText *bilingual(const TextStyle &style, QString english, QString arabic, QWidget *parent);
    // A button named `name` whose label takes `english` or `arabic` on each change of language.
    VButton *bilingualButton(const char *name, QString english, QString arabic, std::function<void()> onPressed,
                             const VButtonOptions &options, QWidget *parent);
    // The app bar's title in both languages.
    void bilingualTitle(QString english, QString arabic);
    // Opens the picker of a CSV file to read, over the page and one at a time, titled in the page's
    // language; `chosen` gets the path of the file picked. Not a nested event loop: the page keeps
    // running while it is open.
    void pickCsvFile(const QString &english, const QString &arabic, std::function<void(const QString &path)> chosen);
    // That picker while it is open.
    QFileDialog *csvFileDialog() const;
    // Ends construction: the column stretches at its foot, and `retranslate` runs now and on each
    // change of language, after the bilingual texts are set.
    void finish(std::function<void()> retranslate);

private:
    struct Bilingual {
        VText *view;
        QString english;
        QString arabic;
    };

    struct BilingualButton {
        VButton *button;
        QString english;
        QString arabic;
    };

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    QWidget *_page = nullptr;
    QVBoxLayout *_column = nullptr;
    QList<Bilingual> _texts;
    QList<BilingualButton> _buttons;
    std::optional<std::pair<QString, QString>> _title;
};

} // namespace velmora
