# Two commands do everything: `make run` and `make test`.
JOBS      ?= $(shell nproc)
RUN_DIR   ?= build/release
TEST_DIR  ?= build/test
GENERATOR = $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: run test deps build-release build-test clean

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

clean:
	rm -rf build
