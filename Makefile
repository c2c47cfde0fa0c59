# The two commands: `make run` shows the demo, `make test` runs every test.
# Both install what is missing from Debian, then configure and build out of tree in build/.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure run test bench clean

all: configure
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@bash tools/install-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

run: all
	./$(BUILD)/demo

test: all
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 600

bench: all
	@for b in $(BUILD)/bench/*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)
