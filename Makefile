# Corvanta: make run | make test | make bench | make install | make test-tsan | make test-rtsan | make test-asan | make fuzz
#           make windows | make test-windows
# Each target installs missing Debian packages first (see tools/install-deps).

# libebur128-dev is the loudness tests' reference; the studio does not link it.
PACKAGES := g++ make cmake ninja-build pkg-config \
            libgtest-dev libgmock-dev libbenchmark-dev \
            sox ffmpeg locales libsoxr-dev portaudio19-dev libebur128-dev \
            fluidsynth timgm6mb-soundfont
# The analysis benchmarks time these tools beside our own code (ffmpeg is above).
BENCH_PACKAGES := aubio-tools rubberband-cli
# clang for the sanitizer and fuzzing builds (test-rtsan, test-asan, fuzz):
# RealtimeSanitizer needs clang 20 or later, clang 22 comes with Debian 12's updates.
CLANG_PACKAGES := clang-22 libclang-rt-22-dev

# The studio window: Qt 6 widgets (without the recommended extras), the
# fallback font, and the X server and pointer tool of the end-to-end window test.
WINDOW_PACKAGES := qt6-base-dev fonts-open-sans xvfb xdotool
PACKAGES += $(WINDOW_PACKAGES)
# The Windows build: Debian's mingw-w64 cross compiler (POSIX threads flavour)
# and Wine to run its tests; GoogleTest's sources come with libgtest-dev; the
# Win32 window's tests run on an X server of their own (Xvfb; xdotool clicks).
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix wine64 libgtest-dev xvfb xdotool

# Only `make icons` needs this (the PNG icons are committed).
ICON_PACKAGES := librsvg2-bin

PREFIX   ?= /usr/local
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
WERROR   := $(if $(CI),ON,OFF)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps bench-deps deps-clang deps-windows configure build run install screenshot icons test bench \
        test-tsan test-rtsan test-asan fuzz windows test-windows clean

all: build

deps:
	@tools/install-deps $(PACKAGES)

bench-deps:
	@tools/install-deps $(PACKAGES) $(BENCH_PACKAGES)

deps-clang: deps
	@tools/install-deps $(CLANG_PACKAGES)

deps-windows:
	@tools/install-deps make cmake ninja-build $(WINDOWS_PACKAGES)

configure: deps
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_WERROR=$(WERROR)

build: configure
	cmake --build build -j $(JOBS)

run: configure
	cmake --build build -j $(JOBS) --target corvanta
	build/src/app/corvanta

# The program, its icon (hicolor theme, SVG and PNG sizes) and the desktop
# entry under $(PREFIX), so the studio appears in the desktop's application list.
install: configure
	cmake --build build -j $(JOBS) --target corvanta
	cmake --install build --prefix $(PREFIX)
	-@command -v gtk-update-icon-cache >/dev/null 2>&1 && gtk-update-icon-cache -q -t -f $(PREFIX)/share/icons/hicolor || true
	-@command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q $(PREFIX)/share/applications || true

# The README's picture, painted by the studio's own offscreen rendering.
screenshot: configure
	cmake --build build -j $(JOBS) --target window_screenshot
	build/tests/app/window_screenshot docs/screenshot.png

# The PNG icon sizes, drawn from the SVG.
icons:
	@tools/install-deps $(ICON_PACKAGES)
	@set -e; for s in 16 32 48 64 128 256; do \
	  rsvg-convert -w $$s -h $$s src/app/icons/corvanta.svg -o src/app/icons/corvanta-$$s.png; done

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

bench: bench-deps
	cmake -S . -B build-release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DOXA_BUILD_TESTS=OFF -DOXA_WERROR=$(WERROR)
	cmake --build build-release -j $(JOBS)
	@set -e; for b in build-release/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done
	@echo "== bench/compare_sox.sh"; bench/compare_sox.sh build-release

# ThreadSanitizer build of the tests labelled "tsan" (the take writer's and
# the render pool's).
test-tsan: deps
	cmake -S . -B build-tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_BUILD_BENCH=OFF \
	  -DOXA_WERROR=$(WERROR) -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -L tsan $(SAN_SKIP) -j $(JOBS)

