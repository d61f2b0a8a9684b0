# The two commands that set up, build and check Tavrello on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, and runs a real comparison
#   make test   installs what is missing, builds, and runs every test (also under sanitizers);
#               with CI=true (as CI sets it) it installs FreeCAD too, so that the FreeCAD
#               tests run: without FreeCAD they are skipped, and it says so
# and two that install it:
#   make install [PREFIX=/usr/local] [DESTDIR=...]   builds for PREFIX and installs there
#   make deb    builds the Debian package into build/deb and checks it with lintian

BUILD_DIR ?= build/release
ASAN_DIR  ?= build/asan
DEB_DIR   ?= build/deb
PREFIX    ?= /usr/local
JOBS      ?= $(shell nproc)
CMAKE_GEN := -G Ninja
# CI (CI=true) treats a warning in Tavrello's own code as an error.
WERROR    ?= $(if $(filter true,$(CI)),ON,OFF)

.PHONY: run test build deps bench clean install deb

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRELLO_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run-sample $(BUILD_DIR)

# CI also installs FreeCAD and builds the Debian package first, so that the FreeCAD tests
# and the package's own test run there, and runs clang-tidy over every source (a few
# minutes; scripts/check-tidy FILE... checks the files a change touched).
test: build
	@if [ "$$CI" = true ]; then bash scripts/install-deps --freecad; fi
	@if [ "$$CI" = true ]; then $(MAKE) --no-print-directory deb; fi
	@if [ "$$CI" = true ]; then bash scripts/check-tidy -p $(BUILD_DIR); fi
	@command -v freecadcmd >/dev/null 2>&1 || command -v FreeCADCmd >/dev/null 2>&1 || \
	  echo "make test: FreeCAD is not installed, so the FreeCAD tests are skipped (scripts/install-deps --freecad installs it)"
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600
	@cmake -S . -B $(ASAN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTAVRELLO_SANITIZE=ON -DTAVRELLO_CORE_ONLY=ON -DTAVRELLO_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) -L core --timeout 600

# Configured again for PREFIX, so that what the build writes into the installation
# (the manual page's paths) names the place it goes to.
install: build
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR)

deb: deps
	@JOBS=$(JOBS) bash scripts/make-deb $(DEB_DIR)

bench: build
	@bash bench/run $(BUILD_DIR)

clean:
	rm -rf build
