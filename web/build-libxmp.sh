#!/usr/bin/env bash
# libxmp for wasm32-wasi from Debian's own source package, in the web build folder $1:
#   $1/sysroot   Debian's wasm32-wasi headers and libraries where clang looks for them
#   $1/apt       an apt configuration of its own: deb-src lines for this machine's release
#   $1/libxmp    the source (apt-get source; dpkg-source checks it against its .dsc) and the
#                static library its own configure and Makefile build (lib/libxmp.a)
# The module is a plain one: the depackers (which need setjmp, absent in WASI) are left out;
# symbol versions (an ELF matter) are too. The wasm features are those of the rest (web/CMakeLists.txt).
# WASI declares no mkstemp and libxmp brings its own (src/mkstemp.c): its declaration is given as
# a forced include; its getpid is WASI's emulated one, which the link takes (web/CMakeLists.txt).
# What apt, dpkg-source and libxmp's build print goes to $1/libxmp-build.log, on the terminal only
# when a step fails.
set -euo pipefail
out=$(realpath -m "$1")
mkdir -p "$out/sysroot/include" "$out/sysroot/lib"
ln -sfn /usr/include/wasm32-wasi "$out/sysroot/include/wasm32-wasi"
ln -sfn /usr/lib/wasm32-wasi "$out/sysroot/lib/wasm32-wasi"
[ -f "$out/libxmp/lib/libxmp.a" ] && exit 0

apt="$out/apt"
mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/state/lists/partial" \
         "$apt/cache/archives/partial" "$apt/source"
. /etc/os-release
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat > "$apt/etc/sources.list" <<LIST
deb-src [signed-by=$keyring] http://deb.debian.org/debian $VERSION_CODENAME main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $VERSION_CODENAME-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $VERSION_CODENAME-security main
LIST
aptopts=(-o "Dir::Etc=$apt/etc" -o "Dir::Etc::sourcelist=$apt/etc/sources.list"
         -o "Dir::Etc::sourceparts=$apt/etc/sources.list.d" -o "Dir::Etc::preferencesparts=$apt/etc/preferences.d"
         -o "Dir::State=$apt/state" -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1
         -o APT::Sandbox::User=root -qq)
log="$out/libxmp-build.log"
: > "$log"
step() {
    "$@" >> "$log" 2>&1 || { cat "$log" >&2; echo "web/build-libxmp.sh: failed: $*" >&2; exit 1; }
}
echo "Building libxmp for wasm32-wasi from Debian's source package (log: $log)"
step apt-get "${aptopts[@]}" update
# The same version as the native build's libxmp-dev.
version=$(dpkg-query -W -f='${source:Version}' libxmp-dev)
(cd "$apt/source" && step apt-get "${aptopts[@]}" source --download-only "libxmp=$version")
rm -rf "$out/libxmp"
# dpkg-source says it cannot check the .dsc's signature (no keyring of Debian's developers here);
# it need not: apt has already checked every file of the package against the archive's signed
# index (the sources.list above names its keyring), and dpkg-source checks them against the .dsc.
step dpkg-source --no-copy -x "$apt/source/libxmp_${version}.dsc" "$out/libxmp"

printf 'int mkstemp(char *);\n' > "$out/mkstemp.h"
cd "$out/libxmp"
step ./configure -q --host=wasm32-unknown-none --disable-shared --disable-depackers \
    ac_cv_c_flag_f_visibility_hidden=no \
    CC="clang-16 --target=wasm32-wasi --sysroot=$out/sysroot" AR=llvm-ar RANLIB=llvm-ranlib \
    CFLAGS="-O2 -mbulk-memory -msimd128 -mnontrapping-fptoint -msign-ext -D_WASI_EMULATED_GETPID -include $out/mkstemp.h"
step make -s -j"${JOBS:-4}" lib/libxmp.a
