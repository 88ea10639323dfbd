# Two entry points: `make run` builds and starts the application, `make test` builds and runs every test.
# Both install whatever the machine is missing first (idempotent; quick when everything is there).
BUILD ?= build
JOBS ?= $(shell nproc)
# A compiler cache, when the machine has one, makes rebuilds of other checkouts cheap.
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache,)

.PHONY: configure run test test-sanitized test-thread-sanitized build build-program setup bench clean install uninstall package

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what is installed: the program and its library, not the test suite.
build-program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vellumark

run: build
	@$(BUILD)/bin/vellumark $(ARGS)

# Warnings in our own code fail this build, as they fail CI.
test: CMAKE_ARGS += -DVMK_WERROR=ON
test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

# The suite under AddressSanitizer + UndefinedBehaviorSanitizer, in a build folder of its own, then the fuzz
# check with about a thousand mutants (six seed files), many more than the suite's own run of it.
FUZZ_PER_SEED ?= 170
test-sanitized:
	@$(MAKE) --no-print-directory build BUILD=build-asan CMAKE_ARGS="$(CMAKE_ARGS) -DVMK_SANITIZE=ON"
	@cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 1200
	@python3 scripts/fuzzcheck.py --target build-asan/bin/vmk_fuzz_target --work build-asan/fuzz-wide \
		--per-seed $(FUZZ_PER_SEED) --jobs $(JOBS) --timeout 120

# The suites that run work on many threads (page drawing and recording workers, text reading, recognition,
# Make Searchable, search, thumbnails, compression's page workers, saving on a worker) under
# ThreadSanitizer, in a build folder of its own. Only their test programs are built; the others'
# placeholders and the fuzz target's tests are left out of the run.
TSAN_TESTS ?= test_platform test_core test_editor test_views
test-thread-sanitized: setup
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) $(CMAKE_ARGS) \
		-DVMK_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target $(TSAN_TESTS)
	@cd build-tsan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -E '_NOT_BUILT$$|^FuzzCheck$$|^FuzzTargetHostilePages$$'

# For the current user: the program under ~/.local, the desktop entry, icon and metainfo in $XDG_DATA_HOME.
# `make uninstall` removes exactly the files that install wrote. For a system-wide or staged install, use
# `cmake --install $(BUILD) --prefix /usr` (DESTDIR is honoured); `make package` makes a Debian package.
install: build-program
	@bash scripts/install-user.sh $(BUILD)

uninstall:
	@bash scripts/install-user.sh $(BUILD) --remove

package: build-program
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls -1 $(CURDIR)/$(BUILD)/vellumark_*.deb

bench: build
	@bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
