#!/usr/bin/env bash
# The DOS player's tests in DOSBox: DEMOVT.COM from the build output folder, TESTDV.COM built
# here, each case run in a folder of its own that DOSBox mounts as C:. The model's side comes
# from the native build: its player's timeline (demovt-timeline) and its loader's refusals
# (demo --headless).
#
#   tests/run.sh OUT [NATIVE]     OUT holds DEMOVT.COM; NATIVE is the native build (default build)
#   CASES="pitch_case show_case" tests/run.sh OUT [NATIVE]    only those cases
#
# Prints one line a check and "N passed, N failed"; exits non-zero when one failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "${1:?usage: run.sh OUT [NATIVE]}" && pwd)
native=$(cd "${2:-$here/../../../build}" && pwd)
demovt=$out/DEMOVT.COM
timeline=$native/demovt-timeline
data=$native/data
for need in "$demovt" "$timeline" "$native/demo" "$data/music.mod" "$data/music.cue"; do
  [ -e "$need" ] || { echo "run.sh: $need is missing (build it first)"; exit 2; }
done
for tool in dosbox nasm; do
  command -v $tool >/dev/null || { echo "run.sh: $tool is not installed (tools/install-deps.sh)"; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
nasm -f bin -w+all -i "$here/" -i "$here/../" -o "$scratch/TESTDV.COM" "$here/TESTDV.ASM" || exit 2
"$timeline" --flow-module "$scratch/FLOW.MOD" || exit 2
cat > "$scratch/dosbox.conf" <<'CONF'
[sdl]
output=surface
[cpu]
core=normal
cycles=fixed 30000
[sblaster]
sbtype=none
[speaker]
pcspeaker=false
[mixer]
nosound=true
CONF
# The cards DEMOVT plays each in its own format: SB16 16-bit stereo, SB Pro 8-bit stereo, SB 2.0
# 8-bit mono, SB 1.x the same block by block.
for card in sb16 sbpro2 sb2 sb1; do
  sed "s/sbtype=none/sbtype=$card/" "$scratch/dosbox.conf" > "$scratch/$card.conf"
done
# The show's VGA (its own timing, as the bundled dosbox.conf sets it) and slower processors, for
# the retrace the show polls for.
for cycles in 15000 7500; do
  sed -e "s/sbtype=none/sbtype=sb16/" -e "s/cycles=fixed 30000/cycles=fixed $cycles/" -e 's/^\[cpu\]/[dosbox]\nmachine=vgaonly\n[cpu]/' \
    "$scratch/dosbox.conf" > "$scratch/sb16-$cycles.conf"
done

passed=0 failed=0
pass() { echo "ok $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; shift; for line in "$@"; do echo "    $line"; done; failed=$((failed + 1)); }

# A case's folder: DEMOVT.COM, TESTDV.COM and the given module and cue sheet.
folder() {  # NAME MODULE CUESHEET
  local dir=$scratch/$1
  mkdir -p "$dir"
  cp "$demovt" "$scratch/TESTDV.COM" "$dir/"
  [ -n "$2" ] && cp "$2" "$dir/MUSIC.MOD"
  [ -n "$3" ] && cp "$3" "$dir/MUSIC.CUE"
  echo "$dir"
}
# Runs the batch lines in DOSBox in the folder. A line "RUN X PROGRAM ARGS" runs the program
# with its output in X.TXT and its errorlevel (0 or 1) in X.ERR. Every program writes to a file
# of its own: DOSBox mixes up a file that a resident program's output went to with the next one.
dosbox_run() {  # DIR SECONDS LINES...
  local dir=$1 seconds=$2
  shift 2
  {
    echo "@echo off"
    for line in "$@"; do
      if [[ $line == RUN\ * ]]; then
        read -r _ name command <<<"$line"
        echo "$command > $name.TXT"
        # DOSBox makes the file even when the test fails: empty is errorlevel 0.
        echo "if errorlevel 1 echo 1 > $name.ERR"
      else
        echo "$line"
      fi
    done
  } | sed 's/$/\r/' > "$dir/T.BAT"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$seconds" \
    dosbox -conf "$scratch/${conf:-dosbox.conf}" -c "mount c \"$dir\"" -c "c:" -c "call T.BAT" -c "exit" \
    >"$dir/dosbox.log" 2>&1
}
text() { tr -d '\r' < "$1/$2.TXT" 2>/dev/null; }
errorlevel() {
  [ -e "$1/$2.ERR" ] || { echo "none (not run)"; return; }
  local level
  level=$(tr -d '\r ' < "$1/$2.ERR")
  echo "${level:-0}"
}

# --- Timelines: the same ticks, positions and markers as the model's player ---
# The tick's length in seconds at BPM, as the model renders it: floor(48000 x 2.5 / BPM) samples.
# With QUIET the card's interrupts stop after that tick: the timer goes on from there, after a
# pause of 110 to 165 ms (the card's silence it waits for), which the time allows.
timeline_case() {  # NAME MODULE CUESHEET TICKS [QUIET]; $options: DEMOVT's
  local name=$1 module=$2 cue=$3 ticks=$4 quiet=${5:-} dir late=2
  [ -n "$quiet" ] && late=5
  dir=$(folder "$name" "$module" "$cue")
  "$timeline" "$module" "$cue" "$ticks" > "$dir/model.txt"
  dosbox_run "$dir" $((ticks / 25 + 60)) "RUN LOAD DEMOVT ${options:-}" "RUN LOG TESTDV L $ticks $quiet" "RUN U DEMOVT /U"
  text "$dir" LOG | grep -v '^#' > "$dir/dos.txt"
  local summary rows markers
  summary=$(text "$dir" LOG | grep '^# bios')
  rows=$(awk '$4 == 0' "$dir/model.txt" | wc -l)
  markers=$(grep -c = "$dir/model.txt")
  if cmp -s "$dir/dos.txt" "$dir/model.txt"; then
    pass "$name: $ticks ticks, $rows rows and $markers marker changes as the model's player"
  else
    fail "$name: the DOS timeline differs from the model's" "$(diff "$dir/dos.txt" "$dir/model.txt" | head -8)"
  fi
  # Time: the BIOS clock (chained at 18.2 Hz) over the run, against the ticks' lengths.
  local bios missed expected
  read -r _ _ bios _ _ _ missed <<<"$summary"
  expected=$(awk '{ s += int(120000 / $5) / 48000 } END { printf "%.1f", s * 1193182 / 65536 }' "$dir/model.txt")
  if [ "${missed:-x}" = 0 ] && awk -v b="${bios:-0}" -v e="$expected" -v l=$late 'BEGIN { exit !(b >= e - 2 && b <= e + l) }'; then
    pass "$name: the BIOS clock counted $bios of its ticks meanwhile, $expected expected; no tick missed"
  else
    fail "$name: the time did not hold" "$summary (expected about $expected BIOS ticks, none missed)"
  fi
}

# --- Refusals: one line, errorlevel 1, the host loader's message ---
refusal_cases=()
# NAME MODULE CUESHEET [EXPECTED]: without EXPECTED the line must be the host's, with the host's
# file names as DOS names them; "libxmp" is where DOS names itself.
refusal() { refusal_cases+=("$1|$2|$3|${4:-}"); }
make_refusal_inputs() {
  local d=$scratch/inputs good=$data/music.mod
  mkdir -p "$d"
  : > "$d/empty"
  printf 'hello world\n%.0s' {1..200} > "$d/text"
  head -c 1084 "$good" > "$d/header-only"
  head -c $((1084 + 512)) "$good" > "$d/half-pattern"
  # Bytes changed in place: the order list's sixth entry, the signature.
  cp "$good" "$d/pattern-70"; printf 'F' | dd of="$d/pattern-70" bs=1 seek=957 conv=notrunc status=none
  cp "$good" "$d/six-channels"; printf '6CHN' | dd of="$d/six-channels" bs=1 seek=1080 conv=notrunc status=none
  local patterns
  patterns=$(od -An -tu1 -j952 -N128 -v "$good" | tr -s ' ' '\n' | sort -n | tail -1)
  patterns=$((patterns + 1))
  head -c $((1084 + (patterns - 1) * 1024)) "$good" > "$d/one-pattern-short"
  head -c $((1084 + patterns * 1024)) "$good" > "$d/no-samples"
  # Past what DEMOVT holds (one segment), and past what the model's loader reads (1 MiB).
  cp "$good" "$d/module-64MiB"; truncate -s $((64 * 1024 * 1024 + 1)) "$d/module-64MiB"
  head -c 70000 /dev/zero | tr '\0' '#' > "$d/cue-70000"
  head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' '#' > "$d/cue-1MiB"
  printf '0 0 set 1 1\n0 0 set 1\n' > "$d/four-fields"
  printf '0 0 set 1 1 1\n' > "$d/six-fields"
  printf '# a comment\n\n x 0 set 1 1\n' > "$d/order-letters"
  printf '128 0 set 1 1\n' > "$d/order-128"
  printf '0 64 set 1 1\n' > "$d/row-64"
  printf '0 0 mul 1 1\n' > "$d/operation"
  printf '0 0 set 256 1\n' > "$d/byte-256"
  printf '0 0 set 1 -1\n' > "$d/value-negative"
  printf '0 0 set 1 0000001\n' > "$d/seven-digits"
  printf '0 0 set 1 1\x012\n' > "$d/control-byte"
  printf '0 0 set 1 1\x002\n' > "$d/nul-byte"
  printf '0 0 set 1 a\\b\n' > "$d/backslash"
  printf '0 0 set 1 1\t# tab\r\n18 0 set 1 1\r\n' > "$d/order-past-the-list"
  printf '\xEF\xBB\xBF0 0 set 1 1\n0 0 add 1 1 # the mark is no part of the line\n' > "$d/byte-order-mark"
  # Lines ended by CR alone, and by all three kinds in one file (CR LF is one end, not two).
  printf '0 0 set 1 1\r# a comment\r0 1 set 1 2\r\r1 0 set 1 3' > "$d/cr-only"
  printf '0 0 set 1 1\r\n0 1 set 1 2\r0 2 set 1 3\n\r\n0 3 set 1 4\r\n' > "$d/mixed-ends"
  printf '0 0 set 1 1\r0 0 set 1 2\r\n\n0 0 mul 1 1\r' > "$d/cr-line-4"
  echo "$d"
}
run_refusals() {
  local inputs dir lines=() i=0 case name module cue expected
  inputs=$(make_refusal_inputs)
  mkdir -p "$scratch/refusals/NODIR"
  refusal missing-module "" "$data/music.cue"
  refusal module-is-a-folder DIR "$data/music.cue"
  refusal empty "$inputs/empty" "$data/music.cue"
  refusal text "$inputs/text" "$data/music.cue"
  refusal header-only "$inputs/header-only" "$data/music.cue"
  refusal half-pattern "$inputs/half-pattern" "$data/music.cue"
  refusal pattern-70 "$inputs/pattern-70" "$data/music.cue"
  # The model's libxmp plays these; DEMOVT plays ProTracker M.K. modules only.
  refusal six-channels "$inputs/six-channels" "$data/music.cue" \
    "MUSIC.MOD: not a module format that DEMOVT can play (a 4-channel ProTracker M.K. module)"
  # libxmp calls a module short by whole patterns no module at all; DEMOVT calls it incomplete.
  refusal one-pattern-short "$inputs/one-pattern-short" "$data/music.cue" "MUSIC.MOD: the module is damaged or incomplete"
  refusal module-64MiB "$inputs/module-64MiB" "$data/music.cue" \
    "MUSIC.MOD: cannot read the module: it is larger than 64 MiB, more than any module holds"
  refusal missing-cue "$data/music.mod" ""
  refusal cue-70000 "$data/music.mod" "$inputs/cue-70000" \
    "MUSIC.CUE: cannot read the cue sheet: it is larger than 65520 bytes, more than DEMOVT holds"
  refusal cue-1MiB "$data/music.mod" "$inputs/cue-1MiB" \
    "MUSIC.CUE: cannot read the cue sheet: it is larger than 1 MiB, more than any cue sheet holds"
  for c in four-fields six-fields order-letters order-128 row-64 operation byte-256 value-negative \
           seven-digits order-past-the-list; do
    refusal "$c" "$data/music.mod" "$inputs/$c"
  done
  # Bytes a terminal would not show, as \xNN (and the backslash that would be mistaken for one).
  refusal control-byte "$data/music.mod" "$inputs/control-byte" 'MUSIC.CUE:1: VALUE "1\x012" is not a number from 0 to 255'
  refusal nul-byte "$data/music.mod" "$inputs/nul-byte" 'MUSIC.CUE:1: VALUE "1\x002" is not a number from 0 to 255'
  refusal backslash "$data/music.mod" "$inputs/backslash" 'MUSIC.CUE:1: VALUE "a\x5Cb" is not a number from 0 to 255'
  refusal cr-line-4 "$data/music.mod" "$inputs/cr-line-4" 'MUSIC.CUE:4: unknown operation "mul" (expected set or add)'
  local root=$scratch/refusals
  mkdir -p "$root"
  cp "$demovt" "$root/"
  for case in "${refusal_cases[@]}"; do
    IFS='|' read -r name module cue expected <<<"$case"
    i=$((i + 1))
    dir=$root/C$i
    mkdir -p "$dir"
    if [ "$module" = DIR ]; then mkdir "$dir/MUSIC.MOD"; elif [ -n "$module" ]; then cp "$module" "$dir/MUSIC.MOD"; fi
    [ -n "$cue" ] && cp "$cue" "$dir/MUSIC.CUE"
    lines+=("cd \\C$i" "RUN OUT \\DEMOVT.COM")
  done
  # Accepted: a byte-order mark, samples missing (silent, none are read).
  for ok in byte-order-mark no-samples cr-only mixed-ends; do
    dir=$root/$(echo $ok | tr a-z A-Z | cut -c1-8)
    mkdir -p "$dir"
    if [ $ok = no-samples ]; then cp "$inputs/no-samples" "$dir/MUSIC.MOD"; cp "$data/music.cue" "$dir/MUSIC.CUE"
    else cp "$data/music.mod" "$dir/MUSIC.MOD"; cp "$inputs/$ok" "$dir/MUSIC.CUE"; fi
    lines+=("cd \\$(basename "$dir")" "RUN OUT \\DEMOVT.COM" "RUN U \\DEMOVT.COM /U")
  done
  dosbox_run "$root" 120 "${lines[@]}"

  i=0
  for case in "${refusal_cases[@]}"; do
    IFS='|' read -r name module cue expected <<<"$case"
    i=$((i + 1))
    dir=$root/C$i
    local got host want
    got=$(text "$dir" OUT)
    if [ -z "$expected" ]; then
      host=$("$native/demo" --headless --dir "$data" --music "$dir/MUSIC.MOD" --cue "$dir/MUSIC.CUE" --max-frames 1 2>&1 >/dev/null | head -1)
      want="DEMOVT: $(echo "$host" | sed -e 's/^demo: //' -e "s|$dir/||g" -e 's/that libxmp can play/that DEMOVT can play (a 4-channel ProTracker M.K. module)/')"
    else
      want="DEMOVT: $expected"
    fi
    if [ "$got" = "$want" ] && [ "$(errorlevel "$dir" OUT)" = 1 ]; then
      pass "refused, errorlevel 1: $name: $got"
    else
      fail "refusal $name" "DOS (errorlevel $(errorlevel "$dir" OUT)): $got" "wanted (errorlevel 1): $want"
    fi
  done
  local entries
  for ok in BYTE-ORD NO-SAMPL CR-ONLY MIXED-EN; do
    dir=$root/$ok
    case $ok in CR-ONLY) entries=3 ;; MIXED-EN) entries=4 ;; *) entries=[0-9]* ;; esac
    if [ "$(errorlevel "$dir" OUT)" = 0 ] && text "$dir" OUT | grep -q "MUSIC.CUE ($entries entries) loaded, resident" &&
       [ "$(text "$dir" U)" = "DEMOVT unloaded" ]; then
      pass "accepted: $ok: $(text "$dir" OUT | grep "loaded, resident")"
    else
      fail "accepted $ok" "$(text "$dir" OUT)" "$(text "$dir" U)"
    fi
  done
}

