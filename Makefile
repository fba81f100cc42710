# The two everyday commands: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build tool tests test demo install clean

deps:
	@scripts/deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

# Everything: the tool, the module, the tests and the benchmarks.
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The tool and the module only.
tool: configure
	@cmake --build $(BUILD) -j $(JOBS) --target umbrafold umbrafold_module

# The tool, the module and the test programs.
tests: configure
	@cmake --build $(BUILD) -j $(JOBS) --target umbrafold_tests

test: tests
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# PREFIX=/usr/local by default; the tool then finds its module by itself.
PREFIX ?= /usr/local
install: tool
	@cmake --install $(BUILD) --prefix $(PREFIX)

demo: tool
	@$(BUILD)/umbrafold render -o out/demo.png
	@$(BUILD)/umbrafold render --shadows-only -o out/demo-shadows.png

clean:
	rm -rf $(BUILD)
