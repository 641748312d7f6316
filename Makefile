# The two commands of the README, and a few helpers. Each does its own configure and build.
.PHONY: run test build bench clean

run: build
	./build/release/tarnquist

build:
	cmake --preset release
	cmake --build --preset release

test:
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset dev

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
