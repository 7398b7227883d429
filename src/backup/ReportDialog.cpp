/*
 * Shows a warning-style dialog: the introduction beside a warning icon, the given lines in a
 * read-only unwrapped text box, a Save button and OK. The constructor builds the layout and then
 * calls FitScreen, which sizes the dialog from the widest line and the line count, within 80
 * percent of the screen. Save asks the injected pickFile function for a path and writes the
 * introduction and the list's text there, warning through Ask when it cannot.
 */
#include "backup/ReportDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/Prompt.h"

namespace corvane {

namespace {

// The share of the screen the dialog may take at most.
constexpr double kScreenShare = 0.8;

}  // namespace

// Offers a .txt save dialog with a suggested file name; cancelling gives an empty string, which
// Save takes as nothing to do.
QString PickReportFileWithDialog(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save The List"), QStringLiteral("corvane-left-out.txt"),
                                        QStringLiteral("Text files (*.txt)"));
}

ReportDialog::ReportDialog(const QString& intro, const QStringList& lines, std::function<QString(QWidget*)> pickFile,
                           QWidget* parent)
    : QDialog(parent), intro_(intro), pickFile_(std::move(pickFile)) {
    setWindowTitle(QStringLiteral("Corvane"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* text = new QLabel(intro, this);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(text, 1);
    layout->addLayout(top);

    // One item a line, never wrapped, so a copied line is the whole item.
    list_ = new QPlainTextEdit(this);
    list_->setReadOnly(true);
    list_->setLineWrapMode(QPlainTextEdit::NoWrap);
    list_->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // An ActionRole button neither accepts nor rejects the dialog, so Save leaves it open; only OK
    // closes it.
    QPushButton* save = buttons->addButton(QStringLiteral("&Save..."), QDialogButtonBox::ActionRole);
    connect(save, &QPushButton::clicked, this, &ReportDialog::Save);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    // Sizing comes last because FitScreen reads the size hints of the finished layout.
    FitScreen();
}

void ReportDialog::FitScreen() {
    // As large as the lines want, within a share of the screen; the list scrolls for the rest.
    const QRect screen = (parentWidget() ? parentWidget()->screen() : QWidget::screen())->availableGeometry();
    const QFontMetrics metrics(list_->font());
    int widest = 0;
    const QStringList lines = list_->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // Everything but the list's text: the rest of the dialog, and the list's scroll bar.
    const QSize chrome = sizeHint() - list_->sizeHint() +
                         QSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_), 0);
    // One spare line beyond the count: e.g. 10 lines at a 16 pixel line spacing ask for 176 pixels
    // of list.
    const int listHeight = static_cast<int>(lines.size() + 1) * metrics.lineSpacing();
    // Example: a 7 pixel average character, a 500 pixel widest line and 40 pixels of chrome give
    // 568, above the 420 pixel floor of 60 characters and below the 1536 pixel cap of a 1920 pixel
    // wide screen.
    const int width = std::clamp(widest + chrome.width() + 4 * metrics.averageCharWidth(), 60 * metrics.averageCharWidth(),
                                 static_cast<int>(screen.width() * kScreenShare));
    const int height = std::min(listHeight + chrome.height(), static_cast<int>(screen.height() * kScreenShare));
    // The height never goes below the layout's minimum, even when few lines would want less.
    resize(width, std::max(height, minimumSizeHint().height()));
}

void ReportDialog::Save() {
    // An empty pickFile function behaves as a cancelled choice.
    const QString path = pickFile_ ? pickFile_(this) : QString();
    if (path.isEmpty()) return;
    QFile file(path);
    // The file holds the introduction, a blank line, the lines and a final line end, in UTF-8;
    // Truncate replaces an existing file's content.
    const QByteArray text = (intro_ + QStringLiteral("\n\n") + list_->toPlainText() + QLatin1Char('\n')).toUtf8();
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() && file.flush()) return;
    corvane::Ask(this, {"The list could not be saved to " + path.toStdString() + ": " + file.errorString().toStdString(),
                        MessageIcon::Warning, MessageButtons::Ok});
}

}  // namespace corvane
