#include "platform/ElidedLabel.h"

#include <QFontMetrics>
#include <QTextDocument>

namespace corvane {

void ElidedLabel::SetFullText(const QString& text) {
    fullText_ = text;
    // A tool tip takes anything that looks like markup for markup: this one is made markup
    // that shows the text as it is.
    setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpacePre));
    Elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::Elide() { setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, width())); }

}  // namespace corvane
