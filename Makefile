# The two set-up commands: `make run` and `make test` (plus `make mcp`, `make bench`, `make fuzz` and
# `make package`). `make test` runs every test once in the machine's zone and locale, the date,
# template and language suites once more in another, and compiles the fuzz harnesses with clang.
# `make run` and `make mcp` install and build only what the programs need; `make test`, `make bench`
# and `make fuzz` add the test packages (scripts/packages-test.txt).
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Further CMake settings as -DNAME=VALUE words (the product settings of cmake/TessaryBuildConfig.cmake).
CMAKE_OPTIONS ?=
# How long `make fuzz` runs each harness.
FUZZ_SECONDS ?= 60
# How many harnesses `make fuzz` runs at a time.
FUZZ_JOBS ?= 1

PROGRAM_OPTIONS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_OPTIONS)
TEST_OPTIONS = $(PROGRAM_OPTIONS) -DTESSARY_BUILD_TESTS=ON

.PHONY: deps deps-test programs build test run bench mcp package fuzz fuzz-compile sanitize sanitize-thread crash-test clean

deps:
	@scripts/install-deps

deps-test:
	@scripts/install-deps --test

# The library and programs only; a test configuration already in the folder is kept, not built.
programs: deps
	@scripts/configure $(BUILD_DIR) $(PROGRAM_OPTIONS)
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target programs

build: deps-test
	@scripts/configure $(BUILD_DIR) $(TEST_OPTIONS)
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The test programs whose tests run once more in a zone a day ahead of UTC at noon UTC, under a
# Japanese system language with Chinese formats (scripts/locales-test.txt): the library's and the
# application's date, template and language suites (ctest labels: one per test program).
ZONE_AND_LANGUAGE_SUITES = TessaryCoreTests_Platform|TessaryCoreTests_Models|TessaryAppTests_DesignSystemText|TessaryAppTests_Services|TessaryAppTests_TemplateManager|TessaryAppTests_Shell
ZONE_AND_LANGUAGE = TZ=Pacific/Kiritimati LANG=ja_JP.UTF-8 LC_ALL=zh_CN.UTF-8

test: build fuzz-compile
	@ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS)
	@$(ZONE_AND_LANGUAGE) ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS) \
		-L '^($(ZONE_AND_LANGUAGE_SUITES))$$'

run: programs
	@exec $(BUILD_DIR)/bin/Tessary

mcp: programs
	@exec $(BUILD_DIR)/bin/tessary-mcp

# The release tarball of an install folder (unpack it anywhere and run bin/Tessary), in BUILD_DIR.
package: programs
	@scripts/make-package $(BUILD_DIR)

bench: build
	@scripts/run-benchmarks $(BUILD_DIR)

# Part of `make test`: the fuzz harnesses compiled (not run) with clang, so that neither they nor
# the library's code fail clang unseen. Only the harnesses and what they link, in a folder of
# their own, without optimisation or debug information (the compile is the check).
fuzz-compile: deps-test
	@CC=clang CXX=clang++ scripts/configure build-fuzz-check -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 -DTESSARY_SPLIT_DWARF=OFF \
		-DTESSARY_FUZZ=ON -DTESSARY_BUILD_TESTS=OFF
	@cmake --build build-fuzz-check -j $(JOBS) --target fuzzers

# Not part of `make test`: the libFuzzer harnesses of Tests/Fuzz in a clang build folder of their
# own, each run for FUZZ_SECONDS with its seed corpus and dictionary.
fuzz: deps-test
	@CC=clang CXX=clang++ scripts/configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DTESSARY_FUZZ=ON -DTESSARY_BUILD_TESTS=OFF
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@FUZZ_JOBS=$(FUZZ_JOBS) Tests/Fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS)

# Not part of `make test`: the whole suite under AddressSanitizer with UndefinedBehaviorSanitizer,
# and under ThreadSanitizer (with the suppressions of Tests/Sanitizers/tsan.supp), each in a build
# folder of its own.
# Line tables only: reports keep file and line, at a fraction of the disk and link time. The
# objects are never reused, so they stay out of the compiler cache the normal builds share.
SANITIZE_DEBUG_INFO = -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
# Leaks of third-party code we cannot mend, each suppressed by name (see the file for why).
SANITIZE_RUN_OPTIONS = ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/Tests/Sanitizers/lsan.supp:print_suppressions=0
sanitize: deps-test
	@scripts/configure build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSARY_BUILD_TESTS=ON $(SANITIZE_DEBUG_INFO) \
		"-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
	@CCACHE_DISABLE=1 cmake --build build-asan -j $(JOBS)
	@# Listing a suite's tests is not a test: the suites are discovered once without leak checking
	@# (third-party libraries keep allocations to the end of a listing), then run with it.
	@ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan -N >/dev/null
	@$(SANITIZE_RUN_OPTIONS) ctest --test-dir build-asan --output-on-failure --no-tests=error -j $(JOBS)

sanitize-thread: deps-test
	@scripts/configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DTESSARY_BUILD_TESTS=ON $(SANITIZE_DEBUG_INFO) \
		"-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread"
	@CCACHE_DISABLE=1 cmake --build build-tsan -j $(JOBS)
	@# Listing a suite's tests is not a test: a report while a program lists its tests (inside Qt
	@# as it starts) would fail the listing, so the suites are discovered once with reports off.
	@TSAN_OPTIONS=report_bugs=0 ctest --test-dir build-tsan -N >/dev/null
	@# llvm-symbolizer reads the split debug information, so reports name file and line.
	@TSAN_OPTIONS=suppressions=$(CURDIR)/Tests/Sanitizers/tsan.supp:external_symbolizer_path=/usr/bin/llvm-symbolizer \
		ctest --test-dir build-tsan --output-on-failure --no-tests=error -j $(JOBS)

# Not part of `make test`: a store writer killed with SIGKILL at random moments, CYCLES times, the
# reopened store checked each time (integrity, acknowledged changes, folder counters).
CYCLES ?= 300
crash-test: deps-test
	@scripts/configure $(BUILD_DIR) $(TEST_OPTIONS)
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tessary-crash-test
	@$(BUILD_DIR)/Tests/CrashConsistency/tessary-crash-test --cycles $(CYCLES)

clean:
	rm -rf $(BUILD_DIR)
