# SPDX-License-Identifier: MIT
# Set-up, build, play and test on Debian 12. `make run` and `make test` first install the
# Debian packages they need and lack (nothing when all are there), as `make deps` does;
# `make build`, and what is made on it alone, only builds and names what is missing. chafa, the
# command, is the terminal tests' yardstick for the picture in symbols.
# zsh checks the shell completions made for it.

# What the build needs (the program, its tests and benchmarks), then what the tests run.
BUILD_PACKAGES := g++ cmake make pkg-config libgtest-dev libbenchmark-dev libpng-dev zlib1g-dev \
                  libsdl2-dev libx11-dev libxtst-dev libavformat-dev libavcodec-dev \
                  libavutil-dev libswscale-dev libchafa-dev libncurses-dev python3
PACKAGES := $(BUILD_PACKAGES) xvfb xauth valgrind clang libclang-rt-14-dev time chafa tmux zsh
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc 2>/dev/null || echo 2)
# Most of the suite's time is real time that the window, terminal and page tests wait through
# with the CPU nearly idle (a whole run takes 70 s and a few seconds of CPU), so ctest runs
# two tests a core. The tests find their moments from what the program says, shows and plays,
# never from how soon they look: a busier machine makes them slower, not wrong.
TEST_JOBS := $(shell echo $$(( $(JOBS) * 2 )))
SANITIZE_TEST_JOBS := $(TEST_JOBS)
PREFIX ?= /usr/local

# The WebAssembly builds' own packages, installed only for them.
WEB_PACKAGES := emscripten

.PHONY: all deps deps-web check-build-deps build web web-serve web-node web-test-deps run test test-plain \
        test-suites test-fuzzed sanitize-build-beside fuzz-build-beside test-valgrind-beside \
        test-deb-beside test-node test-web test-sanitize sanitize-build \
        test-sanitize-run fuzz fuzz-build fuzz-runs test-valgrind deb test-deb bench bench-web clean \
        install

all: build

# The packages of the list $(1) that are not installed, each after a space.
missing-packages = missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done

deps:
	@$(call missing-packages,$(PACKAGES)); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:$$missing"; \
	  $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

deps-web:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_PACKAGES)"

# Installs nothing: says what is missing and how to get it. Off Debian, with no dpkg-query to
# ask, CMake says what it cannot find.
check-build-deps:
	@if command -v dpkg-query >/dev/null; then \
	  $(call missing-packages,$(BUILD_PACKAGES)); \
	  if [ -n "$$missing" ]; then \
	    echo "make build: the build needs Debian packages that are not installed:$$missing" >&2; \
	    echo "make build: \`make deps\` installs them (apt-get, through sudo unless root), as \`make run\` and \`make test\` do" >&2; \
	    exit 1; \
	  fi; \
	fi

build: check-build-deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: deps
	@$(MAKE) --no-print-directory build
	./build/kelmori

# The recorder in WebAssembly, for node: build-web/kelmori-node.js and its .wasm.
web-node: deps-web
	cmake --preset web
	cmake --build --preset web --target kelmori-node -j $(JOBS)

# The page: build-web/site/, the folder a static web server serves (index.html, its scripts
# and style, kelmori.js and kelmori.wasm, the manifest, the icons the node recorder draws from
# a frame of the demo, and the service worker that keeps them for offline play).
web: deps-web
	cmake --preset web
	cmake --build --preset web --target kelmori_site -j $(JOBS)

# What the browser tests need: Debian's Chromium and Firefox ESR, PulseAudio for a null sound
# server that lets Firefox run Web Audio, and puppeteer-core from the npm registry in
# tests/web/node_modules, as tests/web/package-lock.json pins it.
WEB_TEST_PACKAGES := chromium firefox-esr pulseaudio
web-test-deps: deps-web
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_TEST_PACKAGES)"
	@command -v npm >/dev/null || $(MAKE) --no-print-directory deps PACKAGES=npm
	@[ tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ] || \
	  npm ci --prefix tests/web --no-audit --no-fund