# --- The resident interface: commands, chaining, unloading ---
expect_text() {  # NAME DIR FILE ERRORLEVEL TEXT
  local got
  got=$(text "$2" "$3")
  if [ "$got" = "$5" ] && [ "$(errorlevel "$2" "$3")" = "$4" ]; then
    pass "$1: $got"
  else
    fail "$1" "got (errorlevel $(errorlevel "$2" "$3")): $got" "wanted (errorlevel $4): $5"
  fi
}

resident_cases() {
  local dir
  dir=$(folder commands "$data/music.mod" "$data/music.cue")
  dosbox_run "$dir" 60 "RUN LOAD DEMOVT" "RUN C TESTDV C" "RUN U DEMOVT /U"
  local fails
  fails=$(text "$dir" C | grep -v '^ok ')
  if [ -z "$fails" ] && [ "$(errorlevel "$dir" C)" = 0 ] && [ "$(text "$dir" C | wc -l)" -ge 15 ]; then
    pass "commands and counter: $(text "$dir" C | wc -l) checks ok"
    text "$dir" C | sed 's/^ok /    /'
  else
    fail "commands and counter" "$(text "$dir" C)"
  fi

  dir=$(folder chain "$data/music.mod" "$data/music.cue")
  dosbox_run "$dir" 60 "RUN H TESTDV H" "RUN LOAD DEMOVT" "RUN X TESTDV X" "RUN U DEMOVT /U" "RUN R TESTDV R"
  expect_text "other INT 2Fh calls go on down the chain" "$dir" X 0 "INT 2Fh calls chained"
  expect_text "unloaded above an older hook" "$dir" U 0 "DEMOVT unloaded"

  dir=$(folder unload "$data/music.mod" "$data/music.cue")
  dosbox_run "$dir" 60 "RUN M1 TESTDV M" "RUN LOAD DEMOVT" "RUN AGAIN DEMOVT" "RUN U DEMOVT /U" \
    "RUN D TESTDV D" "RUN M2 TESTDV M" "RUN U2 DEMOVT /U" "RUN BAD DEMOVT /X"
  expect_text "loading twice is refused" "$dir" AGAIN 1 "DEMOVT: already resident (DEMOVT /U unloads it)"
  expect_text "DEMOVT /U" "$dir" U 0 "DEMOVT unloaded"
  expect_text "after /U the installation check finds none" "$dir" D 1 "DEMOVT not detected"
  expect_text "all memory back after /U (largest free block, paragraphs)" "$dir" M2 0 "$(text "$dir" M1)"
  expect_text "/U with none resident" "$dir" U2 1 "DEMOVT: not resident, nothing to unload"
  expect_text "an unknown option" "$dir" BAD 1 \
    "usage: DEMOVT [/R:HZ] (loads MUSIC.MOD and MUSIC.CUE and stays resident, with a Sound Blaster mixing at HZ, 22050 unless given) or DEMOVT /U (unloads it)"
  # The mixing rate: a number from 4000 to 22050 (more would make the card's blocks shorter than
  # DOSBox's millisecond).
  dosbox_run "$dir" 60 "RUN LOW DEMOVT /R:3999" "RUN HIGH DEMOVT /R22051" "RUN HUGE DEMOVT /R:9999999999" \
    "RUN NONE DEMOVT /R:" "RUN D2 TESTDV D"
  local bad
  for bad in LOW HIGH HUGE; do
    expect_text "/R out of range ($bad)" "$dir" $bad 1 "DEMOVT: the mixing rate (/R:HZ) must be from 4000 to 22050 Hz"
  done
  expect_text "/R without a rate" "$dir" NONE 1 "$(text "$dir" BAD)"
  expect_text "none of them stayed resident" "$dir" D2 1 "DEMOVT not detected"

  dir=$(folder hooked "$data/music.mod" "$data/music.cue")
  dosbox_run "$dir" 60 "RUN M1 TESTDV M" "RUN LOAD DEMOVT" "RUN H TESTDV H" "RUN U DEMOVT /U" "RUN D TESTDV D" \
    "RUN R TESTDV R" "RUN U2 DEMOVT /U" "RUN M2 TESTDV M"
  expect_text "/U refused while a later program hooks INT 2Fh" "$dir" U 1 \
    "DEMOVT: cannot unload: INT 2Fh has been hooked by another program since DEMOVT was loaded"
  expect_text "refused, it stays resident" "$dir" D 0 "DEMOVT detected"
  expect_text "/U once the hook is gone" "$dir" U2 0 "DEMOVT unloaded"
  expect_text "all memory back (largest free block, paragraphs)" "$dir" M2 0 "$(text "$dir" M1)"

  dir=$(folder byte207 "$data/music.mod" "$data/music.cue")
  dosbox_run "$dir" 60 "RUN M1 TESTDV M" "RUN LOAD DEMOVT" "RUN Q TESTDV Q" "RUN D TESTDV D" "RUN M2 TESTDV M"
  expect_text "byte 207h: unloaded when the program that set it ends" "$dir" D 1 "DEMOVT not detected"
  expect_text "byte 207h: all memory back (largest free block, paragraphs)" "$dir" M2 0 "$(text "$dir" M1)"
}

