#pragma once
// Helpers of the audio host tests: a private data root, and the environment
// that decides which devices PortAudio finds (set before PortAudio starts;
// CTest runs every test in a process of its own).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

#include "support/temp_dir.h"

namespace oxa::test {

using TempRoot = TempDir;

// ALSA sees no card (an empty configuration file would crash PortAudio 19.6,
// hence one entry for a card that does not exist) and JACK no server unless
// `jackServer` names one.
inline void hideAudioDevices(const std::filesystem::path& dir, const std::string& jackServer = "") {
    const std::filesystem::path conf = dir / "alsa.conf";
    std::ofstream(conf) << "pcm.none { type hw card 99 }\n";
    ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    const std::string server = jackServer.empty() ? "corvanta-absent-" + std::to_string(::getpid()) : jackServer;
    ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
}

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Points PortAudio at one of the JACK dummy servers that the CTest fixture
// started (jack_fixture.sh): "loop" (a duplex loopback) or "playback" (output
// only). Empty when it runs; otherwise why the device tests cannot run.
inline std::string useJackFixture(const std::string& kind) {
    const char* state = std::getenv("OXA_TEST_JACK_DIR");
    if (!state || !*state) return "no JACK server: run the device tests through CTest, whose fixture starts one";
    const std::filesystem::path dir(state);
    if (std::filesystem::exists(dir / (kind + ".skip"))) return "no JACK server: " + readText(dir / (kind + ".skip"));
    const std::string server = readText(dir / (kind + ".server"));
    if (server.empty()) return "no JACK server: the fixture left no " + kind + " server name in " + dir.string();
    hideAudioDevices(dir, server);
    return {};
}

} // namespace oxa::test
