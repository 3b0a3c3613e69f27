#include "project/project_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "base/file_io.h"

namespace oxa {

namespace {

using json::Kind;
using json::Value;

using json::array;
using json::boolean;
using json::number;
using json::object;

Value text(const std::string& s) { return json::string(s); }

// Where a value sits in the document, for the error text: "tracks[2].clips[0]"
// and a key. Built only when there is an error to report.
struct Where {
    const std::string& parent;
    const char* key;
    std::string text() const {
        if (key == nullptr) return parent;
        return parent.empty() ? std::string(key) : parent + "." + key;
    }
};

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "true or false";
    case Kind::Number: return "a number";
    case Kind::String: return "text";
    case Kind::Array: return "a list";
    case Kind::Object: return "an object";
    }
    return "?";
}

// A value that is present must be of the kind the field has; null stands for a
// missing value (a NaN or an infinity is saved as null) and keeps the default.
// Anything else means the file is no project this reader can take.
[[noreturn]] void wrongKind(const Value& v, Kind expected, const Where& where) {
    throw std::runtime_error("Project file: " + where.text() + " is " + kindName(v.kind) + ", not " +
                             kindName(expected));
}

bool present(const Value& v, Kind expected, const Where& where) {
    if (v.kind == Kind::Null) return false;
    if (v.kind != expected) wrongKind(v, expected, where);
    return true;
}

// Readers: a missing value keeps the default.
void read(const Value& v, double& field, const Where& where) {
    if (present(v, Kind::Number, where)) field = v.numberValue;
}

// The nearest single-precision value. A finite number beyond the float range becomes
// the largest finite float of its sign: converting it plainly is undefined, and the
// infinity it usually gives would be saved as null and reload as the default.
float toFloat(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x > kMax && std::isfinite(x)) return std::numeric_limits<float>::max();
    if (x < -kMax && std::isfinite(x)) return std::numeric_limits<float>::lowest();
    return static_cast<float>(x);
}

void read(const Value& v, float& field, const Where& where) {
    if (present(v, Kind::Number, where)) field = toFloat(v.numberValue);
}

void read(const Value& v, bool& field, const Where& where) {
    if (present(v, Kind::Bool, where)) field = v.boolValue;
}

void read(const Value& v, std::string& field, const Where& where) {
    if (present(v, Kind::String, where)) field = v.stringValue;
}

// Truncates toward zero, clamped to the int range; NaN keeps the default.
int clampToInt(double x, int fallback) {
    if (std::isnan(x)) return fallback;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(x);
}

void read(const Value& v, int& field, const Where& where) {
    if (present(v, Kind::Number, where)) field = clampToInt(v.numberValue, field);
}

Value fieldToJson(bool b) { return boolean(b); }
Value fieldToJson(const std::string& s) { return text(s); }
// Positions, times and settings are written exactly, so a save and a load
// give back the same values (a take at 1234.5678 s stays on its frame).
Value fieldToJson(double x) { return json::exactNumber(x); }
Value fieldToJson(float x) { return json::exactNumber(x); }
Value fieldToJson(std::int32_t x) { return number(static_cast<double>(x)); }

// An object with one member per field that `forEach` visits.
template <typename Record, typename ForEach>
Value recordToJson(const Record& record, ForEach forEach) {
    Value out = object();
    forEach(record, [&](const char* key, const auto& field) { out.objectValue[key] = fieldToJson(field); });
    return out;
}

// Field tables: each lists a record's stored keys once, in file order. Record
// is the type or its const form, so reading and writing share one list.
template <typename Record, typename Visit>
void forEachMasterField(Record& m, Visit&& visit) {
    visit("compRatio", m.compRatio);
    visit("compThresholdDb", m.compThresholdDb);
    visit("highShelfDb", m.highShelfDb);
    visit("limiterCeilingDb", m.limiterCeilingDb);
    visit("limiterEnabled", m.limiterEnabled);
    visit("lowShelfDb", m.lowShelfDb);
    visit("makeupDb", m.makeupDb);
    visit("stereoWidth", m.stereoWidth);
    visit("targetLufs", m.targetLufs);
}

template <typename Record, typename Visit>
void forEachClickField(Record& c, Visit&& visit) {
    visit("countInOn", c.countInOn);
    visit("levelDb", c.levelDb);
    visit("metronomeOn", c.metronomeOn);
}