# --- The Sound Blaster: found through BLASTER and its DSP, or a line that says why not ---
# DIR gets DEMOVT, TESTDV and a module whose four channels play a looped square of HIGH and LOW
# in step at volume 64, with a cue sheet.
square_module() {  # DIR HIGH LOW
  mkdir -p "$1"
  cp "$demovt" "$scratch/TESTDV.COM" "$1/"
  python3 - "$1/MUSIC.MOD" "$2" "$3" <<'PY'
import struct, sys
high, low = int(sys.argv[2]), int(sys.argv[3])
head = bytearray(20) + b"square".ljust(22, b"\0") + struct.pack(">HBBHH", 32, 0, 64, 0, 32)
for _ in range(30):
    head += bytearray(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
cell = bytes([0x01, 0xAC, 0x10, 0x00])  # sample 1, period 428, no effect
pattern = cell * 4 + bytes(4 * 4 * 63)
square = bytes([high & 255] * 32 + [low & 255] * 32)
open(sys.argv[1], "wb").write(head + bytes([1, 127]) + bytes(128) + b"M.K." + pattern + square)
PY
  echo "0 0 set 1 1" > "$1/MUSIC.CUE"
}
sound_blaster_cases() {
  local dir card
  dir=$(folder blaster "$data/music.mod" "$data/music.cue")
  conf=sb16.conf dosbox_run "$dir" 60 "RUN CARD DEMOVT" "RUN U1 DEMOVT /U" "set BLASTER=A240 I5 D1" \
    "RUN AT240 DEMOVT" "RUN U2 DEMOVT /U" "set BLASTER=I7 D1" "RUN NOADDR DEMOVT" "RUN U3 DEMOVT /U" \
    "set BLASTER=" "RUN UNSET DEMOVT" "RUN U4 DEMOVT /U" "set BLASTER=A220 I7 D1" "RUN NOHIGH DEMOVT" \
    "RUN U5 DEMOVT /U"
  # What BLASTER lacks, said.
  conf=sb16.conf dosbox_run "$dir" 60 "set BLASTER=A220" "RUN BARE DEMOVT" "RUN U6 DEMOVT /U" \
    "set BLASTER=A220 I7" "RUN NODMA DEMOVT" "RUN U7 DEMOVT /U" "set BLASTER=A220 I16 D1" "RUN IRQ16 DEMOVT" \
    "RUN U8 DEMOVT /U"
  for card in sbpro2 sb2 sb1; do
    mkdir -p "$dir/$card"
    conf=$card.conf dosbox_run "$dir" 60 "RUN $card\\CARD DEMOVT" "RUN $card\\U DEMOVT /U" \
      "RUN $card\\RATE DEMOVT /R:11025" "RUN $card\\U2 DEMOVT /U"
  done
  conf=sb16.conf dosbox_run "$dir" 60 "RUN RATE DEMOVT /r4000" "RUN U6 DEMOVT /U"
  # The show's channel layout: stereo on the cards that play it, mono (the four summed) with 204h 0.
  for card in sb16 sbpro2; do
    conf=$card.conf dosbox_run "$dir" 60 "RUN LOAD DEMOVT" "RUN SIDES TESTDV S" "RUN U DEMOVT /U"
    if [ "$(errorlevel "$dir" SIDES)" = 0 ]; then
      pass "$card: $(text "$dir" SIDES)"
    else
      fail "$card: the sides" "$(text "$dir" LOAD)" "$(text "$dir" SIDES)"
    fi
  done
  # Levels: four channels at full (a square of 127 and -128 at volume 64, in step) and master
  # volume FFh reach the format's top and bottom less the master volume's 1/256, nothing clips;
  # the cubic too, whose overshoot at the square's edges is kept to a byte.
  local loud=$scratch/loud half=$scratch/half peaks
  square_module "$loud" 127 -128
  conf=sb16.conf dosbox_run "$loud" 60 "RUN LOAD DEMOVT" "RUN PEAKS TESTDV P 1" "RUN CUBIC TESTDV P 2" "RUN U DEMOVT /U"
  peaks="peaks -32640 to 32385"
  if [ "$(text "$loud" PEAKS)" = "$peaks" ] && [ "$(text "$loud" CUBIC)" = "$peaks" ]; then
    pass "sb16: four channels at full, not clipped, linear and cubic: $peaks"
  else
    fail "sb16: the levels" "$(text "$loud" LOAD)" "linear $(text "$loud" PEAKS), cubic $(text "$loud" CUBIC)" "wanted: $peaks"
  fi
  for card in sbpro2 sb2; do
    conf=$card.conf dosbox_run "$loud" 60 "RUN LOAD DEMOVT" "RUN PEAKS TESTDV P 1" "RUN U DEMOVT /U"
    peaks="peaks -128 to 126"
    if [ "$(text "$loud" PEAKS)" = "$peaks" ]; then
      pass "$card: four channels at full, not clipped: $peaks"
    else
      fail "$card: the levels" "$(text "$loud" LOAD)" "$(text "$loud" PEAKS)" "wanted: $peaks"
    fi
  done
  # At half (64 and -64) the linear stays on the square, the cubic goes past it at the edges.
  square_module "$half" 64 -64
  conf=sb16.conf dosbox_run "$half" 60 "RUN LOAD DEMOVT" "RUN PEAKS TESTDV P 1" "RUN CUBIC TESTDV P 2" "RUN U DEMOVT /U"
  local low high
  read -r _ low _ high <<<"$(text "$half" CUBIC)"
  if [ "$(text "$half" PEAKS)" = "peaks -16320 to 16320" ] && [ "${low:-0}" -lt -16320 ] && [ "${high:-0}" -gt 16320 ]; then
    pass "sb16: a square at half, linear $(text "$half" PEAKS), cubic $(text "$half" CUBIC)"
  else
    fail "sb16: linear and cubic" "linear $(text "$half" PEAKS) (wanted -16320 to 16320)" "cubic $(text "$half" CUBIC) (wanted past them)"
  fi
  local name want got
  for name in CARD NOHIGH sbpro2/CARD sb2/CARD sb1/CARD RATE sbpro2/RATE sb2/RATE sb1/RATE AT240 NOADDR UNSET BARE NODMA IRQ16; do
    case $name in
      CARD) want='DEMOVT: Sound Blaster at 220h, IRQ 7, DMA 1, high DMA 5, DSP 4\.[0-9][0-9]; 16-bit stereo at 22050 Hz' ;;
      NOHIGH) want='DEMOVT: Sound Blaster at 220h, IRQ 7, DMA 1, DSP 4\.[0-9][0-9]; 8-bit stereo at 22050 Hz' ;;
      sbpro2/CARD) want='DEMOVT: Sound Blaster at 220h, IRQ 7, DMA 1, DSP 3\.[0-9][0-9]; 8-bit stereo at 21739 Hz' ;;
      sb2/CARD) want='DEMOVT: Sound Blaster at 220h, IRQ 7, DMA 1, DSP 2\.[0-9][0-9]; 8-bit mono at 22222 Hz' ;;
      sb1/CARD) want='DEMOVT: Sound Blaster at 220h, IRQ 7, DMA 1, DSP 1\.[0-9][0-9]; 8-bit mono at 22222 Hz' ;;
      # /R: the SB16 takes the rate, the others the nearest their time constant gives
      RATE) want='DEMOVT: Sound Blaster at 220h, IRQ 7, DMA 1, high DMA 5, DSP 4\.[0-9][0-9]; 16-bit stereo at 4000 Hz' ;;
      sbpro2/RATE) want='DEMOVT: Sound Blaster at 220h, IRQ 7, DMA 1, DSP 3\.[0-9][0-9]; 8-bit stereo at 11111 Hz' ;;
      sb2/RATE) want='DEMOVT: Sound Blaster at 220h, IRQ 7, DMA 1, DSP 2\.[0-9][0-9]; 8-bit mono at 10989 Hz' ;;
      sb1/RATE) want='DEMOVT: Sound Blaster at 220h, IRQ 7, DMA 1, DSP 1\.[0-9][0-9]; 8-bit mono at 10989 Hz' ;;
      AT240) want='DEMOVT: no Sound Blaster at 240h: silent' ;;
      NOADDR) want='DEMOVT: no Sound Blaster \(BLASTER gives no address\): silent' ;;
      UNSET) want='DEMOVT: no Sound Blaster \(BLASTER is not set\): silent' ;;
      BARE) want='DEMOVT: no Sound Blaster at 220h that DEMOVT can use \(BLASTER names no IRQ and no DMA\): silent' ;;
      NODMA) want='DEMOVT: no Sound Blaster at 220h that DEMOVT can use \(BLASTER names no DMA\): silent' ;;
      IRQ16) want='DEMOVT: no Sound Blaster at 220h that DEMOVT can use \(BLASTER names IRQ 16, above 15\): silent' ;;
    esac
    got=$(text "$dir" $name | head -1)
    if [[ $got =~ ^$want$ ]] && text "$dir" $name | sed -n 2p | grep -q "loaded, resident" && [ "$(errorlevel "$dir" $name)" = 0 ]; then
      pass "Sound Blaster line, then resident: $got"
    else
      fail "Sound Blaster $name" "$(text "$dir" $name)" "wanted first: $want"
    fi
  done
}

