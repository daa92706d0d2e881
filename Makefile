# Entry points; CMake presets do the real work.
JOBS ?= $(shell nproc)
# A copied-in tree has no .git: fall back to the files on disk, build folders aside.
SRC_FILES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null || \
  find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)

.PHONY: deps test test-release test-asan test-tsan build demo bench fuzz format clean

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# The demo show: played in a window, or, without a display (the player's exit code 3),
# rendered to PNG frames at 10 frames a second for the length of the show.
DEMO_SHOW = build/demo/demo.dxshow
DEMO_FRAMES = build/demo/frames
VIEWER = build/release/src/app/daxviewer

demo: deps
	cmake --preset release -DDAX_DEMO=ON >/dev/null
	cmake --build --preset release -j $(JOBS) --target daxviewer daxpack demo_show
	@rc=0; $(VIEWER) $(DEMO_SHOW) || rc=$$?; \
	if [ $$rc -ne 3 ]; then exit $$rc; fi; \
	echo "no display: rendering the demo to $(DEMO_FRAMES) instead"; \
	rm -rf $(DEMO_FRAMES); \
	EGL_PLATFORM=$${EGL_PLATFORM:-surfaceless} $(VIEWER) $(DEMO_SHOW) \
	  -render $(DEMO_FRAMES) -fps 10 || exit $$?; \
	ls $(DEMO_FRAMES)/frame_*.png >/dev/null 2>&1 || { echo "no frames were written" >&2; exit 1; }; \
	echo "demo frames: $$(pwd)/$(DEMO_FRAMES)/frame_*.png"

test-release: build
	ctest --preset release

test-asan: deps
	cmake --preset asan-ubsan >/dev/null
	cmake --build --preset asan-ubsan -j $(JOBS)
	ctest --preset asan-ubsan

# Only the threaded suites (ctest label "threads") run under ThreadSanitizer.
test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target dax_threads_tests
	ctest --preset tsan

test: test-release test-asan test-tsan

bench: build
	@for b in $$(find build/release/bench -type f -name 'bench_*' -perm -u+x | sort); do \
	  echo "== $$b"; "$$b" || exit 1; done

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@echo "fuzz targets:"; find build/fuzz/fuzz -type f -name 'fuzz_*' -perm -u+x | sort

format:
	clang-format -i $(SRC_FILES)

clean:
	rm -rf build
