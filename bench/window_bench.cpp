// One paint of the studio window at 1440 × 900 with 8 tracks of clips, per
// view, and of the Arrange view on a 3-minute song of 8 × 1000 clips at
// zooms from 1 s to 2 hours across the lanes: what a repaint costs the
// user-interface thread (the window repaints only when something changed,
// at most every 33 ms while playing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app/qt_canvas.h"
#include "app/studio_app.h"
#include "app/studio_fonts.h"
#include "app/studio_paint.h"
#include "dsp/effect_params.h"

namespace {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "bench_window";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// 8 tracks (one music, seven vocal), 6 clips each spread over 40 s.
oxa::Project makeProject() {
    oxa::Project project;
    project.name = "Bench";
    for (int t = 0; t < 8; ++t) {
        oxa::Track track;
        track.id = "trk_" + std::to_string(t);
        track.name = t == 0 ? "Karaoke" : "Vocal " + std::to_string(t);
        track.type = t == 0 ? oxa::TrackType::Music : oxa::TrackType::Vocal;
        track.fx = oxa::dsp::presetByName("vocal_studio");
        track.volumeDb = -3.0f * t;
        track.pan = -0.8f + 0.2f * t;
        for (int c = 0; c < 6; ++c) {
            oxa::Clip clip;
            clip.id = "clip_" + std::to_string(t) + "_" + std::to_string(c);
            clip.assetId = "asset_" + std::to_string(t);
            clip.timelineStartSec = 6.5 * c + 0.3 * t;
            clip.lengthSec = 6.0;
            clip.sourceOffsetSec = 0.5 * c;
            track.clips.push_back(clip);
        }
        project.tracks.push_back(track);
    }
    return project;
}

// That project as a paint sees it, with its transport, meters and message.
oxa::StudioScene makeScene() {
    oxa::StudioScene scene;
    scene.project = std::make_shared<const oxa::Project>(makeProject());
    scene.selectedTrack = 2;
    scene.selectedClipId = "clip_2_3";
    scene.status.playing = true;
    scene.status.positionSec = 12.34;
    scene.status.durationSec = 40.0;
    scene.status.inputPeak = 0.4f;
    scene.status.outputPeak = 0.97f;
    scene.status.lufs = -14.2f;
    scene.status.peak = 0.93f;
    scene.status.keyName = "A minor";
    scene.statusLine = "Take saved (dry). Effects stay live on the track.";
    return scene;
}

oxa::PeakStrip makeStrip() {
    oxa::PeakStrip strip;
    strip.frames = 48000 * 60;
    strip.sampleRate = 48000;
    for (int i = 0; i < 2048; ++i) {
        const float v = 0.8f * std::fabs(static_cast<float>(std::sin(i * 0.037) * std::sin(i * 0.0031)));
        strip.mins.push_back(-v);
        strip.maxs.push_back(v);
    }
    return strip;
}

void paintView(benchmark::State& state, oxa::View view) {
    qtApp();
    const oxa::StudioFonts fonts = oxa::StudioFonts::make(96);
    oxa::WindowState ui;
    ui.view = view;
    ui.pxPerSec = 32.0f; // all 40 s of clips in view
    const oxa::StudioScene scene = makeScene();
    const oxa::PeakStrip strip = makeStrip();
    // The summary each clip's asset has in the published scene (shared, not copied).
    const oxa::WaveformSource waveform = [&strip](const std::string&) { return &strip; };
    for (auto _ : state) {
        QImage image(1440, 900, QImage::Format_RGB32);
        QPainter painter(&image);
        oxa::QtCanvas canvas(painter, fonts);
        oxa::paintStudio(canvas, ui, scene, waveform, 1440, 900);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Counts what a paint draws, on the way to the real canvas.
class CountingCanvas final : public oxa::Canvas {
public:
    explicit CountingCanvas(oxa::Canvas& inner) : inner_(inner) {}
    void fill(const oxa::layout::Box& box, oxa::Rgb colour) override {
        ++fills;
        inner_.fill(box, colour);
    }
    void outline(const oxa::layout::Box& box, oxa::Rgb colour) override { inner_.outline(box, colour); }
    void line(int x0, int y0, int x1, int y1, oxa::Rgb colour) override {
        ++lines;
        inner_.line(x0, y0, x1, y1, colour);
    }
    void columns(int x0, const int* tops, const int* bottoms, int count, oxa::Rgb colour) override {
        for (int i = 0; i < count; ++i) lines += bottoms[i] > tops[i] ? 1 : 0;
        inner_.columns(x0, tops, bottoms, count, colour);
    }
    void text(const oxa::layout::Box& box, oxa::Font font, oxa::Rgb colour, std::string_view utf8,
              oxa::TextAlign align) override {
        inner_.text(box, font, colour, utf8, align);
    }
    int textWidth(oxa::Font font, std::string_view utf8) override { return inner_.textWidth(font, utf8); }
    long fills = 0;
    long lines = 0;

private:
    oxa::Canvas& inner_;
};

// 8 tracks of 1000 clips each, 0.15 s long every 0.18 s: a 3-minute song.
oxa::StudioScene makeSongScene() {
    oxa::Project project = makeProject();
    for (std::size_t t = 0; t < project.tracks.size(); ++t) {
        oxa::Track& track = project.tracks[t];
        track.clips.clear();
        for (int c = 0; c < 1000; ++c) {
            oxa::Clip clip;
            clip.id = "clip_" + std::to_string(t) + "_" + std::to_string(c);
            clip.assetId = "asset_" + std::to_string(t);
            clip.timelineStartSec = 0.18 * c;
            clip.lengthSec = 0.15;
            clip.sourceOffsetSec = 0.18 * c;
            track.clips.push_back(clip);
        }
    }
    oxa::StudioScene scene = makeScene();
    scene.project = std::make_shared<const oxa::Project>(std::move(project));
    scene.selectedClipId = "clip_2_300";
    scene.status.durationSec = 180.0;
    scene.status.positionSec = 61.0;
    return scene;
}

// The Arrange view showing range(0) seconds across its 1252 lanes' pixels,
// scrolled to 60 s (or from 0 s when the view holds more than the song).
void BM_PaintSongArrange(benchmark::State& state) {
    qtApp();
    const oxa::StudioFonts fonts = oxa::StudioFonts::make(96);
    oxa::WindowState ui;
    const double shownSec = static_cast<double>(state.range(0));
    ui.pxPerSec = static_cast<float>(1252.0 / shownSec);
    ui.scrollSec = shownSec < 180.0 ? 60.0 : 0.0;
    const oxa::StudioScene scene = makeSongScene();
    const oxa::PeakStrip strip = makeStrip();
    const oxa::WaveformSource waveform = [&strip](const std::string&) { return &strip; };
    long fills = 0;
    long lines = 0;
    for (auto _ : state) {
        QImage image(1440, 900, QImage::Format_RGB32);
        QPainter painter(&image);
        oxa::QtCanvas qt(painter, fonts);
        CountingCanvas canvas(qt);
        oxa::paintStudio(canvas, ui, scene, waveform, 1440, 900);
        painter.end();
        fills = canvas.fills;
        lines = canvas.lines;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["fills"] = static_cast<double>(fills);
    state.counters["waveformLines"] = static_cast<double>(lines);
}

void BM_PaintArrange(benchmark::State& state) { paintView(state, oxa::View::Arrange); }
void BM_PaintMixDesk(benchmark::State& state) { paintView(state, oxa::View::MixDesk); }
void BM_PaintMaster(benchmark::State& state) { paintView(state, oxa::View::Master); }

// What a paint reads from the session: the published scene (a pointer copy
// under the scene's own small lock), the status from the audio thread's
// atomics, and the waveform summary of each track's asset from the scene's
// table, for 8 tracks of 60 s assets. No copy of the project, no controller
// lock.
void BM_ReadSessionForPaint(benchmark::State& state) {
    oxa::StudioApp app;
    app.session.editProject([](oxa::Project& project, oxa::AssetTable& audio) {
        project = makeProject();
        for (int t = 0; t < 8; ++t) {
            oxa::AudioBuffer buffer;
            buffer.sampleRate = 48000;
            buffer.channels = 1;
            buffer.frames = 48000 * 60;
            buffer.samples.resize(static_cast<std::size_t>(buffer.frames));
            for (int i = 0; i < buffer.frames; ++i)
                buffer.samples[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(std::sin(i * 0.01 * (t + 1)));
            audio["asset_" + std::to_string(t)] = oxa::shareAudio(std::move(buffer));
        }
    });
    for (auto _ : state) {
        const oxa::StudioScene read = app.scene();
        const oxa::PeakTable& peaks = *read.published->peaks;
        for (const oxa::Track& track : read.project->tracks) {
            const auto found = peaks.find(track.clips.front().assetId);
            benchmark::DoNotOptimize(found != peaks.end() ? found->second->mins.data() : nullptr);
        }
    }
}

} // namespace

BENCHMARK(BM_ReadSessionForPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintArrange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMixDesk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMaster)->Unit(benchmark::kMillisecond);
// Seconds shown across the lanes: 1 s, 10 s, 1 min, the whole song, 2 hours.
BENCHMARK(BM_PaintSongArrange)->Arg(1)->Arg(10)->Arg(60)->Arg(184)->Arg(7200)->Unit(benchmark::kMillisecond);
