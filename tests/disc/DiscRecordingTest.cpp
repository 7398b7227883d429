/*
 * Drives PrepareDisc and BurnDisc against a scripted disc master and a test host, then compares
 * the exact calls the disc layer received with what the host recorded: statuses, step progress,
 * messages and pauses. Flow builds each fixture. It registers the progress sink and selects the
 * recorder before any step runs, and calls() drops those two setup entries from the log.
 * kPreparePass and kBurnPass are the calls of one successful pass. Failure cases expect a failed
 * pass joined to a full retried pass. The host's replies to questions are queued in host.answers
 * before a step runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "disc/CBurnProgress.h"
#include "disc/DiscPayload.h"
#include "disc/DiscRecording.h"
#include "support/ScriptedDiscMaster.h"
#include "support/TestBackupHost.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// One successful PrepareDisc: select the recorder, check the medium in an open, query and close,
// then add the three payload files in this order.
const Calls kPreparePass = {"SetActiveDiscRecorder /dev/sr0",
                            "OpenExclusive",
                            "QueryMediaType",
                            "Close",
                            "AddData corvane.exe",
                            "AddData autorun.inf",
                            "AddData autorun.sh"};
// One successful BurnDisc: a fresh open, query and close check of the medium, then the recording.
const Calls kBurnPass = {"OpenExclusive", "QueryMediaType", "Close", "RecordDisc 0 1"};

// Takes a by value so it can append and return it without touching the caller's list; expected
// logs are built from passes this way, for example a failed pass followed by a retried one.
Calls Join(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A host and a disc layer with a progress sink attached, as the backup job sets them up.
struct Flow {
    // calls() skips the first two log entries, which these two setup calls are expected to fill;
    // another logged call here would shift every expected list.
    Flow() {
        disc.ProgressAdvise(&sink, cookie);
        disc.SetActiveDiscRecorder(disc.recorder());
    }
    // The calls after setting up.
    Calls calls() const { return Calls(disc.log().begin() + 2, disc.log().end()); }
    // The scripted disc fills two of PrepareDisc's arguments, so one log holds the calls made
    // through either.
    DiscStep Prepare() { return PrepareDisc(host, disc, disc.recorder(), disc); }
    DiscStep Burn() { return BurnDisc(host, disc, disc.recorder(), 1); }

    test::TestBackupHost host;
    test::ScriptedDiscMaster disc;
    // Members are constructed in declaration order, so host already exists when the sink is built
    // from it.
    CBurnProgress sink{host};
    std::uint32_t cookie = 0;
};

// Two discs in a row, each prepared and burned, with every side effect checked afterwards.
TEST(DiscRecording, EveryDiscIsPreparedWithThePayloadAndRecorded) {
    Flow flow;
    for (int disc = 0; disc < 2; ++disc) {
        // ASSERT stops at the first step that is not Done, so no later comparison runs on a
        // partial log.
        ASSERT_EQ(flow.Prepare(), DiscStep::Done);
        ASSERT_EQ(flow.Burn(), DiscStep::Done);
    }
    const Calls oneDisc = Join(kPreparePass, kBurnPass);
    // The second disc repeats the first disc's calls exactly; nothing from the first disc shortens
    // or changes it.
    EXPECT_EQ(flow.calls(), Join(oneDisc, oneDisc));

    ASSERT_EQ(flow.disc.recordedDiscs().size(), 2u);
    for (const auto& image : flow.disc.recordedDiscs()) {
        // Each image holds the payload names in the order AddData was logged.
        EXPECT_EQ(image.names(), (Calls{"corvane.exe", "autorun.inf", "autorun.sh"}));
        EXPECT_EQ(image.find("autorun.inf")->bytes, kAutorunText);
    }
    const std::string temp = flow.host.tempFolder.path() + "/";
    // Five staged paths per disc. The second disc stages them all again.
    const Calls staged = {temp + "corvaneex.mcb", temp + "autorun.inf", temp + "autorun.mcb",
                          temp + "autorun.sh",    temp + "autorunsh.mcb"};
    EXPECT_EQ(flow.host.stagedFiles, Join(staged, staged));

    // One status for each added file, the first being the running executable's own path read from
    // /proc/self/exe.
    const Calls statuses = {
        "Accessing media...",     std::filesystem::read_symlink("/proc/self/exe").string(),
        temp + "autorun.inf",     temp + "autorun.sh",
        "Activating disc recorder...",
        "Accessing media...",     "Burning disc...",
        "Preparing to burn...",   "Burning The Disc...",
        "Closing disc...",        "Completed!"};
    EXPECT_EQ(flow.host.Entries("SetStatus "), Join(statuses, statuses));
    // Three step-progress values per disc: 33, 66, 100.
    EXPECT_EQ(flow.host.Entries("SetStepProgress "), (Calls{"33", "66", "100", "33", "66", "100"}));

    // Cancel goes off before the recording reports anything and is not turned on again.
    const Calls disabled = {"SetStatus Burning disc...", "SetCancelEnabled 0",
                            "SetStatus Preparing to burn..."};
    // ranges::search needs these three entries to be adjacent, so cancel is turned off between
    // "Burning disc..." and "Preparing to burn...".
    EXPECT_NE(std::ranges::search(flow.host.log, disabled).begin(), flow.host.log.end());
    // Only "0" is ever sent, once per disc; cancel is never turned back on.
    EXPECT_EQ(flow.host.Entries("SetCancelEnabled "), (Calls{"0", "0"}));

    // The host's clock records one 5 s pause per disc.
    EXPECT_EQ(flow.host.instantClock.sleeps, (std::vector<std::chrono::milliseconds>{5s, 5s}));
    EXPECT_TRUE(flow.host.messages.empty());
    EXPECT_EQ(std::ranges::count(flow.host.Entries("SetStatus "), "Completed Successfully!"), 0)
        << "only the job says that, once, at the real end";
}

// Each way the recorder or the disc can fail to be ready, answered with Retry and with Cancel.
TEST(DiscRecording, FailuresAskRetryOrCancel) {
    struct Row {
        const char* name;
        bool burn;
        std::function<void(test::ScriptedDiscMaster&)> script;
        // The calls of the pass that failed, ending where the failure stops it.
        Calls failedPass;
        const char* text;  // nullptr: retried without asking
        // Prepare questions carry "Corvane", burn questions "corvane".
        const char* caption;
    };
    // A failing OpenExclusive ends a pass at once. A failed query or an unwritable medium ends it
    // after Close. Prepare passes are prefixed by selecting the recorder.
    const Calls openFails = {"OpenExclusive"};
    const Calls queried = {"OpenExclusive", "QueryMediaType", "Close"};
    const Calls prepareOpen = {"SetActiveDiscRecorder /dev/sr0", "OpenExclusive"};
    const Calls prepareQueried = Join({"SetActiveDiscRecorder /dev/sr0"}, queried);
    const char* insert = "Please insert a blank writeable disc";
    // For BurnDisc, MEDIA_BLANK without MEDIA_WRITABLE counts as not writable. A scripted
    // RecordDisc failure is retried without any question.
    const Row rows[] = {
        {"prepare: recorder does not open", false, [](auto& d) { d.Fail("OpenExclusive"); },
         prepareOpen, insert, "Corvane"},
        {"prepare: medium cannot be examined", false, [](auto& d) { d.Fail("QueryMediaType"); },
         prepareQueried, insert, "Corvane"},
        {"prepare: disc not writable", false, [](auto& d) { d.QueueMedia(0); }, prepareQueried,
         insert, "Corvane"},
        {"burn: recorder does not open", true, [](auto& d) { d.Fail("OpenExclusive"); }, openFails,
         "Unable to open disc recorder!", "corvane"},
        {"burn: medium cannot be examined", true, [](auto& d) { d.Fail("QueryMediaType"); },
         queried, "Unable to access disc recorder!", "corvane"},
        {"burn: disc not writable", true, [](auto& d) { d.QueueMedia(MEDIA_BLANK); }, queried,
         "Please insert a blank writable disc!", "corvane"},
        {"burn: recording fails", true, [](auto& d) { d.Fail("RecordDisc"); },
         Join(queried, {"RecordDisc 0 1"}), nullptr, nullptr},
    };
    for (const Row& row : rows) {
        for (MessageAnswer answer : {MessageAnswer::Retry, MessageAnswer::Cancel}) {
            SCOPED_TRACE(std::string(row.name) +
                         (answer == MessageAnswer::Retry ? ", Retry" : ", Cancel"));
            // A fresh Flow for each row and answer, so no log or script carries over.
            Flow flow;
            row.script(flow.disc);
            // Exactly one reply is queued, so each case can answer only one question.
            flow.host.answers = {answer};
            const DiscStep result = row.burn ? flow.Burn() : flow.Prepare();

            // A retry happens on Retry, or when no question is asked. For example, "burn: recorder
            // does not open" with Retry expects {"OpenExclusive"} followed by all of kBurnPass.
            const bool retried = answer == MessageAnswer::Retry || !row.text;
            EXPECT_EQ(result, retried ? DiscStep::Done : DiscStep::Cancelled);
            EXPECT_EQ(flow.calls(), retried
                                        ? Join(row.failedPass, row.burn ? kBurnPass : kPreparePass)
                                        : row.failedPass);
            if (row.text) {
                ASSERT_EQ(flow.host.messages.size(), 1u);
                const Message& asked = flow.host.messages[0];
                EXPECT_EQ(asked.text, row.text);
                EXPECT_EQ(asked.caption, row.caption);
                EXPECT_EQ(asked.icon, MessageIcon::Warning);
                EXPECT_EQ(asked.buttons, MessageButtons::RetryCancel);
            } else {
                EXPECT_TRUE(flow.host.messages.empty());
                // A recording retried after a failure still ends on the usual last status.
                EXPECT_EQ(flow.host.Entries("SetStatus ").back(), "Completed!");
            }
            // PrepareDisc pauses after every pass the user did not cancel; BurnDisc never does.
            const std::size_t pauses = row.burn ? 0 : answer == MessageAnswer::Retry ? 2 : 0;
            EXPECT_EQ(flow.host.instantClock.sleeps,
                      std::vector<std::chrono::milliseconds>(pauses, 5s));
        }
    }
}

// Why a recorder cannot be opened or its disc examined shows on the status line, beside the
// message that asks to try again.
TEST(DiscRecording, TheCauseOfAnUnusableRecorderShowsOnTheStatusLine) {
    // Both failing calls, in both steps, answered Cancel so that only one pass runs. The failure
    // text must appear on the status line exactly once.
    for (const char* failing : {"OpenExclusive", "QueryMediaType"}) {
        for (bool burn : {false, true}) {
            SCOPED_TRACE(std::string(failing) + (burn ? ", burning" : ", preparing"));
            Flow flow;
            flow.disc.Fail(failing);
            flow.host.answers = {MessageAnswer::Cancel};
            EXPECT_EQ(burn ? flow.Burn() : flow.Prepare(), DiscStep::Cancelled);
            EXPECT_EQ(std::ranges::count(flow.host.Entries("SetStatus "), std::string("Scripted failure of ") + failing), 1);
        }
    }
}

// A disc that holds data is used only after a question of its own, answered Yes; its default
// is No, and No goes on to ask for another disc.
TEST(DiscRecording, ADiscHoldingDataIsErasedOnlyAfterTheAnswer) {
    // The note is shown on the status line and also opens the erase question.
    const std::string note = "This disc holds the volume \"HOLIDAY_PHOTOS\".";
    struct Case {
        MessageAnswer erase;
        DiscStep result;
        Calls calls;
    };
    const Calls asked = {"SetActiveDiscRecorder /dev/sr0", "OpenExclusive", "QueryMediaType",
                         "Close"};
    // Yes: AllowErase follows the check, then the three AddData calls, with no second medium
    // check. No: the pass ends after Close, a second message asks for another disc, and the queued
    // Cancel ends the step.
    for (const Case& c : {Case{MessageAnswer::Yes, DiscStep::Done,
                              Join(Join(asked, {"AllowErase"}), Calls(kPreparePass.begin() + 4, kPreparePass.end()))},
                         Case{MessageAnswer::No, DiscStep::Cancelled, asked}}) {
        SCOPED_TRACE(c.erase == MessageAnswer::Yes ? "Yes" : "No");
        Flow flow;
        flow.disc.QueueMedia(MEDIA_HOLDS_DATA | MEDIA_RW);
        flow.disc.SetMediumNote(note);
        // The second reply answers only the follow-up request for a blank disc that comes after
        // No.
        flow.host.answers = {c.erase, MessageAnswer::Cancel};
        EXPECT_EQ(flow.Prepare(), c.result);
        EXPECT_EQ(flow.calls(), c.calls);
        ASSERT_GE(flow.host.messages.size(), 1u);
        const Message& question = flow.host.messages[0];
        EXPECT_EQ(question.text, note + "\n\nErase and use this disc?");
        EXPECT_EQ(question.buttons, MessageButtons::YesNo);
        EXPECT_TRUE(question.defaultNo);
        const Calls statuses = flow.host.Entries("SetStatus ");
        EXPECT_EQ(std::ranges::count(statuses, note), 1) << "the reason shows on the status line";
        if (c.erase == MessageAnswer::No) {
            ASSERT_EQ(flow.host.messages.size(), 2u);
            EXPECT_EQ(flow.host.messages[1].text, "Please insert a blank writeable disc");
        }
    }
}

// With two scripted failures the third recording succeeds. With three, the step fails after three
// recordings. With a cancel request there is one recording and no retry, and no disc is kept even
// though nothing failed.
TEST(DiscRecording, FailedRecordingsAreRetriedAFewTimesAndNeverAfterCancel) {
    struct Case {
        int failures;
        bool cancel;
        int recordings;
        DiscStep result;
    };
    // The failure text is "Error writing disc! " joined to the failure's own text.
    const std::string failedStatus = "Error writing disc! Scripted failure of RecordDisc 0 1";
    for (const Case c : {Case{2, false, 3, DiscStep::Done}, {3, false, 3, DiscStep::Failed},
                         {0, true, 1, DiscStep::Cancelled}}) {
        SCOPED_TRACE(::testing::Message() << c.failures << " failures, cancel " << c.cancel);
        Flow flow;
        // Fails the first c.failures RecordDisc calls; the counts in the cases bear this out.
        flow.disc.Fail("RecordDisc", c.failures);
        flow.host.cancelRequested = c.cancel;
        EXPECT_EQ(flow.Burn(), c.result);
        EXPECT_EQ(std::ranges::count(flow.disc.log(), "RecordDisc 0 1"), c.recordings);
        EXPECT_EQ(flow.disc.recordedDiscs().size(), c.result == DiscStep::Done ? 1u : 0u);
        if (c.result == DiscStep::Failed) {
            // The cause is told and stays on the status line.
            EXPECT_EQ(flow.host.status, failedStatus);
            EXPECT_EQ(flow.host.failure, failedStatus);
            ASSERT_EQ(flow.host.messages.size(), 1u);
            EXPECT_EQ(flow.host.messages[0].text, failedStatus);
        } else {
            EXPECT_TRUE(flow.host.messages.empty());
            EXPECT_TRUE(flow.host.failure.empty());
        }
    }
}

// With no recorder selected, PrepareDisc returns Cancelled without touching the disc layer or the
// host.
TEST(DiscRecording, PrepareDiscWithoutASelectedRecorderDoesNothing) {
    Flow flow;
    flow.host.recorderSelection.reset();
    EXPECT_EQ(flow.Prepare(), DiscStep::Cancelled);
    EXPECT_TRUE(flow.calls().empty());
    EXPECT_TRUE(flow.host.log.empty());
}

}  // namespace
}  // namespace corvane
