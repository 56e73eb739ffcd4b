# Two commands do everything: `make run` and `make test`.
JOBS      ?= $(shell nproc)
RUN_DIR   ?= build/release
TEST_DIR  ?= build/test
FUZZ_DIR  ?= build/fuzz
ASAN_DIR  ?= build/asan
GENERATOR = $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: run test test-asan deps build-release build-test build-asan build-fuzz fuzz fuzz-regress clean

deps:
	@sh Tools/deps.sh

build-release: deps
	cmake -S . -B $(RUN_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RUN_DIR) --parallel $(JOBS) --target Kelpmoor

run: build-release
	cd Game && ../$(RUN_DIR)/Kelpmoor

build-test: deps
	cmake -S . -B $(TEST_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(TEST_DIR) --parallel $(JOBS)

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 300

# The same suite built with address, leak and undefined-behaviour checks; the test programs carry
# their sanitizer options and the suppression file (Tests/Sanitizers/) themselves.
build-asan: deps
	cmake -S . -B $(ASAN_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRA_SANITIZE=ON
	cmake --build $(ASAN_DIR) --parallel $(JOBS)

test-asan: build-asan
	cd $(ASAN_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 300

# The libFuzzer targets (clang, build/fuzz): `make fuzz` fuzzes each for FUZZ_TIME seconds;
# `make fuzz-regress` runs each once over its seeds.
FUZZ_TIME ?= 60
build-fuzz: deps
	FUZZ_DIR=$(FUZZ_DIR) JOBS=$(JOBS) bash Tools/fuzz.sh build

fuzz: deps
	FUZZ_DIR=$(FUZZ_DIR) JOBS=$(JOBS) FUZZ_TIME=$(FUZZ_TIME) bash Tools/fuzz.sh run

fuzz-regress: deps
	FUZZ_DIR=$(FUZZ_DIR) JOBS=$(JOBS) bash Tools/fuzz.sh regress

clean:
	rm -rf build
