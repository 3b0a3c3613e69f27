# Corvanta: make run | make test | make bench | make test-tsan | make test-rtsan | make install
# Each target installs missing Debian packages first (see tools/install-deps).

PACKAGES := g++ make cmake ninja-build pkg-config \
            libgtest-dev libgmock-dev libbenchmark-dev \
            sox ffmpeg locales libsoxr-dev portaudio19-dev
# RealtimeSanitizer needs clang 20 or later: clang 22 (Debian 12 security
# updates) for make test-rtsan.
RTSAN_PACKAGES := clang-22 libclang-rt-22-dev
# The analysis benchmarks time these tools beside our own code (ffmpeg is above).
BENCH_PACKAGES := aubio-tools rubberband-cli

# The studio window: Qt 6 widgets (without the recommended extras), the
# fallback font, and the X server and pointer tool of the end-to-end window test.
WINDOW_PACKAGES := qt6-base-dev fonts-open-sans xvfb xdotool
PACKAGES += $(WINDOW_PACKAGES)
# Only `make icons` needs this (the PNG icons are committed).
ICON_PACKAGES := librsvg2-bin

PREFIX   ?= /usr/local
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
WERROR   := $(if $(CI),ON,OFF)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps bench-deps configure build run install screenshot icons test bench test-tsan test-rtsan clean

all: build

deps:
	@tools/install-deps $(PACKAGES)

bench-deps:
	@tools/install-deps $(PACKAGES) $(BENCH_PACKAGES)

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

# ThreadSanitizer build of the tests labelled "tsan" (the take writer's).
test-tsan: deps
	cmake -S . -B build-tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_BUILD_BENCH=OFF \
	  -DOXA_WERROR=$(WERROR) -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -L tsan -j $(JOBS)

# RealtimeSanitizer build of the tests labelled "rtsan": everything called
# from a function marked OXA_NONBLOCKING is checked, and a report ends the
# test's process with exit code 43 (CTest runs every test in a process of its
# own). It cannot be combined with other sanitizers, hence its own build.
RTSAN_SYMBOLIZER := $(shell command -v llvm-symbolizer 2>/dev/null)
test-rtsan:
	@tools/install-deps $(PACKAGES) $(RTSAN_PACKAGES)
	cmake -S . -B build-rtsan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_BUILD_BENCH=OFF \
	  -DOXA_WERROR=$(WERROR) -DCMAKE_CXX_COMPILER=clang++-22 -DCMAKE_C_COMPILER=clang-22 \
	  -DCMAKE_CXX_FLAGS="-fsanitize=realtime -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=realtime"
	cmake --build build-rtsan -j $(JOBS) --target rtsan_tests
	RTSAN_OPTIONS="$(if $(RTSAN_SYMBOLIZER),external_symbolizer_path=$(RTSAN_SYMBOLIZER))" \
	  ctest --test-dir build-rtsan --output-on-failure -L rtsan -j $(JOBS)

clean:
	rm -rf build build-release build-tsan build-rtsan
