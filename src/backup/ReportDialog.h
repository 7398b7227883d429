#pragma once
// The list a backup ends with (what it left out), for a person to read: an introduction above
// the lines, which scroll and can be selected and copied, "Save..." to keep them as a text
// file, and OK. Sized to its lines, never larger than the screen.

#include <QDialog>
#include <QStringList>
#include <functional>

class QPlainTextEdit;

namespace corvane {

// Asks where to save a report: the file chosen, "" for none.
QString PickReportFileWithDialog(QWidget* parent);

class ReportDialog final : public QDialog {
    Q_OBJECT
public:
    ReportDialog(const QString& intro, const QStringList& lines, std::function<QString(QWidget*)> pickFile,
                 QWidget* parent = nullptr);

    QPlainTextEdit* List() const { return list_; }
    // Writes the introduction and the lines to a file the user picks; a failure is told.
    void Save();

private:
    void FitScreen();

    QString intro_;
    QPlainTextEdit* list_ = nullptr;
    std::function<QString(QWidget*)> pickFile_;
};

}  // namespace corvane
