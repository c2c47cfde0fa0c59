# The two commands: `make run` shows the demo, `make test` runs every test.
# Both install what is missing from Debian, then configure and build out of tree in build/.
BUILD ?= build
JOBS ?= $(shell nproc)
# Quiet: a build that has nothing to do prints nothing but its commands' own lines (Ninja says
# what it builds on one line), and sub-makes do not name the folders they enter.
MAKEFLAGS += --no-print-directory
GENERATOR = -G Ninja

.PHONY: all deps sanitizer-deps configure run test bench clean test-sanitize test-tsan fuzz fuzz-long dos dos-deps dos-run dos-zip test-dos web-deps web web-serve web-node test-web bench-web bench-web-paused

all: configure
	@cmake --build $(BUILD) -j$(JOBS)

deps:
	@bash tools/install-deps.sh

sanitizer-deps:
	@bash tools/install-deps.sh sanitizers

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake $(GENERATOR) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

run: all
	@./$(BUILD)/demo

test: all
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 600

bench: all
	@for b in $(BUILD)/bench/*; do echo "== $$b"; $$b; done

# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their
# own (clang): any report, a leak included, fails its test. The demo the tests start is this
# build's too.
ASAN_BUILD ?= build-asan
test-sanitize: sanitizer-deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DDEMO_SANITIZE=address,undefined
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 600

# ThreadSanitizer on what two threads share: the audio ring, the window's frame mailbox, keys and
# pacer, and the whole window under Xvfb with its machine thread.
TSAN_BUILD ?= build-tsan
TSAN_TESTS = AudioRing|Window
# Left out: the window ended while the set-up waits in DOS's open on a FIFO. ThreadSanitizer holds
# a signal back until the thread it landed on leaves its call, and that open never returns, so
# the run cannot end there under it (the plain and ASan builds run the case).
TSAN_LEFT_OUT = WindowEndsCleanlyInEveryPhase[.].*/SetUp( |$$)
test-tsan: sanitizer-deps
	@test -f $(TSAN_BUILD)/CMakeCache.txt || cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DDEMO_SANITIZE=thread '-DDEMO_TESTS_MATCHING=$(TSAN_TESTS)'
	cmake --build $(TSAN_BUILD) -j$(JOBS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 600 -E '$(TSAN_LEFT_OUT)'

# libFuzzer on every input the program takes from outside, each target for FUZZ_SECONDS, with a
# corpus seeded from the real files (the build's pictures, module and cue sheet) and kept in
# $(FUZZ_BUILD)/corpus between runs. Prints the executions each target reached.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: sanitizer-deps
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DDEMO_SANITIZE=address,undefined -DDEMO_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The same on all cores (libFuzzer's fork mode), each target until it has 10 M executions.
fuzz-long: FUZZ_SECONDS = long
fuzz-long: fuzz

# The show as a DOS program, in a folder to run in DOSBox or copy to a PC: build/dos/ (see
# dos/Makefile). Its pictures and music come from the native build's data folder.
DOS_OUT = $(abspath $(BUILD))/dos
dos-deps:
	@bash tools/install-deps.sh dos

dos: all dos-deps
	@$(MAKE) -C dos OUT=$(DOS_OUT) DATA=$(abspath $(BUILD))/data

dos-run: dos
	cd $(DOS_OUT) && dosbox -conf dosbox.conf

# build/demo-dos.zip: the folder as it is, for distribution.
dos-zip: dos
	rm -f $(BUILD)/demo-dos.zip
	cd $(DOS_OUT) && find . -maxdepth 1 -type f -printf "%P\n" | sort | zip -q -X $(abspath $(BUILD))/demo-dos.zip -@

# The DOS program in DOSBox under Xvfb: its stops, and the whole show against the model's frames.
test-dos: dos
	$(MAKE) -C dos OUT=$(DOS_OUT) tools
	bash dos/tests/run.sh $(DOS_OUT) $(abspath $(BUILD))
	bash dos/demovt/tests/run.sh $(DOS_OUT) $(abspath $(BUILD))

# The show in a browser: a static site in $(BUILD)/web (the page, the wasm, the show's files),
# built with Debian's clang for wasm32-wasi in $(WEB_BUILD), libxmp from Debian's source package.
# The native build comes first: its programs make the show's files, and the tests compare the
# page's frames with its headless runner's.
WEB_BUILD ?= $(BUILD)/web-build
WEB_SITE = $(BUILD)/web
WEB_PORT ?= 8070
web-deps:
	@bash tools/install-deps.sh web

web: all web-deps
	@JOBS=$(JOBS) bash web/build-libxmp.sh $(WEB_BUILD)
	@test -f $(WEB_BUILD)/cmake/CMakeCache.txt || cmake $(GENERATOR) -S web -B $(WEB_BUILD)/cmake \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/web/Wasm32Wasi.cmake -DWASI_SYSROOT=$(abspath $(WEB_BUILD))/sysroot \
		-DLIBXMP_DIR=$(abspath $(WEB_BUILD))/libxmp -DDEMO_DATA_DIR=$(abspath $(BUILD))/data -DSITE_DIR=$(abspath $(WEB_SITE))
	@cmake --build $(WEB_BUILD)/cmake -j$(JOBS)

web-serve: web
	node web/serve.mjs $(WEB_SITE) $(WEB_PORT)

# puppeteer-core from npm (the version web/tests/package-lock.json holds) drives Debian's chromium
# and Firefox ESR in the tests; playwright-core drives chromium in bench-web.
WEB_NODE = $(WEB_BUILD)/node
web-node: web-deps
	@mkdir -p $(WEB_NODE)
	@cmp -s web/tests/package-lock.json $(WEB_NODE)/package-lock.json || (cp web/tests/package.json web/tests/package-lock.json $(WEB_NODE)/ \
		&& cd $(WEB_NODE) && npm ci --no-audit --no-fund --loglevel=error)

# The page's tests in each engine, each with a PulseAudio null sink of its own for the sound.
WEB_ENGINES ?= chromium firefox
WEB_TEST_ENV = DEMO_SITE=$(abspath $(WEB_SITE)) DEMO_PROGRAM=$(abspath $(BUILD))/demo DEMO_NODE_MODULES=$(abspath $(WEB_NODE))/node_modules
test-web: web web-node
	$(WEB_TEST_ENV) node --test web/tests/keys.test.mjs
	@for engine in $(WEB_ENGINES); do echo "== the page in $$engine"; \
		$(WEB_TEST_ENV) DEMO_BROWSER=$$engine bash web/tests/null-sink.sh node --test web/tests/page.test.mjs || exit 1; done

bench-web: web web-node
	DEMO_SITE=$(abspath $(WEB_SITE)) DEMO_PROGRAM=$(abspath $(BUILD))/demo DEMO_NODE_MODULES=$(abspath $(WEB_NODE))/node_modules \
		node web/bench/throughput.mjs
	DEMO_SITE=$(abspath $(WEB_SITE)) DEMO_PROGRAM=$(abspath $(BUILD))/demo DEMO_NODE_MODULES=$(abspath $(WEB_NODE))/node_modules \
		node web/bench/cpu-share.mjs

# The page paused, against an idle page and the show playing, in each engine.
bench-web-paused: web web-node
	@for engine in $(WEB_ENGINES); do $(WEB_TEST_ENV) DEMO_BROWSER=$$engine bash web/tests/null-sink.sh node web/bench/paused-share.mjs || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
