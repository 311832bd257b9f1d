# Larkfell: every target installs missing Debian packages first (tools/install-deps.sh, packages.txt).
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
BUILD ?= build
# Run time of each fuzz target in `make test` (seconds).
FUZZ_SECONDS ?= 30

.PHONY: deps test build bench data run clean

deps:
	@tools/install-deps.sh

# Test build: AddressSanitizer + UndefinedBehaviorSanitizer; the sound thread under ThreadSanitizer; a bounded
# run of every fuzz target, several at once (tests/fuzz/run.sh; its log: $(BUILD)/fuzz/run.log); then every
# unit and end-to-end test.
test: deps
	cmake -S . -B $(BUILD)/test -DCMAKE_BUILD_TYPE=Debug -DLARK_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" > /dev/null
	cmake --build $(BUILD)/test -j $(JOBS)
	tests/tsan/run.sh $(BUILD)/tsan
	@# The data set the tests share (their fixture then finds it up to date); the fuzz targets read it too.
	$(BUILD)/test/larkdata build $(abspath $(BUILD)/test/data) --source $(CURDIR)/data --jobs $(JOBS)
	@mkdir -p $(BUILD)/fuzz
	@LARK_FUZZ_DIR=$(BUILD)/fuzz LARK_FUZZ_DATA=$(abspath $(BUILD)/test/data) LARK_FUZZ_SECONDS=$(FUZZ_SECONDS) \
	  tests/fuzz/run.sh > $(BUILD)/fuzz/run.log 2>&1 \
	  && { grep -E '^[a-z0-9_]+: no fault' $(BUILD)/fuzz/run.log; echo "fuzz targets: no fault"; } \
	  || { tail -80 $(BUILD)/fuzz/run.log; echo "fuzz targets FAILED"; exit 1; }
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS) --timeout 600

# Optimised build of the programs.
# Configured once; the build itself re-runs CMake when a CMakeLists.txt changes.
build: deps
	@test -f $(BUILD)/release/CMakeCache.txt || \
	  cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DLARK_TESTS=OFF > /dev/null
	@cmake --build $(BUILD)/release -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DLARK_TESTS=OFF -DLARK_BENCH=ON > /dev/null
	cmake --build $(BUILD)/bench -j $(JOBS) --target run_benchmarks

# The free data set, generated into $(BUILD)/data.
data: build
	@$(BUILD)/release/larkdata build $(BUILD)/data

# The game on the free data set. Options go in ARGS, e.g. make run ARGS="-frames 600".
run: data
	cd $(BUILD)/data && ../release/larkfell $(ARGS)

clean:
	rm -rf $(BUILD)
