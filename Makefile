# Corvanta: make run | make test | make bench | make test-tsan
# Each target installs missing Debian packages first (see tools/install-deps).

PACKAGES := g++ make cmake ninja-build pkg-config \
            libgtest-dev libgmock-dev libbenchmark-dev \
            sox ffmpeg locales libsoxr-dev

JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
WERROR   := $(if $(CI),ON,OFF)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps configure build run test bench test-tsan clean

all: build

deps:
	@tools/install-deps $(PACKAGES)

configure: deps
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_WERROR=$(WERROR)

build: configure
	cmake --build build -j $(JOBS)

run: build
	@if [ -x build/src/app/corvanta ]; then build/src/app/corvanta; \
	else echo "Everything is built, but the studio window is not built yet: there is nothing to start."; fi

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

bench: deps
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

clean:
	rm -rf build build-release build-tsan
