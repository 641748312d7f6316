# The two commands of the README, and a few helpers. Each does its own configure and build.
.PHONY: run test build windows bench clean
.PHONY: compare fuzz fuzz-smoke

run: build
	./build/release/tarnquist

build:
	cmake --preset release
	cmake --build --preset release

# The Windows program is cross-built first when mingw-w64 is there, for the Wine tests.
test:
	if scripts/windows-tools.sh; then $(MAKE) --no-print-directory windows; fi
	scripts/test-tools.sh
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset dev
	$(MAKE) --no-print-directory fuzz-smoke

windows:
	cmake --preset windows
	cmake --build --preset windows

bench:
	cmake --preset bench
	cmake --build --preset bench
	./build/bench/bench/tarnquist_bench

clean:
	rm -rf build

# Whole runs side by side with the other ways to a machine identifier (bench/compare.sh).
compare:
	bench/compare.sh

# Every fuzz target for five minutes; fuzz-smoke gives each a few seconds, as make test does.
fuzz:
	fuzz/run_all.sh 300

fuzz-smoke:
	fuzz/run_all.sh 5

# Installation and packages: `make install` puts the release build in place (prefix /usr/local);
# `make test` first builds the Debian package and the Windows .zip and checks what they hold.
.PHONY: install package-test
install: build
	cmake --install build/release

test: package-test library-test tsan-test
package-test:
	scripts/package-test.sh

# The library as a vendor builds against it (scripts/library-test.sh), and its concurrent calls
# under ThreadSanitizer.
.PHONY: library-test tsan-test
library-test:
	scripts/library-test.sh
tsan-test:
	cmake --preset tsan
	cmake --build --preset tsan
	./build/tsan/tests/tarnquist_library_tests --gtest_filter='LibraryThreads.*'

