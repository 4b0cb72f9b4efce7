# The two set-up commands: `make run` and `make test` (plus `make bench` and `make mcp`).
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run bench mcp sanitize sanitize-thread clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS)

run: build
	@if [ -x $(BUILD_DIR)/Sources/TessaryApp/Tessary ]; then \
		exec $(BUILD_DIR)/Sources/TessaryApp/Tessary; \
	elif [ -x $(BUILD_DIR)/Sources/TessaryMCP/tessary-mcp ]; then \
		echo "The desktop application (Tessary) is not built yet; starting tessary-mcp on standard input and output."; \
		exec $(BUILD_DIR)/Sources/TessaryMCP/tessary-mcp; \
	else \
		echo "Built TessaryCore. Neither program exists yet: the desktop application (Tessary) and tessary-mcp are missing."; \
	fi

mcp: build
	@exec $(BUILD_DIR)/Sources/TessaryMCP/tessary-mcp

bench: build
	@scripts/run-benchmarks $(BUILD_DIR)

# Not part of `make test`: the whole suite under AddressSanitizer with UndefinedBehaviorSanitizer,
# and under ThreadSanitizer, each in a build folder of its own.
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
sanitize: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure --no-tests=error -j $(JOBS)

sanitize-thread: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@ctest --test-dir build-tsan --output-on-failure --no-tests=error -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
