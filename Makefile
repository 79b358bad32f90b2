# The few verbs a person types. Every verb sets up what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run demo test bench clean

setup:
	@scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The application against the simulated Agenzia, with its own data folder and secret item.
demo: build
	@scripts/demo.sh

run: demo

test: build
	@scripts/test.sh

bench: build
	@scripts/bench.sh

clean:
	rm -rf $(BUILD) out
