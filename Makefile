# Shortcuts over the CMake presets; the build itself is in CMakeLists.txt.
.PHONY: all setup configure build run test test-soft test-differential bench sanitize gif clean

JOBS ?= 2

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

# The benchmarks are built only where Google Benchmark is installed.
bench: build
	@if cmake --build build --target help | grep -qw torus_bench; then \
	  cmake --build build --target torus_bench -j$(JOBS) && \
	  "$$(find build -type f -name torus_bench -perm -u+x | head -n 1)"; \
	else \
	  echo "make bench: this build has no torus_bench target"; \
	fi

sanitize: setup
	cmake --preset sanitize
	cmake --build build-sanitize -j$(JOBS)
	ctest --preset sanitize -j$(JOBS)

# The whole suite with the software extended precision in place of the x87's.
test-soft: setup
	cmake --preset soft
	cmake --build build-soft -j$(JOBS)
	ctest --preset soft -j$(JOBS)

# The software extended type against the x87, 20 million cases per operation
# (make test runs 1 million).
test-differential: build
	TORUS_DIFFERENTIAL_CASES=20000000 ctest --preset default -R '^Differential\.' -j$(JOBS)

gif: build
	@bash scripts/setup.sh imagemagick
	bash scripts/make_gif.sh

clean:
	rm -rf build build-sanitize build-soft