# --- The pitch of each tick, heard: DOSBox's capture of DEMOVT on the SB16 against the model's
# render (pitches.py): arpeggios past the period table's top, a delayed note after a cut ---
pitch_case() {
  local dir=$scratch/pitches ticks tools=${DOS_TOOLS:-$out/../dos-tests}
  [ -e "$tools/WAITKEY.COM" ] || { fail "pitches: $tools/WAITKEY.COM is missing (make -C dos tools)"; return; }
  mkdir -p "$dir/c"
  cp "$demovt" "$scratch/TESTDV.COM" "$out/dosbox.conf" "$dir/c/"
  ticks=$(python3 "$here/pitches.py" module "$dir/c/MUSIC.MOD")
  echo "0 0 set 1 1" > "$dir/c/MUSIC.CUE"
  "$timeline" --render "$dir/c/MUSIC.MOD" "$ticks" "$dir/model.pcm" || { fail "pitches: the model's render"; return; }
  if ! DOS_TOOLS=$tools bash "$here/../../tests/dosbox-run.sh" --capture --timeout 120 "$dir/c" "$dir/run" \
      DEMOVT "TESTDV L $ticks" "DEMOVT /U" > "$dir/run.txt" 2>&1; then
    fail "pitches: DOSBox" "$(cat "$dir/run.txt")"; return
  fi
  if python3 "$here/pitches.py" compare "$dir/run/capture" "$dir/model.pcm" > "$dir/compare.txt"; then
    pass "pitches: $(tail -1 "$dir/compare.txt") (arpeggios past B-3, a delayed note after a cut)"
  else
    fail "pitches" "$(grep -v '^ok' "$dir/compare.txt")"
  fi
}

