# The two commands of the README, and a few helpers. Each does its own configure and build.
.PHONY: run test build windows aarch64 aarch64-test sign bench clean
.PHONY: compare fuzz fuzz-smoke

run: build
	./build/release/tarnquist

build:
	cmake --preset release
	cmake --build --preset release

# The Windows program is cross-built first when mingw-w64 is there (installed first when
# missing), for the Wine tests and the checks of the .exe, and the release program, which the
# binary tests scan too; the aarch64 build is tested under qemu-user (skipped, with the reason,
# where its tools cannot be installed); the packages are checked last, when everything they hold
# has been built, so a fresh machine's first run checks the .zip and the arm64 packages as well.
test:
	if scripts/windows-tools.sh; then $(MAKE) --no-print-directory windows; fi
	scripts/test-tools.sh
	$(MAKE) --no-print-directory build
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset dev
	$(MAKE) --no-print-directory fuzz-smoke
	$(MAKE) --no-print-directory tsan-test
	$(MAKE) --no-print-directory library-test
	$(MAKE) --no-print-directory bindings-go-rust-test
	$(MAKE) --no-print-directory bullseye-test
	$(MAKE) --no-print-directory aarch64-test
	$(MAKE) --no-print-directory package-test
	$(MAKE) --no-print-directory bindings-test

windows:
	cmake --preset windows
	cmake --build --preset windows

# Linux on 64-bit ARM, cross-built (scripts/aarch64-tools.sh installs the tools); its tests,
# program and library run under qemu-user (scripts/aarch64-test.sh).
aarch64:
	cmake --preset aarch64
	cmake --build --preset aarch64

aarch64-test:
	scripts/aarch64-test.sh

# Signs the Windows files that ship, then packs them into the .zip. The key comes from the
# environment (scripts/sign-windows.sh): TARNQUIST_SIGN_PKCS12, TARNQUIST_SIGN_PASSWORD and,
# for a time stamp, TARNQUIST_SIGN_TIMESTAMP. Without a key nothing is signed.
sign: windows
	scripts/sign-windows.sh $(wildcard build/windows/*.exe build/windows/*.dll)
	cd build/windows && cpack -G ZIP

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
# `make test` ends by building the Debian package and the Windows .zip and checking what
# they hold.
.PHONY: install package-test
install: build
	cmake --install build/release

package-test:
	scripts/package-test.sh

# The library as a vendor builds against it (scripts/library-test.sh), and its concurrent calls
# under ThreadSanitizer.
.PHONY: library-test tsan-test bullseye-test
library-test:
	scripts/library-test.sh
# The Go and Rust bindings against the installed library, with Debian's golang-go and cargo.
.PHONY: bindings-go-rust-test
bindings-go-rust-test:
	scripts/gorust-test.sh
# The shared library and the Python module inside a Debian 11 root (made once, then reused).
bullseye-test:
	scripts/bullseye-test.sh
tsan-test:
	cmake --preset tsan
	cmake --build --preset tsan
	./build/tsan/tests/tarnquist_library_tests --gtest_filter='LibraryThreads.*'


# The Node.js and .NET packages, with the native libraries prebuilt inside, into build/bindings/
# (scripts/bindings.sh); their tests check what they hold and run them as vendors do, on Linux,
# under Wine and on Mono (scripts/bindings-test.sh).
.PHONY: bindings bindings-test
bindings:
	scripts/bindings.sh
bindings-test:
	scripts/bindings-test.sh
