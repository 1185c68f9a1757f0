#pragma once

// What the contact CSV export and import pages share: a card tinted in one colour with an icon
// and text (the outcome of an export or an import: an error, a success, a warning), and the
// blank template either page hands out.

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

namespace velmora {

class ContactExportService;
class VText;

// Makes the blank contacts template and hands it to the share sheet; a failure is said in a toast
// over `page`. `busy` hears true at the start and false at the end, unless the page has gone.
QCoro::Task<void> shareContactTemplate(QWidget *page, std::shared_ptr<ContactExportService> service, std::function<void(bool)> busy);

class ContactCsvNotice : public QWidget {
    Q_OBJECT
public:
    enum class Tone { error, success, warning };

    ContactCsvNotice(Tone tone, MaterialIcon icon, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QColor toneColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _restyle();

    Tone _tone;
    MaterialIconView *_icon;
    VText *_text;
};

} // namespace velmora