# The retrace the show polls for (the VGA's status bit, set for the 64 us of its sync pulse) is
# never hidden by the player's interrupts: over 10 s of the bundled music, on the SB16 at 22050 Hz
# with the processor of a 486DX-33 (cycles 15000) and at 11025 Hz with half of that, TESTDV
# polls the bit as the show does and times each turn of its loop.
retrace_cases() {
  local dir run cycles options got longest hidden
  dir=$(folder retrace "$data/music.mod" "$data/music.cue")
  for run in "15000 " "7500 /R:11025"; do
    read -r cycles options <<<"$run"
    conf=sb16-$cycles.conf dosbox_run "$dir" 60 "RUN LOAD DEMOVT $options" "RUN G TESTDV G" "RUN U DEMOVT /U"
    got=$(text "$dir" G)
    read -r _ _ longest _ _ _ _ _ hidden <<<"${got//,/}"
    if [[ ${longest:-x} =~ ^[0-9]+$ ]] && [ "$longest" -lt 64 ] && [ "${hidden:-x}" = 0 ] && [ "$(errorlevel "$dir" G)" = 0 ]; then
      pass "cycles $cycles, $(text "$dir" LOAD | head -1 | sed 's/.*; //'): $got"
    else
      fail "cycles $cycles ${options:-22050 Hz}: a retrace hidden, or a wait of 64 us or more" "$(text "$dir" LOAD | head -1)" "$got"
    fi
  done
}

