# The two commands that set up, build and check Tavrello on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, and runs a real comparison
#   make test   installs what is missing, builds, and runs every test (also under sanitizers)

BUILD_DIR ?= build/release
ASAN_DIR  ?= build/asan
JOBS      ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: run test build deps bench clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run-sample $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600
	@cmake -S . -B $(ASAN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTAVRELLO_SANITIZE=ON -DTAVRELLO_CORE_ONLY=ON >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) -L core --timeout 600

bench: build
	@bash bench/run $(BUILD_DIR)

clean:
	rm -rf build
