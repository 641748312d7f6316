# One command per job; each does its own set-up (scripts/tools.sh installs what a fresh Debian
# lacks when run as root, and names it otherwise). `make help` lists these.
.PHONY: help run check test build windows windows32 aarch64 bindings fuzz bench compare sign install clean

help:    ## List the targets
	@sed -n 's/^\([a-z0-9-]*\):.*## \(.*\)/  make \1\t\2/p' Makefile | expand -t 18
run: build    ## Build the release program and print this machine's Computer ID
	./build/release/tarnquist
check:   ## The inner loop: build what the unit tests need (dev tree) and run them
	@scripts/tools.sh build check
	@[ -f build/dev/build.ninja ] || cmake --preset dev
	cmake --build --preset check
	ctest --preset check
test:    ## Every tree, suite and package once each, then a summary (scripts/test.sh)
	scripts/test.sh
build:   ## The release program and library (build/release)
	@scripts/tools.sh build
	cmake --preset release
	cmake --build --preset release
windows: ## The Windows program and DLL, cross-built with mingw-w64 (build/windows)
	@scripts/tools.sh build windows
	cmake --preset windows
	cmake --build --preset windows
windows32: ## The Windows DLL for 32-bit processes, cross-built with mingw-w64 (build/windows32)
	@scripts/tools.sh build windows32
	cmake --preset windows32
	cmake --build --preset windows32
aarch64: ## Linux on 64-bit ARM, cross-built with its tests (build/aarch64); run them: scripts/test.sh aarch64
	@scripts/tools.sh build aarch64
	cmake --preset aarch64
	cmake --build --preset aarch64
bindings: build ## The npm and .NET packages and the Python wheels, the libraries built so far inside (build/bindings)
	@scripts/tools.sh bindings
	scripts/bindings.sh
fuzz:    ## Every fuzz target for five minutes (make test gives each a few seconds)
	@scripts/tools.sh build fuzz
	fuzz/run_all.sh 300
bench:   ## The micro benchmarks and the library call's benchmark (build/bench)
	@scripts/tools.sh build bench
	cmake --preset bench
	cmake --build --preset bench
	./build/bench/bench/tarnquist_bench
compare: ## Whole runs beside the other ways to a machine identifier (bench/compare.sh)
	bench/compare.sh
sign: windows windows32 ## Sign the Windows files and pack the .zip; the key from TARNQUIST_SIGN_PKCS12 and _PASSWORD
	scripts/sign-windows.sh $(wildcard build/windows/*.exe build/windows/*.dll build/windows32/*.dll)
	cd build/windows && cpack -G ZIP
install: build ## Install the release build (prefix /usr/local)
	cmake --install build/release
clean:   ## Remove every build tree
	rm -rf build
