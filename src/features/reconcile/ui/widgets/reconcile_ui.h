#pragma once

// The shared display pieces of the reconciliation screen: the Arabic label of every value of the
// divergence model, the coloured pill and the toned note that the cards, the detail sheet, the
// summary header and the fix-all dialogs are built from, and the desktop's stand-in for the share
// sheet that the report export opens. The screen is Arabic only: no label here consults the
// application's language.

#include "core/theme/app_colors.h"
#include "core/theme/kit_colors.h"
#include "features/reconcile/data/divergence_model.h"
#include "shared/widgets/label_pill.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_fill_box.h"
#include "shared/widgets/v_status_badge.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace velmora {

class VButton;
class VText;

// The Arabic plural of an entity (table) name; a name outside the table is returned unchanged.
QString entityLabel(const QString &entity);
QString categoryLabel(DivergenceCategory category);
QString causeLabel(DivergenceCause cause);
QString fixActionLabel(DivergenceFixAction action);

struct SeverityLabel {
    QString text;
    VBadgeVariant variant = VBadgeVariant::def;
    bool operator==(const SeverityLabel &) const = default;
};
SeverityLabel severityLabel(DivergenceSeverity severity);

// The theme the widget is shown in, light or dark, as the colour tables below and ReconcileColors
// take it.
Brightness reconcileBrightness(const QWidget *widget);

// The pill of a category in a theme: its background, then its text.
ToneColors categoryColors(DivergenceCategory category, Brightness brightness);

enum class ReconcileNoteTone { danger, warn, info };
// The note's background and foreground in a theme.
ToneColors noteToneColors(ReconcileNoteTone tone, Brightness brightness);

// A label in small bold type on a fill with fully rounded ends.
class ReconcilePill : public LabelPill {
    Q_OBJECT
public:
    ReconcilePill(const QString &label, const QColor &background, const QColor &foreground, QWidget *parent = nullptr);
    // The pill of a category, in the colours of the theme in force (and following its changes).
    static ReconcilePill *forCategory(DivergenceCategory category, QWidget *parent = nullptr);
    // A tag in the same type: tighter, with small corners.
    static ReconcilePill *tag(const QString &label, const QColor &background, const QColor &foreground, QWidget *parent);
    // Shows another category's label and colours (a pill made by forCategory keeps following the
    // theme in the new category's colours).
    void setCategory(DivergenceCategory category);

    QColor background() const { return look().fill; }
    QColor foreground() const { return look().text.color; }
    void setColors(const QColor &background, const QColor &foreground);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    std::optional<DivergenceCategory> _category;
};

// A rounded box in the tone's background: an optional icon at the start, an optional semi-bold
// title above the text. The text takes the tone's foreground without a title and the ordinary
// text colour under one. Follows the theme in force.
class ReconcileNote : public VFillBox {
    Q_OBJECT
public:
    ReconcileNote(std::optional<MaterialIcon> icon, ReconcileNoteTone tone, std::optional<QString> title, const QString &text,
                  QWidget *parent = nullptr);

    ReconcileNoteTone tone() const { return _tone; }
    std::optional<QString> title() const { return _titleText; }
    QString text() const { return _text; }
    std::optional<MaterialIcon> icon() const { return _icon; }
    VText *titleLabel() const { return _title; }
    VText *textLabel() const { return _body; }
    ToneColors colors() const;

private:
    void _applyTheme();

    std::optional<MaterialIcon> _icon;
    ReconcileNoteTone _tone;
    std::optional<QString> _titleText;
    QString _text;
    QWidget *_iconView = nullptr;
    VText *_title = nullptr;
    VText *_body = nullptr;
};

// The desktop's share sheet for one report: a dialog naming the file, with "open folder" (through
// the desktop's file manager) and "copy path". Installed as the report exporter's platform sheet.
class ReconcileShareDialog : public QWidget {
    Q_OBJECT
public:
    ReconcileShareDialog(QString filePath, QString subject, QString text, QWidget *parent = nullptr);

    // Shows the dialog over the window of `context` (the active window when null) and completes
    // when it closes. Throws when there is no window to show it in.
    static QCoro::Task<void> show(QWidget *context, QString filePath, QString subject, QString text);

    QString filePath() const { return _filePath; }
    VButton *openFolderButton() const { return _openFolder; }
    VButton *copyPathButton() const { return _copyPath; }
    VButton *closeButton() const { return _close; }

    // The folder that "open folder" shows.
    QString folderPath() const;

private:
    QString _filePath;
    VButton *_openFolder = nullptr;
    VButton *_copyPath = nullptr;
    VButton *_close = nullptr;
};

} // namespace velmora
