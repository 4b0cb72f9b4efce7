# The two set-up commands: `make run` and `make test` (plus `make bench` and `make mcp`).
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run bench mcp clean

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

clean:
	rm -rf $(BUILD_DIR)
