/*
 * Builds the fixed-size About dialog, with the program icon, the version text and a short notice
 * laid out in dialog units, and an OK button that accepts it.
 */
#include "backup/AboutBox.h"

#include <QLabel>
#include <QPushButton>

#include "Version.h"
#include "platform/DialogUnits.h"

namespace corvane {

CAbout::CAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Corvane"));
    setFont(DialogFont());
    // The units are taken from the font set just above, so that font must be set first: every size
    // and place below scales with it.
    DialogUnits units(font());
    setFixedSize(units.x(235), units.y(55));

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/res/program.png")).pixmap(units.x(20), units.y(20)));
    icon->setGeometry(units.rect(11, 17, 20, 20));

    auto* version = new QLabel(QStringLiteral("Corvane Version ") + QLatin1String(kVersion), this);
    version->setGeometry(units.rect(40, 10, 119, 8));

    auto* notice = new QLabel(QStringLiteral("Backs up a removable drive onto discs.\nFree software."), this);
    notice->setGeometry(units.rect(40, 22, 130, 24));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    PlaceControl(ok, units, 1, 178, 7, 50, 16);
    // As the default button, Enter also accepts the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace corvane