# The page in headless Chromium and in headless Firefox side by side, the site served from
# 127.0.0.1: tests/web/*_test.mjs, the files of an engine at once (about 3 minutes; one test
# plays a whole run), the node recorder and kelmori-look-afterglow (the software look's
# afterglow, which the looks' test holds the page's to) built beside the site. Each engine's
# report comes out whole when it ends (and stays in build-web/test-web-ENGINE.log).
# WEB_ENGINES=firefox runs one.
WEB_ENGINES ?= chromium firefox
WEB_TEST_FILES := $(sort $(wildcard tests/web/*_test.mjs))
test-web: web web-test-deps
	@cmake --build --preset web --target kelmori-look-afterglow -j $(JOBS) > build-web/look-afterglow-build.log 2>&1 || \
	  { cat build-web/look-afterglow-build.log; exit 1; }
	@pids=""; failed=""; for engine in $(WEB_ENGINES); do \
	  KELMORI_BROWSER=$$engine KELMORI_SITE=build-web/site node --test --test-concurrency=3 \
	    $(WEB_TEST_FILES) > build-web/test-web-$$engine.log 2>&1 & pids="$$pids $$!:$$engine"; \
	done; \
	for job in $$pids; do \
	  engine=$${job#*:}; wait $${job%%:*} || failed="$$failed $$engine"; \
	  echo "test-web: $$engine"; cat build-web/test-web-$$engine.log; \
	done; \
	[ -z "$$failed" ] || { echo "test-web failed in:$$failed"; exit 1; }

# The site on 127.0.0.1, for playing it locally.
WEB_PORT ?= 8000
web-serve: web
	node tools/serve_site.mjs build-web/site $(WEB_PORT)

# Every test, in one graph of steps so that the CPU is never idle while a step could run. Much
# of the suite is real time that the window, terminal and page tests wait through with the CPU
# nearly idle (a whole run takes 70 s of it and a few seconds of CPU): the page's two browsers
# play beside the native suites; the sanitizer build, which the longest way through the graph
# waits for, goes on beside them from the start; the fuzz build, the recording under valgrind
# and the package's check go on beside all of them at the lowest priority, so that the tests
# keep the CPU they ask for. The native and the WebAssembly builds start together, so that
# the browsers, which mostly wait, begin early. Every package is installed first, in one go
# (two apt-gets at once would fight over dpkg's lock). What the steps beside the suites print
# goes to a log in build/, shown when one fails.
test:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(WEB_PACKAGES) $(WEB_TEST_PACKAGES) \
	  $(DEB_PACKAGES) $(shell command -v npm >/dev/null || echo npm)"
	$(MAKE) --no-print-directory -j 8 test-fuzzed test-web test-node test-deb-beside

# The native suite, then the same under the sanitizers once they are built beside it.
test-plain: build
	ctest --preset default -j $(TEST_JOBS)

test-suites: test-plain sanitize-build-beside
	$(MAKE) --no-print-directory test-sanitize-run

# The fuzzers last, when the suites have given back the CPU they run on.
test-fuzzed: test-suites fuzz-build-beside test-web
	$(MAKE) --no-print-directory fuzz-runs

# The sanitizer build, into its log, at the tests' own priority: the sanitized suite that
# waits for it is the longest way through the graph. Then one after another at the lowest
# priority, each into its log: the fuzz build and the recording under valgrind; the package
# and its check once the page's site, which it holds, is built.
sanitize-build-beside:
	@$(call into-log,sanitize-build)

fuzz-build-beside: sanitize-build-beside
	@$(call at-lowest-priority,fuzz-build)

test-valgrind-beside: fuzz-build-beside build
	@$(call at-lowest-priority,test-valgrind)

test-deb-beside: test-valgrind-beside build web
	@$(call at-lowest-priority,test-deb)

# Runs make on the targets at nice 19, their output into build/TARGETS.log, with two compile
# jobs a core: at that priority they take only what the tests leave, and a test's short rest
# finds one ready to take it.
at-lowest-priority = $(call into-log,$(1),nice -n 19 $(MAKE) JOBS=$(TEST_JOBS), at the lowest priority)
# Runs make on the targets, their output into build/TARGETS.log, shown if they fail; $(2) is
# the make to run (and how), $(3) what to say of it.
into-log = mkdir -p build; log=build/$(subst $(eval) ,-,$(1)).log; \
  echo "make $(1)$(3), into $$log"; \
  $(or $(2),$(MAKE)) --no-print-directory $(1) > $$log 2>&1 && \
  echo "make $(1): done" || { cat $$log; echo "make $(1) failed"; exit 1; }

# The WebAssembly recorder under node against the native one: whole runs at 60 and 30 fps and
# one across midnight, every frame's pixels and every sample of audio.wav the same, and one
# picture.
test-node: build web
	tests/node/compare_with_native.sh build build-web 60 30

# The whole test suite and a whole recording of the demo under AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-sanitize/, built with clang (in about half the time GCC
# takes; the plain build keeps GCC and its warnings), at -O1 as AddressSanitizer advises (half
# the time at -O0 and every check still made; with line tables only, -g1, which is what a
# report's stack needs): any report fails the run. Only the program, its video module and the
# tests are built there. The one test that compares
# 70 s of the real-time window with the recorder, pixel for pixel, is left to the plain build:
# slowed by the sanitizers it misses its moments now and then; the window's other tests run
# here. So are the check of what `make install` puts where, which runs no code of ours, and
# each container recorded twice to compare the bytes: under the sanitizers the second run
# takes the very path of the first, and the containers' other tests take it already.
test-sanitize: sanitize-build
	$(MAKE) --no-print-directory test-sanitize-run

sanitize-build: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS) --target kelmori kelmori_video kelmori_tests kelmori_media_tests \
	  kelmori_completions

test-sanitize-run:
	ctest --preset sanitize -j $(SANITIZE_TEST_JOBS) \
	  -E '^(WindowRun\.WholeRun|install_|EveryContainer/RepeatedRecording\.)'

# One whole recording of the demo on virtual time under valgrind's memcheck (about a minute):
# any error or leak fails the run.
test-valgrind: build
	valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
	  build/kelmori --record build/valgrind-recording --quiet

# Bounded runs of the libFuzzer targets, built with clang in build-fuzz/: the music strings,
# the terminal's key decoder, the page's query and the command line, side by side, one a
# core. They share FUZZ_SECONDS: half for the music strings, whose every input also plays on
# virtual time (hundreds a second, where the others run tens of thousands), a sixth for each
# of the others. New inputs go to build-fuzz/corpus/TARGET; the committed cases in
# tests/fuzz/corpus/TARGET, seeds and the crashes found (since fixed), are only read.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := music_string key_decoder page_settings command_line
fuzz: fuzz-build
	@$(MAKE) --no-print-directory fuzz-runs

# The runs alone, once fuzz-build has built the targets.
fuzz-runs:
	@$(MAKE) --no-print-directory -j $(JOBS) -O $(FUZZ_TARGETS:%=fuzz-%)

fuzz-build: deps
	cmake --preset fuzz
	cmake --build --preset fuzz --target $(FUZZ_TARGETS:%=kelmori_%_fuzz) -j $(JOBS)

fuzz-%:
	@seconds=$$(( $(FUZZ_SECONDS) / 6 )); [ $* != music_string ] || seconds=$$(( $(FUZZ_SECONDS) / 2 )); \
	echo "fuzz: $* for $$seconds s"; \
	mkdir -p build-fuzz/corpus/$*; \
	build-fuzz/kelmori_$*_fuzz -max_len=1024 -timeout=10 -max_total_time=$$seconds \
	  -dict=tests/fuzz/$*.dict -artifact_prefix=build-fuzz/$*- -print_final_stats=1 \
	  build-fuzz/corpus/$* tests/fuzz/corpus/$*

# The performance figures: display services and scene frames against a page's memset and
# memcpy, recording speed and memory, the window host's CPU, memory and start-up under Xvfb.
bench: build
	bench/run.sh build

# The WebAssembly build's figures: each scene frame under node beside the native one; the
# page's size, its start, its seeks, its main thread's busy time and its keys' waits in headless
# Chromium and Firefox (written into docs/web-page.md).
bench-web: build web-node web web-test-deps
	cmake --build --preset web --target kelmori-node-bench -j $(JOBS)
	node bench/node/frame_ratio.js build build-web
	node bench/web/page_figures.mjs build-web/site

install: build
	cmake --install build --prefix "$(PREFIX)"

# The Debian packages, kelmori_VERSION_ARCH.deb and kelmori-video_VERSION_ARCH.deb here: the
# program with the manual page, the desktop entry with its icon, the software centres'
# metadata and the page's site under /usr/share/kelmori/ in the first; the video module, the
# one part that needs FFmpeg, in the second. Made by CPack from the default build (hardened
# with Debian's own flags) with dpkg-shlibdeps working out the dependencies, packed again for
# the same bytes on every run, then checked by lintian (any error fails). Install them with
# `apt install ./kelmori_VERSION_ARCH.deb ./kelmori-video_VERSION_ARCH.deb`.
DEB_PACKAGES := dpkg-dev file lintian appstream appstream-compose
VERSION := $(shell grep -o 'kelmori VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
# The system's own architecture, asked when a package is made (dpkg-dev is installed by then).
DEB_ARCH = $(shell dpkg --print-architecture)
DEB := kelmori_$(VERSION)_$(DEB_ARCH).deb
DEB_VIDEO := kelmori-video_$(VERSION)_$(DEB_ARCH).deb
deb: build web
	@$(MAKE) --no-print-directory deps PACKAGES="$(DEB_PACKAGES)"
	cd build && rm -f kelmori*.deb && cpack -G DEB
	cp build/$(DEB) build/$(DEB_VIDEO) .
	packaging/reproducible_deb.sh $(DEB) $(DEB_VIDEO)
	lintian --fail-on error --suppress-tags-from-file packaging/lintian-suppressed $(DEB) $(DEB_VIDEO)

# The packages built and their contents checked: every file in place, the dependencies, the
# metadata, the program in them recording a picture, and a video only with the module; then
# the packing again twice, to the same bytes.
test-deb: deb
	tests/deb_check.sh $(DEB) $(DEB_VIDEO)
	mkdir -p build/deb-first && cp $(DEB) $(DEB_VIDEO) build/deb-first/
	$(MAKE) --no-print-directory deb
	cmp build/deb-first/$(DEB) $(DEB) && cmp build/deb-first/$(DEB_VIDEO) $(DEB_VIDEO)
	@echo "test-deb: make deb twice gives the same bytes"

clean:
	rm -rf build build-sanitize build-fuzz build-web build-deb kelmori_*.deb kelmori-video_*.deb
