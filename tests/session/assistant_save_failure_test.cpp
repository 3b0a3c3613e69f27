// Every assistant reports a project file that cannot be written (a folder
// standing where the file should be) as a failure with the save's message,
// without taking the program down, and keeps its changes in memory.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>

#include "assistant_fixture.h"

namespace oxa {
namespace {

using test::AssistantSession;

TEST(Assistants, ReportAFailingSave) {
    struct Case {
        const char* what;
        std::function<bool(Session&, std::string&)> run;
        // What the assistant changed in memory before the save failed.
        std::function<bool(const Session&)> changed;
    };
    const Case cases[] = {
        {"Auto Tune", [](Session& s, std::string& e) { return s.autoTune(e); },
         [](const Session& s) { return s.project().tracks.at(1).clips.at(0).assetId.rfind("tune_", 0) == 0; }},
        {"Pitch + NR", [](Session& s, std::string& e) { return s.applyOfflinePitchAndNr(1, e); },
         [](const Session& s) { return s.project().tracks.at(1).clips.at(0).assetId.rfind("tune_", 0) == 0; }},
        {"Auto Mix", [](Session& s, std::string& e) { return s.autoMix(e); },
         [](const Session& s) { return s.project().master.compRatio == 2.4f && s.project().tracks.at(1).pan == -0.18f; }},
        {"Auto Master", [](Session& s, std::string& e) { return s.autoMaster(e); },
         [](const Session& s) { return s.project().master.compRatio == 2.6f; }},
        {"Auto Tempo", [](Session& s, std::string& e) { return s.autoTempo(e); },
         [](const Session& s) { return s.project().song.keyName == "A minor"; }},
        {"Auto Sing", [](Session& s, std::string& e) { return s.autoSing(e); },
         [](const Session& s) { return s.project().tracks.back().name == "Auto Sing"; }},
    };
    for (const Case& c : cases) {
        AssistantSession s;
        s.setKaraoke(test::aMinorBacking(3.0));
        s.addTake(1, test::heldNotes({63.7}, 0.5));
        s.blockProjectFile();
        const std::string statusBefore = s.session.statusText();
        std::string err;
        EXPECT_FALSE(c.run(s.session, err)) << c.what;
        EXPECT_EQ(err, "Cannot write " + s.session.projectPath().string()) << c.what;
        // The status line claims no success: it keeps its text, or says (once
        // the save as you go has failed too) that the change is only in memory.
        const std::string status = s.session.statusText();
        EXPECT_TRUE(status == statusBefore || status.rfind("The project could not be saved: Cannot write", 0) == 0)
            << c.what << ": " << status;
        EXPECT_TRUE(c.changed(s.session)) << c.what;
        // The session stays usable: no task is left running.
        EXPECT_FALSE(s.session.taskRunning()) << c.what;
    }
}

} // namespace
} // namespace oxa
