/*
 * Shows modal messages to the user through a replaceable Prompt and returns the button the user
 * chose. Ask is the entry point. It finds the Prompt with CurrentPrompt, which is whatever
 * SetPrompt last installed or else a built-in QMessageBox one. It runs that Prompt on the
 * application's thread and blocks a calling worker thread until the answer comes back.
 */
#include "platform/Prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace corvane {

namespace {

class MessageBoxPrompt final : public Prompt {
public:
    // Maps the Message's icon and buttons onto a QMessageBox, runs it modally under owner, and
    // turns the pressed standard button back into a MessageAnswer.
    MessageAnswer Show(QWidget* owner, const Message& message) override {
        QMessageBox box(owner);
        box.setWindowTitle(QString::fromStdString(message.caption));
        // Messages name files and folders read from discs: never markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(QString::fromStdString(message.text));
        switch (message.icon) {
            case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
            case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
            case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
            case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        switch (message.buttons) {
            case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
            case MessageButtons::YesNo:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                if (message.defaultNo) box.setDefaultButton(QMessageBox::No);
                break;
            case MessageButtons::RetryCancel:
                box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
                break;
        }
        // exec returns the standard button pressed; QMessageBox::Ok and any other result fall
        // through to the checks below, so an Ok box answers Ok.
        switch (box.exec()) {
            case QMessageBox::Yes: return MessageAnswer::Yes;
            case QMessageBox::No: return MessageAnswer::No;
            case QMessageBox::Retry: return MessageAnswer::Retry;
            case QMessageBox::Cancel: return MessageAnswer::Cancel;
            default: break;
        }
        // Escape or the close box: the safe answer for each kind of box.
        if (message.buttons == MessageButtons::YesNo) return MessageAnswer::No;
        if (message.buttons == MessageButtons::RetryCancel) return MessageAnswer::Cancel;
        return MessageAnswer::Ok;
    }
};

// The Prompt given to SetPrompt; it is not owned here, and while it is null the built-in
// QMessageBox prompt is used.
Prompt* installed = nullptr;

}  // namespace

Prompt& CurrentPrompt() {
    // Built on first use and kept for the program's life, so the fallback needs no setup.
    static MessageBoxPrompt boxes;
    return installed ? *installed : boxes;
}

void SetPrompt(Prompt* prompt) { installed = prompt; }

MessageAnswer Ask(QWidget* owner, const Message& message) {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object, or when already on the application's thread, the prompt runs in
    // place.
    if (!app || QThread::currentThread() == app->thread()) return CurrentPrompt().Show(owner, message);
    // Cancel stays the answer if the queued call does not run.
    MessageAnswer answer = MessageAnswer::Cancel;
    QMetaObject::invokeMethod(
        app, [&] { answer = CurrentPrompt().Show(owner, message); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace corvane