// The one table of stored effect fields; the four unstored ones (bypassDeess,
// bypassEnhance, gateFloorDb, compKneeDb) are absent on purpose.
template <typename Record, typename Visit>
void forEachStoredFx(Record& fx, Visit&& visit) {
    visit("bypassComp", fx.bypassComp);
    visit("bypassDelay", fx.bypassDelay);
    visit("bypassEq", fx.bypassEq);
    visit("bypassGate", fx.bypassGate);
    visit("bypassReverb", fx.bypassReverb);
    visit("chorusMix", fx.chorusMix);
    visit("compAttackMs", fx.compAttackMs);
    visit("compMakeupDb", fx.compMakeupDb);
    visit("compRatio", fx.compRatio);
    visit("compReleaseMs", fx.compReleaseMs);
    visit("compThresholdDb", fx.compThresholdDb);
    visit("deessDb", fx.deessDb);
    visit("delayFeedback", fx.delayFeedback);
    visit("delayMix", fx.delayMix);
    visit("delayMs", fx.delayMs);
    visit("delayPingPong", fx.delayPingPong);
    visit("doubleMix", fx.doubleMix);
    visit("drive", fx.drive);
    visit("enhance", fx.enhance);
    visit("flangerMix", fx.flangerMix);
    visit("gateThresholdDb", fx.gateThresholdDb);
    visit("highShelfDb", fx.highShelfDb);
    visit("highpassHz", fx.highpassHz);
    visit("lowShelfDb", fx.lowShelfDb);
    visit("midDb", fx.midDb);
    visit("midHz", fx.midHz);
    visit("midQ", fx.midQ);
    visit("nrAmount", fx.nrAmount);
    visit("phaserMix", fx.phaserMix);
    visit("pitchCorrect", fx.pitchCorrect);
    visit("pitchShiftSemitones", fx.pitchShiftSemitones);
    visit("presenceDb", fx.presenceDb);
    visit("presenceHz", fx.presenceHz);
    visit("retune", fx.retune);
    visit("reverbDamp", fx.reverbDamp);
    visit("reverbMix", fx.reverbMix);
    visit("reverbRoom", fx.reverbRoom);
    visit("scale", fx.scale);
    visit("width", fx.width);
}

Value fxToJson(const dsp::EffectParams& params) {
    return recordToJson(params, [](auto& p, auto&& visit) { forEachStoredFx(p, visit); });
}

dsp::EffectParams fxFromJson(const Value& v, const std::string& where) {
    dsp::EffectParams fx;
    if (!present(v, Kind::Object, Where{where, nullptr})) return fx;
    forEachStoredFx(fx, [&](const char* key, auto& field) {
        const Value& member = v.get(key);
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, std::int32_t>) {
            // "scale" goes through single precision, then truncates toward zero.
            if (present(member, Kind::Number, Where{where, key}))
                field = clampToInt(static_cast<double>(toFloat(member.numberValue)), field);
        } else {
            read(member, field, Where{where, key});
        }
    });
    return fx;
}

template <typename Record, typename Visit>
void forEachClipField(Record& c, Visit&& visit) {
    visit("assetId", c.assetId);
    visit("fadeInSec", c.fadeInSec);
    visit("fadeOutSec", c.fadeOutSec);
    visit("gainDb", c.gainDb);
    visit("id", c.id);
    visit("lengthSec", c.lengthSec);
    visit("sourceOffsetSec", c.sourceOffsetSec);
    visit("timelineStartSec", c.timelineStartSec);
}

template <typename Record, typename Visit>
void forEachAssetField(Record& a, Visit&& visit) {
    visit("id", a.id);
    visit("relativePath", a.relativePath);
    visit("role", a.role);
}

// The plain track fields; "type", "fx" and "clips" need their own conversions.
template <typename Record, typename Visit>
void forEachPlainTrackField(Record& t, Visit&& visit) {
    visit("id", t.id);
    visit("monitor", t.monitor);
    visit("mute", t.mute);
    visit("name", t.name);
    visit("pan", t.pan);
    visit("recordArmed", t.recordArmed);
    visit("solo", t.solo);
    visit("volumeDb", t.volumeDb);
}

