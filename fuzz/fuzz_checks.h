#pragma once
// The properties the fuzz targets check, one function per target. Each takes the raw
// input and returns an empty text when the property holds, or what went wrong. The
// libFuzzer targets abort on a non-empty result; the ordinary tests replay the seed
// corpora and every input that ever failed (fuzz/regressions) through the same checks.
// Crashes, sanitizer reports and exceptions other than the documented ones escape
// the checks on purpose: they are findings too.

#include "audio/wav_file.h"
#include "base/file_io.h"
#include "project/json.h"
#include "project/project_file.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace oxa::fuzz {

// Numbers keep six significant digits in the text; everything else must be equal.
inline bool sameTree(const json::Value& a, const json::Value& b, bool exactNumbers) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case json::Kind::Null: return true;
    case json::Kind::Bool: return a.boolValue == b.boolValue;
    case json::Kind::Number: {
        if (exactNumbers || !std::isfinite(a.numberValue) || !std::isfinite(b.numberValue))
            return a.numberValue == b.numberValue;
        const double scale = std::max(std::fabs(a.numberValue), std::fabs(b.numberValue));
        return std::fabs(a.numberValue - b.numberValue) <= 5e-6 * scale + 1e-320;
    }
    case json::Kind::String: return a.stringValue == b.stringValue;
    case json::Kind::Array:
        if (a.arrayValue.size() != b.arrayValue.size()) return false;
        for (std::size_t i = 0; i < a.arrayValue.size(); ++i)
            if (!sameTree(a.arrayValue[i], b.arrayValue[i], exactNumbers)) return false;
        return true;
    case json::Kind::Object: {
        if (a.objectValue.size() != b.objectValue.size()) return false;
        auto j = b.objectValue.begin();
        for (const auto& [key, value] : a.objectValue) {
            if (key != j->first || !sameTree(value, j->second, exactNumbers)) return false;
            ++j;
        }
        return true;
    }
    }
    return false;
}

// parse → stringify → parse gives the same tree (numbers to six digits), in both
// forms, and a second round gives exactly the same tree and text. (Not the first
// round's text: a number such as 999999.7 is written "1e+06", which reads back as the
// integer 1000000, written "1000000".)
inline std::string checkJson(std::string_view bytes) {
    json::Value first;
    try {
        first = json::parse(std::string(bytes));
    } catch (const std::runtime_error&) {
        return "";
    } catch (const std::out_of_range&) {
        return "";
    }
    for (const bool pretty : {false, true}) {
        const std::string text = json::stringify(first, pretty);
        json::Value second;
        try {
            second = json::parse(text);
        } catch (const std::exception& e) {
            return std::string("the written text does not parse: ") + e.what();
        }
        if (!sameTree(first, second, false)) return "parse, stringify, parse changed the tree";
        const std::string again = json::stringify(second, pretty);
        const json::Value third = json::parse(again);
        if (!sameTree(second, third, true)) return "a second round changed the tree";
        if (json::stringify(third, pretty) != again) return "a second round changed the text";
    }
    return "";
}

// A project read from any document saves and loads back with every stored field
// equal to six digits; saved again, it gives the same bytes.
inline std::string checkProjectRoundTrip(const Project& project) {
    const json::Value tree = projectToJson(project);
    const std::string saved = json::stringify(tree, true);
    Project loaded;
    try {
        loaded = projectFromJson(json::parse(saved));
    } catch (const std::exception& e) {
        return std::string("a saved project does not load: ") + e.what();
    }
    if (!sameTree(tree, projectToJson(loaded), false)) return "save and load changed the project";
    const std::string savedAgain = json::stringify(projectToJson(loaded), true);
    const Project reloaded = projectFromJson(json::parse(savedAgain));
    if (!(reloaded == loaded) || json::stringify(projectToJson(reloaded), true) != savedAgain)
        return "load, save, load changed the project";
    return "";
}

inline std::string checkProjectDocument(std::string_view bytes) {
    json::Value document;
    try {
        document = json::parse(std::string(bytes));
    } catch (const std::runtime_error&) {
        return "";
    } catch (const std::out_of_range&) {
        return "";
    }
    Project project;
    try {
        project = projectFromJson(document);
    } catch (const std::runtime_error&) {
        return "";
    }
    return checkProjectRoundTrip(project);
}

// A scratch file of this process for the readers that take a path.
inline std::filesystem::path scratchFile(const char* name) {
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path folder =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    return folder / (std::string("oxa_fuzz_") + std::to_string(::getpid()) + "_" + name);
}

inline bool writeScratch(const std::filesystem::path& path, std::string_view bytes) {
    return replaceFile(path, bytes);
}

inline std::string checkProjectFile(std::string_view bytes) {
    const auto path = scratchFile("project.oxaproj");
    if (!writeScratch(path, bytes)) return "";
    std::string result;
    try {
        result = checkProjectRoundTrip(loadProjectFile(path));
    } catch (const std::runtime_error&) {
    } catch (const std::out_of_range&) {
    }
    std::filesystem::remove(path);
    return result;
}

// readWav gives an error or a consistent buffer no larger than the file justifies;
// what it read writes and reads back unchanged.
inline std::string checkWav(std::string_view bytes) {
    const auto path = scratchFile("in.wav");
    if (!writeScratch(path, bytes)) return "";
    AudioBuffer buffer;
    try {
        buffer = readWav(path);
    } catch (const std::runtime_error&) {
        std::filesystem::remove(path);
        return "";
    }
    std::filesystem::remove(path);
    if (buffer.channels <= 0 || buffer.sampleRate <= 0 || buffer.frames < 0) return "impossible format";
    const std::size_t samples = static_cast<std::size_t>(buffer.frames) * static_cast<std::size_t>(buffer.channels);
    if (buffer.samples.size() != samples) return "sample count differs from frames x channels";
    if (samples * 2 > bytes.size()) return "more samples than the file holds";
    if (buffer.channels > 0xFFFF) return "more channels than a header states";

    const auto out = scratchFile("out.wav");
    writeWavFloat32(out, buffer);
    const AudioBuffer back = readWav(out);
    std::filesystem::remove(out);
    if (back.frames != buffer.frames || back.channels != buffer.channels || back.sampleRate != buffer.sampleRate)
        return "a float copy reads back with another format";
    if (samples > 0 && std::memcmp(back.samples.data(), buffer.samples.data(), samples * sizeof(float)) != 0)
        return "a float copy reads back with other samples";
    return "";
}

} // namespace oxa::fuzz
