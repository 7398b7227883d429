/*
 * Tests for the CPW password prompt and for protected folders in the restore tree. Each test sets
 * the prompt's expectedPassword, either a plain password padded by Stored or the parameters of a
 * BackupKey, shows it, types into the password box and presses OK (id 1) or Cancel (id 2). A wrong
 * password raises an "Invalid Password" error through ScriptedPrompt and leaves the prompt open;
 * only a match accepts it. PromptAnswers answers prompts that open modally from inside a tree
 * expansion, where the test cannot act directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <optional>

#include "RestoreFixture.h"
#include "platform/DialogUnits.h"
#include "restore/CPW.h"
#include "support/ScriptedPrompt.h"

namespace corvane {
namespace {

using test::RestoreTest;
using test::ScriptedPrompt;

// Control 1012 is the password box; ids 1 and 2 are used below as OK and Cancel.
QLineEdit* PasswordBox(QWidget* prompt) {
    return qobject_cast<QLineEdit*>(FindControl(prompt, 1012));
}
QPushButton* Button(QWidget* prompt, int id) {
    return qobject_cast<QPushButton*>(FindControl(prompt, id));
}

// Turns a plain password into the stored form the prompt compares against; a false return from
// PadPassword fails the test without stopping it.
std::string Stored(const std::string& password) {
    std::string padded;
    EXPECT_TRUE(PadPassword(password, padded));
    return padded;
}

TEST(PasswordPrompt, AcceptsOnlyTheStoredPasswordWithoutItsTrailingSpaces) {
    struct Case {
        const char* stored;
        const char* typed;
        bool accepted;
    };
    // Trailing spaces typed are ignored ("abc   " passes), while case and leading spaces count; a
    // 15-character prefix of a 16-character password is refused.
    for (const Case& c :
         {Case{"abc", "abc", true}, Case{"abc", "abc   ", true}, Case{"abc", "ABC", false},
          Case{"abc", " abc", false}, Case{"0123456789abcdef", "0123456789abcdef", true},
          Case{"0123456789abcdef", "0123456789abcde", false}}) {
        SCOPED_TRACE(std::string(c.stored) + " typed as '" + c.typed + "'");
        ScriptedPrompt messages;
        CPW prompt;
        prompt.expectedPassword = Stored(c.stored);
        prompt.show();
        PasswordBox(&prompt)->setText(QString::fromUtf8(c.typed));
        Button(&prompt, 1)->click();
        EXPECT_EQ(prompt.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(prompt.isVisible(), !c.accepted) << "a wrong password keeps the prompt open";
        if (c.accepted) {
            EXPECT_TRUE(messages.messages.empty());
        } else {
            ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Invalid Password"});
            EXPECT_EQ(messages.messages[0].icon, MessageIcon::Error);
            EXPECT_EQ(messages.messages[0].caption, "Corvane");
        }
    }
}

// The box holds at most 16 characters, so the seventeenth key ("X") is dropped. Two wrong OKs give
// two messages, then Cancel rejects.
TEST(PasswordPrompt, TakesSixteenCharactersAndCancelsAfterFailedTries) {
    ScriptedPrompt messages;
    CPW prompt;
    prompt.expectedPassword = Stored("0123456789abcdef");
    prompt.show();
    QTest::keyClicks(PasswordBox(&prompt), "0123456789abcdefX");
    EXPECT_EQ(PasswordBox(&prompt)->text(), "0123456789abcdef");
    EXPECT_EQ(PasswordBox(&prompt)->echoMode(), QLineEdit::Password);

    PasswordBox(&prompt)->setText("wrong");
    Button(&prompt, 1)->click();
    Button(&prompt, 1)->click();
    Button(&prompt, 2)->click();
    EXPECT_EQ(prompt.result(), QDialog::Rejected);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(messages.Texts().size(), 2u);
}

// An encrypted folder's password is never stored: the box takes a long passphrase whole, and
// the key check accepts it and nothing shorter.
TEST(PasswordPrompt, TakesAnEncryptedFoldersLongPassphraseWhole) {
    // chopped(1) removes the final "x", so the first try is 999 bytes and must be refused, while
    // the whole 1,000 bytes must be accepted.
    const QString passphrase = QString::fromUtf8("\xE5\xAF\x86").repeated(333) + "x";  // 1,000 bytes
    std::unique_ptr<BackupKey> key;
    ASSERT_TRUE(BackupKey::Create(passphrase.toStdString(), key).ok());
    for (const QString& typed : {passphrase.chopped(1), passphrase}) {
        ScriptedPrompt messages;
        CPW prompt;
        prompt.expectedPassword = StoredKeyParameters(key->parameters());
        prompt.show();
        PasswordBox(&prompt)->setText(typed);
        EXPECT_EQ(PasswordBox(&prompt)->text(), typed);
        Button(&prompt, 1)->click();
        const bool whole = typed == passphrase;
        EXPECT_EQ(prompt.result() == QDialog::Accepted, whole);
        // openedKey is set only when the key check accepts the text typed.
        EXPECT_EQ(prompt.openedKey != nullptr, whole);
        EXPECT_EQ(messages.Texts().size(), whole ? 0u : 1u);
    }
}

// Answers the password prompts a window opens: each answer is typed and OK pressed; nullopt
// presses Cancel.
class PromptAnswers {
  public:
    // The timer fires every 5 ms inside whatever modal loop is running, so prompts opened by
    // expandItem are answered while expandItem is still blocked.
    explicit PromptAnswers(std::deque<std::optional<QString>> answers)
        : answers_(std::move(answers)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerOne(); });
        timer_.start(5);
    }
    int prompts = 0;  // answers given

  private:
    void AnswerOne() {
        auto* prompt = qobject_cast<CPW*>(QApplication::activeModalWidget());
        // Ticks with no CPW modal or with no answers left do nothing, so extra ticks are harmless.
        if (!prompt || answers_.empty()) return;
        std::optional<QString> answer = answers_.front();
        answers_.pop_front();
        ++prompts;
        if (!answer) {
            Button(prompt, 2)->click();
            return;
        }
        PasswordBox(prompt)->setText(*answer);
        Button(prompt, 1)->click();
    }

    std::deque<std::optional<QString>> answers_;
    QTimer timer_;
};

TEST_F(RestoreTest, ProtectedFoldersOpenWithTheirPasswordAllAtOnce) {
    const std::vector<test::SampleFile> files = {{"s.txt", "s"}};
    Stream("Other 0812251430 0.cvn", "\\", files, "other");
    Stream("Safe 0812251430 0.cvn", "\\", files, "secret");
    Stream("Safe 0812251430 1.cvn", "\\Docs", files, "secret");
    Stream("Safe 0901011200 0.cvn", "\\", files, "secret");
    Stream("Safe 0912312359 0.cvn", "\\", files, "secret");
    // The stream named 0912312359 is held back, so the scan is still running while its earlier
    // streams are already in the tree; the wait ends when 09-01-01 12:00 shows.
    gate = std::make_unique<test::GatedFileSystem>("0912312359");  // this stream waits
    Open({}, gate.get(), false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Item({"Safe", "09-01-01 12:00"}) != nullptr;
        },
        60000));
    EXPECT_EQ(Outline(),
              "Other\n  08-12-25 14:30\n    <protected>\n"
              "Safe\n  08-12-25 14:30\n    <protected>\n    <protected>\n  09-01-01 12:00\n"
              "    <protected>\n");
    CTreeItem* locked = Item({"Safe", "08-12-25 14:30", "<protected>"});  // \Docs, by its name
    EXPECT_EQ(locked->image, kImageLockedFolder);

    // Restoring through the parent must not pass a protected folder without its password.
    RestoreEntries entries;
    CollectForRestore(Tree(), Item({"Safe", "08-12-25 14:30"}), entries);
    // The 08-12-25 backup holds two protected folders, ROOT and \Docs, so restoring its parent
    // needs the same stored password twice.
    EXPECT_EQ(entries.lockedPasswords, (std::vector<std::string>(2, Stored("secret"))));

    ScriptedPrompt messages;
    {
        PromptAnswers cancel({std::nullopt});
        Tree().expandItem(locked);
        // One Cancel leaves the folder collapsed and still locked, and its placeholder child is
        // kept for the next expansion.
        EXPECT_EQ(cancel.prompts, 1);
    }
    EXPECT_FALSE(locked->isExpanded());
    EXPECT_EQ(locked->record->locked, 1);
    EXPECT_NE(FindPlaceholder(Tree(), locked), nullptr);

    {
        // "Secret" fails on case and gives the only error; the second answer opens the folder.
        PromptAnswers answers({QStringLiteral("Secret"), QStringLiteral("secret")});
        Tree().expandItem(locked);
        EXPECT_EQ(answers.prompts, 2);
    }
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Invalid Password"});
    EXPECT_TRUE(locked->isExpanded());
    EXPECT_EQ(ChildTexts(locked), std::vector<std::string>{"s.txt"});
    EXPECT_EQ(locked->image, kImageFolder);
    // A single correct password also names every other folder of Safe with that password,
    // including 09-01-01's ROOT. Other's folder, which has a different password, stays protected.
    EXPECT_EQ(
        Outline(),
        "Other\n  08-12-25 14:30\n    <protected>\n"
        "Safe\n  08-12-25 14:30\n    Docs\n      s.txt\n    ROOT\n  09-01-01 12:00\n    ROOT\n");

    // Opened later without a prompt, as is a stream the scan reads from now on.
    Expand({"Safe", "08-12-25 14:30", "ROOT"});
    // The held stream is read only after the key is known, so it appears unlocked and no prompt is
    // shown.
    gate->Release();
    WaitForScan();
    EXPECT_NE(Item({"Safe", "09-12-31 23:59", "ROOT"}), nullptr) << Outline();
    EXPECT_EQ(ChildTexts(Item({"Safe", "08-12-25 14:30", "ROOT"})),
              std::vector<std::string>{"s.txt"});
    EXPECT_EQ(messages.Texts().size(), 1u);
}

}  // namespace
}  // namespace corvane
