#!/usr/bin/env bash
# The layers and the arrows between them, from the #include lines of their sources.
#   tools/layers.sh          the include graph: "from -> to  N", one arrow a line
#   tools/layers.sh --check  the same, and exit 1 naming every arrow the layer rule forbids
#   tools/layers.sh --lines  files and lines of each layer
#   tools/layers.sh --rule   the rule itself as a Markdown table: each layer and what it may include
#   tools/layers.sh --markdown   the graph and the lines as Markdown tables, for a report
#   tools/layers.sh --check-doc FILE  exit 1 unless FILE holds --rule's table between the lines
#                            "<!-- tools/layers.sh --rule -->" and "<!-- end -->"
# The build runs --check (target layer_rule), so an arrow that goes up fails it; a test runs
# --check-doc on docs/architecture.md.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each layer, lowest first, with the layers it may include (besides itself).
LAYERS=(contract machine runtime vga player show demovt host/core host/files host/window host/headless host web)
# contract/ is the resident player's contract with the show (headers only), for both sides.
declare -A MAY=(
    [contract]=""
    [machine]=""
    [runtime]="machine"
    [vga]="runtime machine"
    [player]="contract runtime machine"
    [show]="vga player runtime machine"
    [demovt]="contract machine"
    [host/core]="demovt show vga player runtime machine"
    [host/files]="host/core machine"
    [host/window]="host/core host/files demovt machine"
    [host/headless]="host/core host/files demovt machine"
    [host]="host/window host/headless host/core show machine"
    [web]="host/core show demovt machine"
)

# The layer of a source file or of an included path: its deepest folder that is a layer.
layer_of() {
    local path=$1 best=""
    for layer in "${LAYERS[@]}"; do
        if [[ $path == "$layer"/* && ${#layer} -gt ${#best} ]]; then best=$layer; fi
    done
    echo "$best"
}

sources() {
    local layer=$1
    if [[ $layer == host ]]; then find host -maxdepth 1 -name '*.cpp' -o -maxdepth 1 -name '*.h'
    # The page's front end and its platform files (they stand in for machine/'s of the same name).
    elif [[ $layer == web ]]; then find web web/platform -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \)
    # The model's sources of the runtime's interfaces (DOS's are in dos/runtime/).
    elif [[ $layer == runtime ]]; then find runtime runtime/model -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \)
    else find "$layer" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \); fi
}

mode=${1:-graph}
lines() {
    local format=$1
    for layer in "${LAYERS[@]}"; do
        files=$(sources "$layer" | sort)
        printf "$format" "$layer" "$(echo "$files" | grep -c .)" "$(cat $files | wc -l)"
    done
}
rule() {
    echo '| Layer | May include |'
    echo '|---|---|'
    for layer in "${LAYERS[@]}"; do
        local may="" to
        for to in ${MAY[$layer]}; do may+="${may:+, }$to/"; done
        echo "| $layer/ | ${may:-nothing of the project} |"
    done
}
case $mode in
--lines) lines '%-14s %3d files %6d lines\n'; exit 0 ;;
--rule) rule; exit 0 ;;
--check-doc)
    doc=${2:?"usage: tools/layers.sh --check-doc FILE"}
    written=$(sed -n '/^<!-- tools\/layers.sh --rule -->$/,/^<!-- end -->$/p' "$doc" | sed '1d;$d')
    if [[ $written != "$(rule)" ]]; then
        echo "$doc does not hold the layer rule as tools/layers.sh has it; the rule's table (tools/layers.sh --rule):" >&2
        rule >&2
        exit 1
    fi
    exit 0 ;;
--markdown)
    echo '| From | To | #include lines |'
    echo '|---|---|---|'
    "$0" | awk '{ printf "| %s | %s | %s |\n", $1, $3, $4 }'
    echo
    echo '| Layer | Files | Lines |'
    echo '|---|---|---|'
    lines '| %s | %d | %d |\n'
    exit 0 ;;
esac

declare -A arrows=()
for layer in "${LAYERS[@]}"; do
    while IFS= read -r file; do
        while IFS= read -r included; do
            to=$(layer_of "$included")
            [[ -z $to || $to == "$layer" ]] && continue
            arrows["$layer -> $to"]=$(( ${arrows["$layer -> $to"]:-0} + 1 ))
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    done < <(sources "$layer")
done

bad=0
for arrow in $(printf '%s\n' "${!arrows[@]}" | sed 's/ -> /->/' | sort); do
    from=${arrow%%->*} to=${arrow##*->}
    count=${arrows["$from -> $to"]}
    if [[ " ${MAY[$from]} " == *" $to "* ]]; then
        [[ $mode == --check ]] || printf '%-14s -> %-14s %3d\n' "$from" "$to" "$count"
    else
        printf '%-14s -> %-14s %3d  FORBIDDEN by the layer rule\n' "$from" "$to" "$count"
        bad=1
    fi
done
exit $bad