// Reads every field `forEach` visits from the members of `v`, an object.
template <typename Record, typename ForEach>
Record recordFromJson(const Value& v, ForEach forEach, const std::string& where) {
    Record record;
    if (v.kind != Kind::Object) wrongKind(v, Kind::Object, Where{where, nullptr}); // a list item: null too
    forEach(record, [&](const char* key, auto& field) { read(v.get(key), field, Where{where, key}); });
    return record;
}

// The items of a list, or none when it is missing.
const std::vector<Value>& listAt(const Value& v, const Where& where) {
    static const std::vector<Value> kNone;
    return present(v, Kind::Array, where) ? v.arrayValue : kNone;
}

std::string itemPath(const std::string& list, std::size_t index) {
    return list + "[" + std::to_string(index) + "]";
}

const auto kClipFields = [](auto& c, auto&& visit) { forEachClipField(c, visit); };
const auto kAssetFields = [](auto& a, auto&& visit) { forEachAssetField(a, visit); };
const auto kPlainTrackFields = [](auto& t, auto&& visit) { forEachPlainTrackField(t, visit); };

Value trackToJson(const Track& track) {
    Value out = recordToJson(track, kPlainTrackFields);
    Value clips = array();
    for (const Clip& clip : track.clips) clips.arrayValue.push_back(recordToJson(clip, kClipFields));
    out.objectValue["clips"] = std::move(clips);
    out.objectValue["fx"] = fxToJson(track.fx);
    out.objectValue["type"] = text(trackTypeToString(track.type));
    return out;
}

Track trackFromJson(const Value& v, const std::string& where) {
    Track track = recordFromJson<Track>(v, kPlainTrackFields, where);
    std::string typeWord;
    read(v.get("type"), typeWord, Where{where, "type"});
    track.type = trackTypeFromString(typeWord);
    track.fx = fxFromJson(v.get("fx"), where + ".fx");
    const std::string clipsWhere = where + ".clips";
    const std::vector<Value>& clips = listAt(v.get("clips"), Where{clipsWhere, nullptr});
    track.clips.reserve(clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i)
        track.clips.push_back(recordFromJson<Clip>(clips[i], kClipFields, itemPath(clipsWhere, i)));
    return track;
}

// Folder and file names longer than this fail on every common file system.
constexpr std::size_t kMaxAssetNameBytes = 255;
constexpr std::size_t kMaxAssetPathBytes = 1024;

std::size_t longestPart(const std::string& path) {
    std::size_t longest = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return longest;
}

} // namespace

json::Value projectToJson(const Project& project) {
    Value root = object();
    auto& m = root.objectValue;
    m["format"] = text("oxa-project");
    m["version"] = number(project.version);
    m["sampleRate"] = number(project.sampleRate);
    m["name"] = text(project.name);
    m["tempoBpm"] = json::exactNumber(project.tempoBpm);
    m["loopStartSec"] = json::exactNumber(project.loopStartSec);
    m["loopEndSec"] = json::exactNumber(project.loopEndSec);
    m["loopOn"] = boolean(project.loopOn);

    m["master"] = recordToJson(project.master, [](auto& ms, auto&& visit) { forEachMasterField(ms, visit); });

    m["click"] = recordToJson(project.click, [](auto& c, auto&& visit) { forEachClickField(c, visit); });

    Value song = object();
    song.objectValue["bpm"] = json::exactNumber(project.song.bpm);
    song.objectValue["keyName"] = text(project.song.keyName);
    song.objectValue["rootMidi"] = number(project.song.rootMidi);
    song.objectValue["scale"] = number(project.song.scale);
    m["song"] = std::move(song);

    Value assets = array();
    for (const AssetRef& asset : project.assets) assets.arrayValue.push_back(recordToJson(asset, kAssetFields));
    m["assets"] = std::move(assets);

    Value tracks = array();
    for (const Track& track : project.tracks) tracks.arrayValue.push_back(trackToJson(track));
    m["tracks"] = std::move(tracks);
    return root;
}

