# The two commands of the README, and a few helpers. Each does its own configure and build.
.PHONY: run test build windows bench clean

run: build
	./build/release/tarnquist

build:
	cmake --preset release
	cmake --build --preset release

# The Windows program is cross-built first when mingw-w64 is there, for the Wine tests.
test:
	if scripts/windows-tools.sh; then $(MAKE) --no-print-directory windows; fi
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset dev

windows:
	cmake --preset windows
	cmake --build --preset windows

bench:
	cmake --preset bench
	cmake --build --preset bench
	./build/bench/bench/tarnquist_bench

clean:
	rm -rf build

# Installation and packages: `make install` puts the release build in place (prefix /usr/local);
# `make test` first builds the Debian package and the Windows .zip and checks what they hold.
.PHONY: install package-test
install: build
	cmake --install build/release

test: package-test
package-test:
	scripts/package-test.sh
