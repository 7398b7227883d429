/*
 * Read-only properties dialog for one catalogue record, showing its name and its creation and
 * last-write times. The layout is fixed, in dialog units, and only Cancel closes it. With a null
 * record the placeholders stay in place: "name" for the name and "0" for both times.
 */
#include "restore/CProps.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "platform/DialogUnits.h"
#include "platform/ElidedLabel.h"
#include "platform/StoredQText.h"
#include "restore/SharedLook.h"

namespace corvane {

namespace {

// Day and month are abbreviated here, unlike the tooltip pattern in the tree, so the text fits the
// narrow labels.
constexpr const char* kTimePattern = "%a %b %d, %Y  %I%M%p";
const QColor kNameColour(10, 10, 192);

// FormatTime returns bytes in the local 8-bit encoding, so they are decoded that way rather than
// as UTF-8.
QString TimeText(std::int64_t time) {
    return QString::fromLocal8Bit(FormatTime(time, kTimePattern));
}

}  // namespace

CProps::CProps(const CItemData* shown, QWidget* parent) : QDialog(parent), item(shown) {
    setWindowTitle(QStringLiteral("Properties"));
    setFont(DialogFont());
    DialogUnits du(font());
    // Dialog units follow the font set just above, so the window and every control scale together
    // with it.
    setFixedSize(du.x(186), du.y(100));

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setGeometry(du.rect(4, 2, 49, 47));

    // The name is drawn centred, in its own font and in blue, through the palette's WindowText
    // colour.
    auto* name = new ElidedLabel(this);
    PlaceControl(name, du, 1020, 62, 6, 117, 18);
    name->setAlignment(Qt::AlignCenter);
    name->setFont(NameLineFont());
    QPalette blue = name->palette();
    blue.setColor(QPalette::WindowText, kNameColour);
    name->setPalette(blue);

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(du.rect(64, 27, 116, 1));

    auto label = [&](const char* text, int x, int y, int w, int h) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(du.rect(x, y, w, h));
        return l;
    };
    label("Created :", 67, 30, 32, 8);
    auto* created = new QLabel(QStringLiteral("0"), this);
    PlaceControl(created, du, 1018, 67, 39, 112, 8);
    label("Modified", 67, 54, 28, 8);
    auto* modified = new QLabel(QStringLiteral("0"), this);
    PlaceControl(modified, du, 1019, 67, 63, 110, 8);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    PlaceControl(cancel, du, 2, 129, 79, 50, 14);
    connect(cancel, &QPushButton::clicked, this, &CProps::reject);

    // With no record, both time labels keep their initial "0".
    if (item) {
        created->setText(TimeText(item->created));
        modified->setText(TimeText(item->modified));
        name->SetFullText(StoredTextToQString(item->name));
    } else {
        name->SetFullText(QStringLiteral("name"));
    }
}

}  // namespace corvane