# The show itself, when the folder has it: it finds the player, runs to its end with errorlevel 0,
# and its byte 207h leaves no player behind.
show_case() {
  local dir=$scratch/show
  mkdir -p "$dir"
  cp "$out"/* "$scratch/TESTDV.COM" "$dir/"
  dosbox_run "$dir" 400 "RUN LOAD DEMOVT" "RUN SHOW DEMO" "RUN D TESTDV D"
  if [ "$(errorlevel "$dir" SHOW)" = 0 ] && [ "$(text "$dir" D)" = "DEMOVT not detected" ]; then
    pass "without a Sound Blaster the show ran silent to its end with errorlevel 0 and its byte 207h unloaded the player"
  else
    fail "the show with DEMOVT" "errorlevel $(errorlevel "$dir" SHOW): $(text "$dir" SHOW)" "after it: $(text "$dir" D)"
  fi
}

# --- A BLASTER that names an IRQ or DMA channel the card is not on: found at load by a short
# transfer, said in one line, and the show runs silent on the timer to its end ---
wrong_blaster_case() {  # NAME CARD BLASTER EXPECTED-LINE
  local name=$1 card=$2 blaster=$3 want=$4 dir=$scratch/$1
  mkdir -p "$dir"
  cp "$out"/* "$scratch/TESTDV.COM" "$dir/"
  conf=$card.conf dosbox_run "$dir" 400 "set BLASTER=$blaster" "RUN LOAD DEMOVT" "RUN SHOW DEMO" "RUN D TESTDV D"
  if [ "$(text "$dir" LOAD | head -1)" = "$want" ] && [ "$(errorlevel "$dir" LOAD)" = 0 ] &&
     text "$dir" LOAD | sed -n 2p | grep -q "silent, ticks from the timer"; then
    pass "$card, BLASTER=$blaster: errorlevel 0, silent: $want"
  else
    fail "$card, BLASTER=$blaster: the load" "errorlevel $(errorlevel "$dir" LOAD): $(text "$dir" LOAD)" "wanted first: $want"
  fi
  if [ "$(errorlevel "$dir" SHOW)" = 0 ] && [ "$(text "$dir" D)" = "DEMOVT not detected" ]; then
    pass "$card, BLASTER=$blaster: the show ran to its end with errorlevel 0 and unloaded the player"
  else
    fail "$card, BLASTER=$blaster: the show" "errorlevel $(errorlevel "$dir" SHOW): $(text "$dir" SHOW)" "after it: $(text "$dir" D)"
  fi
}
# The three at once (each runs the whole show); their lines, then the counts' as the others'.
wrong_blaster_cases() {
  wrong_blaster_case irq5 sb16 "A220 I5 D1 H5 T6" \
    "DEMOVT: the Sound Blaster at 220h did not interrupt on IRQ 5: check BLASTER; silent" > "$scratch/irq5.out" &
  wrong_blaster_case high7 sb16 "A220 I7 D1 H7 T6" \
    "DEMOVT: the Sound Blaster at 220h took no data from high DMA 7: check BLASTER; silent" > "$scratch/high7.out" &
  wrong_blaster_case dma3 sbpro2 "A220 I7 D3 T4" \
    "DEMOVT: the Sound Blaster at 220h took no data from DMA 3: check BLASTER; silent" > "$scratch/dma3.out" &
  wait
  cat "$scratch/irq5.out" "$scratch/high7.out" "$scratch/dma3.out"
  local line
  while read -r line; do
    case $line in ok\ *) passed=$((passed + 1)) ;; FAIL\ *) failed=$((failed + 1)) ;; esac
  done < <(cat "$scratch/irq5.out" "$scratch/high7.out" "$scratch/dma3.out")
}

# The card's interrupts stop after tick 400 of the bundled module: the same timeline, the timer
# keeping the time from there.
quiet_card_case() { conf=sb16.conf timeline_case quiet-card "$data/music.mod" "$data/music.cue" 1000 400; }

# CASES="pitch_case ..." runs only those of the functions above.
if [ -n "${CASES:-}" ]; then
  for case in $CASES; do $case; done
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
fi
# The long runs first, in the background: the bundled module to past its loop back, the show.
if [ -f "$out/DEMO.COM" ] || [ -f "$out/DEMO.EXE" ]; then
  show_case > "$scratch/show.out" 2>&1 &
else
  echo "(no DEMO in $out: the show's run left out)" > "$scratch/show.out"
fi
show=$!
wrong_blaster_cases > "$scratch/wrong.out" 2>&1 &
wrong=$!
timeline_case bundled "$data/music.mod" "$data/music.cue" 6600 > "$scratch/bundled.out" 2>&1 &
bundled=$!
timeline_case flow "$scratch/FLOW.MOD" "$here/FLOW.CUE" 1300
# With a Sound Blaster the sound keeps the time: the same ticks and markers, heard.
conf=sb16.conf timeline_case sound-bundled "$data/music.mod" "$data/music.cue" 1500
conf=sb16.conf timeline_case sound-flow "$scratch/FLOW.MOD" "$here/FLOW.CUE" 1300
# The other cards' formats keep the same time.
conf=sbpro2.conf timeline_case sbpro-bundled "$data/music.mod" "$data/music.cue" 1500
conf=sb2.conf timeline_case sb2-bundled "$data/music.mod" "$data/music.cue" 1500
conf=sb1.conf timeline_case sb1-flow "$scratch/FLOW.MOD" "$here/FLOW.CUE" 1300
quiet_card_case
# Another mixing rate: the ticks the same, still timed by their samples.
options=/R:11025 conf=sb16.conf timeline_case sound-11025-bundled "$data/music.mod" "$data/music.cue" 1500
options=/R:8000 conf=sb2.conf timeline_case sb2-8000-flow "$scratch/FLOW.MOD" "$here/FLOW.CUE" 1300
retrace_cases
resident_cases
sound_blaster_cases
pitch_case
run_refusals
wait $bundled $show $wrong
for long in bundled show wrong; do
  cat "$scratch/$long.out"
  passed=$((passed + $(grep -c '^ok ' "$scratch/$long.out")))
  failed=$((failed + $(grep -c '^FAIL ' "$scratch/$long.out")))
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