Project projectFromJson(const json::Value& document) {
    const Value& format = document.get("format");
    if (format.kind != Kind::String || format.stringValue != "oxa-project")
        throw std::runtime_error("Not an oxa-project file");

    const std::string top;
    const std::vector<Value>& tracks = listAt(document.get("tracks"), Where{top, "tracks"});
    if (tracks.size() > kMaxProjectTracks)
        throw ProjectTooLargeError("The project has " + std::to_string(tracks.size()) +
                                   " tracks; the studio opens at most " + std::to_string(kMaxProjectTracks));

    Project project;
    read(document.get("version"), project.version, Where{top, "version"});
    read(document.get("name"), project.name, Where{top, "name"});
    read(document.get("sampleRate"), project.sampleRate, Where{top, "sampleRate"});
    read(document.get("tempoBpm"), project.tempoBpm, Where{top, "tempoBpm"});
    // Files from before the loop have none: no loop.
    read(document.get("loopStartSec"), project.loopStartSec, Where{top, "loopStartSec"});
    read(document.get("loopEndSec"), project.loopEndSec, Where{top, "loopEndSec"});
    read(document.get("loopOn"), project.loopOn, Where{top, "loopOn"});

    const std::string masterWhere = "master";
    const Value& master = document.get("master");
    if (present(master, Kind::Object, Where{masterWhere, nullptr}))
        forEachMasterField(project.master,
                           [&](const char* key, auto& field) { read(master.get(key), field, Where{masterWhere, key}); });

    // Files from before the metronome have no "click": the defaults stand.
    const std::string clickWhere = "click";
    const Value& click = document.get("click");
    if (present(click, Kind::Object, Where{clickWhere, nullptr}))
        forEachClickField(project.click,
                          [&](const char* key, auto& field) { read(click.get(key), field, Where{clickWhere, key}); });

    const std::string songWhere = "song";
    const Value& song = document.get("song");
    project.song.bpm = toFloat(project.tempoBpm);
    if (present(song, Kind::Object, Where{songWhere, nullptr})) {
        read(song.get("bpm"), project.song.bpm, Where{songWhere, "bpm"});
        read(song.get("keyName"), project.song.keyName, Where{songWhere, "keyName"});
        read(song.get("rootMidi"), project.song.rootMidi, Where{songWhere, "rootMidi"});
        read(song.get("scale"), project.song.scale, Where{songWhere, "scale"});
    }
    // The song's tempo, once known, is the project's tempo.
    if (project.song.bpm > 1.0f) project.tempoBpm = static_cast<double>(project.song.bpm);

    const std::vector<Value>& assets = listAt(document.get("assets"), Where{top, "assets"});
    project.assets.reserve(assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i)
        project.assets.push_back(recordFromJson<AssetRef>(assets[i], kAssetFields, itemPath("assets", i)));

    project.tracks.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) project.tracks.push_back(trackFromJson(tracks[i], itemPath("tracks", i)));
    return project;
}

void saveProjectFile(const std::filesystem::path& path, const Project& project) {
    const std::string text = json::stringify(projectToJson(project), true);
    if (path.has_parent_path()) {
        std::error_code error;
        if (!createFolders(path.parent_path(), error))
            throw std::filesystem::filesystem_error("Cannot create folder", path.parent_path(), error);
    }
    if (!replaceFile(path, text)) throw std::runtime_error("Cannot write " + pathToUtf8(path));
}

Project loadProjectFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::optional<std::string> content = readWholeFile(path, UINT64_MAX, error);
    if (!content) {
        const std::string text = "Cannot open " + pathToUtf8(path) + ": " + fileErrorText(error);
        if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
            throw ProjectAccessError(text);
        throw std::runtime_error(text);
    }
    return projectFromJson(json::parse(*content));
}

std::filesystem::path resolveAssetPath(const std::filesystem::path& projectDir,
                                       const std::string& relativePath) {
    namespace fs = std::filesystem;
    if (relativePath.empty()) throw std::runtime_error("Empty asset path");
    // The system would read a name with a NUL byte only up to it, and a name too long
    // for it fails in the path library with its own text: refuse both up front.
    if (relativePath.find('\0') != std::string::npos || relativePath.size() > kMaxAssetPathBytes ||
        longestPart(relativePath) > kMaxAssetNameBytes) {
        std::string shown;
        for (const char c : relativePath.substr(0, 200)) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        throw std::runtime_error("Invalid asset path: " + shown);
    }
    const fs::path base = fs::weakly_canonical(projectDir);
    const fs::path full = fs::weakly_canonical(base / utf8ToPath(relativePath));
    const std::u8string generic = fs::relative(full, base).generic_u8string();
    const std::string inside(generic.begin(), generic.end());
    if (inside.empty() || inside == "." || inside.rfind("..", 0) == 0)
        throw std::runtime_error("Asset path escapes project folder: " + relativePath);
    return full;
}

} // namespace oxa
