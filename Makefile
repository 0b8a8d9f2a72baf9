# Tarnik: `make run` builds and starts the program; `make test` builds with sanitizers and runs
# every test. Both install what is missing first (scripts/install-deps.sh).
JOBS ?= $(shell nproc)
.PHONY: run test deps deps-test deps-fuzz frontend release debug lint ctest vitest e2e desktop bench fuzz format format-check \
  tidy tsan stress clean

# Without a display (no X, no Wayland) the window starts in a virtual one: xvfb-run comes with
# the run packages.
run: deps frontend release
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then echo "No display: starting Tarnik under xvfb-run."; \
	  exec xvfb-run -a -s "-screen 0 1366x768x24" ./build/release/tarnik; fi; exec ./build/release/tarnik

deps:
	bash scripts/install-deps.sh run

deps-test:
	bash scripts/install-deps.sh test

deps-fuzz:
	bash scripts/install-deps.sh fuzz

frontend:
	cd frontend && npm run build

release: frontend
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

debug: frontend
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)

test: deps-test format-check module-check locale-check debug release bench-check
	$(MAKE) --no-print-directory lint ctest vitest e2e desktop
	@echo "All test suites passed."

ctest:
	ctest --test-dir build/debug --output-on-failure -j $(JOBS) --timeout 300

# The front end's checks, its folder rule included (frontend/eslint.config.js).
lint:
	cd frontend && npx eslint --max-warnings 0 .

vitest:
	cd frontend && npx vitest run

# Each file starts its own dev host and browser on ports of its own, so E2E_JOBS=N runs N files
# side by side. One at a time by default: two side by side have not passed the whole suite three
# runs of three on two cores beside eight CPU burners, as a CI machine under strain may run it.
E2E_JOBS ?= 1
e2e:
	TARNIK_DEVHOST=$(CURDIR)/build/debug/tarnik-devhost node --test --test-concurrency=$(E2E_JOBS) tests/e2e/

# Once on the sanitized build (with the window bridge checks), once on the release window a user starts.
desktop:
	TARNIK_EXE=$(CURDIR)/build/debug/tarnik bash tests/desktop/smoke.sh
	TARNIK_EXE=$(CURDIR)/build/release/tarnik bash tests/desktop/smoke.sh
	TARNIK_EXE=$(CURDIR)/build/release/tarnik bash tests/desktop/weighed_scan.sh

# BENCH=native: sales_bench only; BENCH=ui: the page in Chromium and the window under Xvfb only.
BENCH ?= all
bench: deps-test frontend
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	if [ "$(BENCH)" != ui ]; then bash bench/run.sh; fi
	if [ "$(BENCH)" != native ]; then s=0; node bench/ui/browser.mjs || s=$$?; bash bench/ui/window.sh && exit $$s; fi

# The bench preset is the release one plus the benchmarks, with the same flags. `make test`
# configures it, and compiles the benchmarks in the release tree rather than every file a second
# time. The release preset names TARNIK_BENCH=OFF, so configuring it again sets the cached switch
# back: the next release build (`make run`) leaves the benchmarks out. The last line fails if it
# did not.
.PHONY: bench-check
bench-check: release
	cmake --preset bench >/dev/null
	cmake --preset release -DTARNIK_BENCH=ON >/dev/null
	cmake --build --preset release -j $(JOBS) --target sales_bench terminal_bench
	cmake --preset release >/dev/null
	@grep -qx 'TARNIK_BENCH:BOOL=OFF' build/release/CMakeCache.txt || \
	  { echo "bench-check: build/release is still configured with TARNIK_BENCH on" >&2; exit 1; }

# Not part of `make test`: builds the clang/libFuzzer preset and runs every target for
# FUZZ_SECONDS each (fuzz/README.md).
FUZZ_SECONDS ?= 180
fuzz: deps-fuzz frontend
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh

# The formatter is pinned by version: another one lays some lines out differently.
CLANG_FORMAT ?= clang-format-14
format:
	$(CLANG_FORMAT) -i $$(git ls-files '*.cpp' '*.h')

format-check:
	@$(CLANG_FORMAT) --dry-run --Werror $$(git ls-files '*.cpp' '*.h') && echo "clang-format: every file is formatted."

# Every #include "module/..." of src/ names a module that README.md's graph places below the
# file's own one.
.PHONY: module-check
module-check:
	@python3 scripts/check_modules.py

# The native side follows no locale: no printf conversion of a floating value in a literal, no
# strtod family, no <cctype> case or class function, no std::locale::global or imbue in src/
# and tools/ outside the one formatter (scripts/check_locale_free.py).
.PHONY: locale-check
locale-check:
	@python3 scripts/check_locale_free.py

# The checks of .clang-tidy over our own sources (not part of `make test`: a few minutes).
tidy: debug
	run-clang-tidy-14 -quiet -p build/debug -j $(JOBS) -extra-arg=-fconstexpr-steps=200000000 \
	  '^$(CURDIR)/(src|tools)/'

# The suites whose code runs threads of its own, under ThreadSanitizer (not part of `make test`:
# its second full build takes as long as the debug one, and its run about as long as the debug
# suites, so it would about double the native part of CI). Reports inside GLib and GIO, which
# lock in ways the sanitizer cannot see, are suppressed by tests/tsan.supp.
tsan: deps-test frontend
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	TSAN_OPTIONS="$${TSAN_OPTIONS:+$$TSAN_OPTIONS:}halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir build/tsan --output-on-failure -j $(JOBS) -L threaded

# Not part of `make test`: the checks under strain (scripts/stress.sh). The native suites three
# times over beside CPU burners, then on two cores, then the browser suite twice; each stops at
# its first failure. The release tree is built too: a row of the native suites runs its dev host.
stress: deps-test debug release
	JOBS=$(JOBS) bash scripts/stress.sh

clean:
	rm -rf build frontend/dist
