# Thin driver over the CMake presets; see README.md.
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)

BUILD_PACKAGES := cmake make g++ libgtest-dev libgmock-dev googletest g++-powerpc-linux-gnu
PACKAGE_PACKAGES := dpkg-dev gzip lintian
CHECK_PACKAGES := $(BUILD_PACKAGES) qemu-user $(PACKAGE_PACKAGES)
BENCH_PACKAGES := $(BUILD_PACKAGES) libbenchmark-dev hyperfine time
FUZZ_PACKAGES := cmake make clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 3

.PHONY: all check bench install uninstall package clean build-host build-ppc build-sanitize build-fuzz fuzz

all: build-host build-ppc
	rm -rf dist
	cmake --install build/host --prefix dist --component tools
	cmake --install build/host --prefix dist --component demo
	cmake --install build/ppc --prefix dist --component board

build-host:
	@scripts/ensure-packages $(BUILD_PACKAGES)
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)

build-ppc:
	@scripts/ensure-packages $(BUILD_PACKAGES)
	cmake --preset ppc >/dev/null
	cmake --build --preset ppc -j $(JOBS)

build-sanitize:
	@scripts/ensure-packages $(BUILD_PACKAGES)
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)

build-fuzz:
	@scripts/ensure-packages $(FUZZ_PACKAGES)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

check: all build-sanitize build-fuzz
	@scripts/ensure-packages $(CHECK_PACKAGES)
	ctest --preset host
	ctest --preset sanitize
	ctest --preset ppc
	fuzz/run $(FUZZ_SMOKE_SECONDS)

fuzz: build-fuzz
	fuzz/run $(FUZZ_SECONDS)

bench: build-host
	@scripts/ensure-packages $(BENCH_PACKAGES)
	bench/run

# The installed kit: programs and links, manual pages, board objects and headers; the list of
# what was installed stays in build/install_manifest.txt for uninstall.
install: all
	DESTDIR="$(DESTDIR)" packaging/kit-install install build/host build/ppc "$(PREFIX)" build/install_manifest.txt

uninstall:
	packaging/kit-install uninstall build/host build/ppc "$(PREFIX)" build/install_manifest.txt

package: all
	@scripts/ensure-packages $(PACKAGE_PACKAGES)
	cpack --config build/host/CPackConfig.cmake -B build/package
	@ls build/package/*.deb

clean:
	rm -rf build dist
