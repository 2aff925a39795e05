# Entry points: `make run` and `make test` work from a fresh clone on Debian 12.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench fuzz sanitize clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	@cmake -G Ninja -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

# run builds the command alone, test the command and the test programs: neither waits for the
# benchmarks.
run: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target quillbook
	@$(BUILD)/quillbook
	@$(BUILD)/quillbook serve

test: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target qb_tests
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# Tests again under AddressSanitizer and UndefinedBehaviorSanitizer, in their own build folder.
# The browser and two-device tests drive whole programs against wall-clock limits; they run once,
# in the regular build, and the sanitized run keeps to the programs' own tests.
sanitize: deps
	@$(MAKE) --no-print-directory BUILD=build-asan CMAKE_FLAGS="-DQB_SANITIZE=ON -DQB_BUILD_BENCH=OFF" \
		CTEST_ARGS="-LE 'e2e|multidevice'" test

bench: deps
	@cmake -G Ninja -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bench/run-all build-bench

fuzz: deps
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_BUILD_FUZZ=ON -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf build build-asan build-bench build-fuzz
