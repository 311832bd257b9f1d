# Larkfell: every target installs missing Debian packages first (tools/install-deps.sh, packages.txt).
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: deps test build bench data run clean

deps:
	@tools/install-deps.sh

# Test build: AddressSanitizer + UndefinedBehaviorSanitizer, then every test.
test: deps
	cmake -S . -B $(BUILD)/test -DCMAKE_BUILD_TYPE=Debug -DLARK_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" > /dev/null
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS) --timeout 600

# Optimised build of the programs.
build: deps
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DLARK_TESTS=OFF > /dev/null
	cmake --build $(BUILD)/release -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DLARK_TESTS=OFF -DLARK_BENCH=ON > /dev/null
	cmake --build $(BUILD)/bench -j $(JOBS) --target run_benchmarks

# The free data set, generated into $(BUILD)/data.
data: build
	$(BUILD)/release/larkdata build $(BUILD)/data

# The game on the free data set (started in an empty folder while the data tool does not exist yet).
# Options go in ARGS, e.g. make run ARGS="-frames 600".
run: build
	@if [ -x $(BUILD)/release/larkdata ]; then $(BUILD)/release/larkdata build $(BUILD)/data; else mkdir -p $(BUILD)/data; fi
	cd $(BUILD)/data && ../release/larkfell $(ARGS)

clean:
	rm -rf $(BUILD)