# The lost-device tests kill a JACK server under a running stream and, by
# design, leave that stream open (PortAudio's stop would wait for ever and its
# close aborts the process): libjack's thread and the stream's memory stay
# until the process ends, which the sanitizers report as a thread or memory
# leak. They run in `make test`; the sanitizer runs leave them out.
SAN_SKIP := -E 'AudioDeviceLost\.(AServerKilledMidTake|ClosingRightAfterTheServerDied|AServerThatShutsDown)'

# RealtimeSanitizer build of the tests labelled "rtsan": everything called
# from a function marked OXA_NONBLOCKING is checked, and a report ends the
# test's process with exit code 43 (CTest runs every test in a process of its
# own). It cannot be combined with other sanitizers, hence its own build.
RTSAN_SYMBOLIZER := $(shell command -v llvm-symbolizer 2>/dev/null)
test-rtsan: deps-clang
	cmake -S . -B build-rtsan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_BUILD_BENCH=OFF \
	  -DOXA_WERROR=$(WERROR) -DCMAKE_CXX_COMPILER=clang++-22 -DCMAKE_C_COMPILER=clang-22 \
	  -DCMAKE_CXX_FLAGS="-fsanitize=realtime -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=realtime"
	cmake --build build-rtsan -j $(JOBS) --target rtsan_tests
	RTSAN_OPTIONS="$(if $(RTSAN_SYMBOLIZER),external_symbolizer_path=$(RTSAN_SYMBOLIZER))" \
	  ctest --test-dir build-rtsan --output-on-failure -L rtsan $(SAN_SKIP) -j $(JOBS)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer. Without
# -fno-sanitize-recover=all undefined behaviour is only printed and the test passes.
SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SAN_ENV   := ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
             UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-asan: deps-clang
	cmake -S . -B build-asan $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++-22 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DOXA_BUILD_BENCH=OFF -DOXA_WERROR=$(WERROR) -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)"
	cmake --build build-asan -j $(JOBS)
	$(SAN_ENV) ctest --test-dir build-asan --output-on-failure $(SAN_SKIP) -j $(JOBS)

# Coverage-guided fuzzing (libFuzzer) of the JSON reader, the project reader and the
# WAV reader, each for FUZZ_SECONDS, starting from the seeds in fuzz/corpus/<target>.
# New inputs collect in build-fuzz/corpus; an input that crashes is written to
# build-fuzz/crashes/ and fails the run: copy it to fuzz/regressions/<target>/, where
# `make test` replays it.
FUZZ_SECONDS ?= 30
FUZZ_TARGETS := fuzz_json fuzz_project fuzz_wav
fuzz: deps-clang
	cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++-22 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DOXA_BUILD_TESTS=OFF -DOXA_BUILD_BENCH=OFF -DOXA_FUZZ=ON -DOXA_WERROR=$(WERROR)
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t build-fuzz/crashes; echo "== $$t for $(FUZZ_SECONDS) s"; \
	  $(SAN_ENV) build-fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix=build-fuzz/crashes/$$t- \
	    build-fuzz/corpus/$$t fuzz/corpus/$$t; done

# The Windows studio and test executables, cross-built with mingw-w64 into
# build-windows (static C and C++ runtime: nothing to ship beside the .exe).
windows: deps-windows
	cmake -S . -B build-windows $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_WERROR=$(WERROR)
	cmake --build build-windows -j $(JOBS)

# The tests of the Windows build under Wine (tools/wine-run, a Wine prefix of
# its own in build-windows/wine, made once before the tests start), all on one
# X server of their own for the window's tests (tools/with-xvfb).
test-windows: windows
	tools/with-xvfb bash -c 'tools/wine-run wineboot --init && \
	  ctest --test-dir build-windows --output-on-failure -j $(JOBS)'


clean:
	rm -rf build build-release build-tsan build-rtsan build-asan build-fuzz build-windows
