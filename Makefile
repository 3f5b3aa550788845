# Shortcuts over the CMake presets; the build itself is in CMakeLists.txt.
.PHONY: all setup configure build run test check-fast test-differential arch test-arch test-aarch64 bench bench-window sanitize gif install deb test-deb windows test-windows web serve-web web-tools test-web bench-web clean

# Builds and tests use every core; JOBS=N sets another number.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	cmake --preset default

build: configure
	cmake --build build -j$(JOBS)

run: build
	./build/torusdemo

test: build
	ctest --preset default -j$(JOBS)

# Every fast stage against its plain twin: at all 1801 distinct frames and on
# 20000 random and adversarial memories per stage (make test runs the quick
# form). CHECK_FAST_ARGS: --seed N repeats a run, --bench times each pair.
check-fast: build
	./build/tests/check_fast $(CHECK_FAST_ARGS)

# The frame benchmark, with the fast stages and as written (--plain); built
# only where Google Benchmark is installed.
bench: build
	@if cmake --build build --target help | grep -w torus_bench >/dev/null; then \
	  cmake --build build --target torus_bench -j$(JOBS) >/dev/null && \
	  echo "== fast stages" && ./build/bench/torus_bench && \
	  echo "== the demo as written (--plain)" && ./build/bench/torus_bench --plain; \
	else \
	  echo "make bench: build has no torus_bench target"; \
	fi

# The window's work: its scaling of each frame (a benchmark), then the CPU the
# program and the X server use for a 960x720 window at 70 frames a second,
# with SDL's software renderer and with its default one (scripts/window_cpu.sh).
bench-window: build
	@if cmake --build build --target help | grep -w torus_window_bench >/dev/null; then \
	  cmake --build build --target torus_window_bench torus_pace_floor -j$(JOBS) >/dev/null && ./build/bench/torus_window_bench; \
	fi
	bash scripts/window_cpu.sh build/torusdemo

sanitize: setup
	cmake --preset sanitize
	cmake --build build-sanitize -j$(JOBS)
	ctest --preset sanitize -j$(JOBS)

# Other processors' Linux, cross-built into build-ARCH (make arch ARCH=NAME)
# and tested there (make test-arch ARCH=NAME): the whole suite but the tests
# that need a display, under qemu (torusdemo --verify over the first two
# epochs) or natively (i386: all of them). Installs the cross compiler, qemu and the
# libraries of the processor's Debian architecture when they are missing;
# where this Debian has none (s390x, riscv64), builds zlib, libpng and giflib
# once from Debian's sources into build-ARCH/deps, for a headless build.
ARCHES = aarch64 armhf i386 ppc64el s390x riscv64
multiarch_libraries = $(foreach p,libsdl2-dev libpng-dev libgif-dev libgtest-dev libx11-dev libxext-dev,$(p):$(1))
ARCH_PACKAGES_aarch64 = g++-aarch64-linux-gnu qemu-user $(call multiarch_libraries,arm64)
ARCH_PACKAGES_armhf = g++-arm-linux-gnueabihf qemu-user $(call multiarch_libraries,armhf)
ARCH_PACKAGES_i386 = g++-i686-linux-gnu $(call multiarch_libraries,i386)
ARCH_PACKAGES_ppc64el = g++-powerpc64le-linux-gnu qemu-user $(call multiarch_libraries,ppc64el)
ARCH_PACKAGES_s390x = g++-s390x-linux-gnu qemu-user dpkg-dev
ARCH_PACKAGES_riscv64 = g++-riscv64-linux-gnu qemu-user dpkg-dev
ARCH_SOURCE_LIBS_s390x = s390x-linux-gnu
ARCH_SOURCE_LIBS_riscv64 = riscv64-linux-gnu

arch:
	@case " $(ARCHES) " in *" $(ARCH) "*) ;; \
	  *) echo "make: ARCH=NAME, one of: $(ARCHES)" >&2; exit 2;; esac
	@bash scripts/setup.sh $(ARCH_PACKAGES_$(ARCH))
	@$(if $(ARCH_SOURCE_LIBS_$(ARCH)),JOBS=$(JOBS) bash scripts/source_libs.sh $(ARCH_SOURCE_LIBS_$(ARCH)) build-$(ARCH)/deps,true)
	cmake --preset $(ARCH)
	cmake --build build-$(ARCH) --target torusdemo -j$(JOBS)

test-arch: arch
	cmake --build build-$(ARCH) -j$(JOBS)
	ctest --preset $(ARCH) -j$(JOBS)

test-aarch64:
	$(MAKE) test-arch ARCH=aarch64

# The software extended type against the x87, 20 million cases per operation
# (make test runs 1 million).
test-differential: build
	TORUS_DIFFERENTIAL_CASES=20000000 ctest --preset default -R '^Differential\.' -j$(JOBS)

gif: build
	@bash scripts/setup.sh imagemagick
	bash scripts/make_gif.sh

# DESTDIR, when given, is put before PREFIX, as for a staged install.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# dpkg-shlibdeps (dpkg-dev) finds the dependencies; CPack reads binaries' types with file.
deb: build
	@bash scripts/setup.sh dpkg-dev file
	cd build && cpack -G DEB

# Installs the package on this machine and removes it again: needs root or sudo.
test-deb: deb
	@bash scripts/setup.sh desktop-file-utils man-db xvfb xauth
	bash scripts/test_deb.sh "$$(ls -t build/torusdemo_*.deb | head -n 1)"

# 64-bit Windows: MinGW-w64 and the libraries, built once from Debian's
# sources into build-windows/deps, then one static build-windows/torusdemo.exe.
windows: setup
	@bash scripts/setup.sh g++-mingw-w64-x86-64-posix dpkg-dev
	@JOBS=$(JOBS) bash scripts/source_libs.sh windows build-windows/deps
	cmake --preset windows
	cmake --build build-windows --target torusdemo -j$(JOBS)

# The suite's in-process tests and the programs' process tests, under Wine.
test-windows: windows build
	@bash scripts/setup.sh wine wine64
	cmake --build build-windows -j$(JOBS)
	cmake --build build --target windows_process_tests -j$(JOBS)
	JOBS=$(JOBS) bash scripts/test_windows.sh

# The web page: a static folder in build-web/ (index.html, page.js,
# torusdemo.js, torusdemo.wasm) that any static web server can serve.
web:
	@bash scripts/setup.sh emscripten
	cmake --preset web
	cmake --build --preset web -j$(JOBS)
	rm -rf build-web
	cp -r build-wasm/site build-web

WEB_PORT ?= 8070
serve-web: web
	@echo "torusdemo: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory build-web

# The page in headless Chromium, driven by playwright-core from npm.
web-tools: web
	@bash scripts/setup.sh chromium nodejs
	@command -v npm >/dev/null || bash scripts/setup.sh npm
	@command -v npm >/dev/null || { echo "make: npm is needed (with Node.js, or Debian's npm)" >&2; exit 1; }
	cd tests/web && npm ci --no-audit --no-fund --silent

test-web: web-tools
	cd tests/web && node --test page.test.mjs

bench-web: web-tools
	cd tests/web && node bench.mjs

clean:
	rm -rf build build-sanitize $(ARCHES:%=build-%) build-windows build-wasm build-web
