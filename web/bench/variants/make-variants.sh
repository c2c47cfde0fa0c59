#!/bin/bash
# One-off: copies of the built site, each changed in one thing, for measure.mjs or for
# cpu-share.mjs (VARIANTS=raf=/tmp/variants/raf,... make bench-web).
#   bash web/bench/variants/make-variants.sh build/web /tmp/variants
set -euo pipefail
site=$1 out=$2 here=$(dirname "$0")
rm -rf "$out" && mkdir -p "$out"
cp -r "$site" "$out/base"
sed -i 's|  pause(ms) {|  pause(ms) {\n    if (globalThis.demo) globalThis.demo.pauses = (globalThis.demo.pauses ?? 0) + 1;|' "$out/base/machine.js"
cp "$here"/*.html "$here"/picture-frames.js "$out/base/"
for name in css320 nodesync nosound nodraw nothing raf playback; do cp -r "$out/base" "$out/$name"; done
python3 "$here/patch.py" "$out"
