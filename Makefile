# The two commands of the README, and the sanitizer builds CI runs after them.
#   make run    install, build, run the main job
#   make test   install, build, run every test
# Each target does all set-up itself on a fresh Debian machine.

JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: deps configure build run test bench asan tsan clean

deps:
	scripts/install-deps

configure: deps
	cmake --preset release

build: configure
	cmake --build --preset release -j $(JOBS)

# The main job needs only the core library and its small front end.
run: configure
	cmake --build --preset release -j $(JOBS) --target nuvexa_run
	build/release/core/api/nuvexa_run

test: build
	cd build/release && ctest $(CTEST_FLAGS)

bench: build
	scripts/run-benchmarks build/release

# Core and platform tests under AddressSanitizer + UndefinedBehaviorSanitizer.
asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS) --target tests-core tests-platform
	cd build/asan && ctest $(CTEST_FLAGS) -L '^(core|platform)$$'

# Runtime and kernel tests (label tsan) under ThreadSanitizer.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target tests-tsan
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" ctest $(CTEST_FLAGS) -L '^tsan$$'

clean:
	rm -rf build
