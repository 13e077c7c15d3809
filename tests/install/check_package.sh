#!/usr/bin/env bash
# Packs the build tree with CPack into a .deb and checks the package: its name, section and
# dependencies (computed from the binaries), and that it holds the installed tree below /usr.
# Usage: check_package.sh BUILD_DIR OUT_DIR APP_ID DESKTOP_PROGRAM(ON|OFF) AUDIO(ON|OFF)
# Exit code 77 (a skip for CTest) when the Debian tools are missing.
set -euo pipefail
build=$1 out=$2 id=$3 gui=$4 audio=$5

for tool in dpkg-deb dpkg-shlibdeps file; do
    if ! command -v $tool >/dev/null; then
        echo "SKIP: $tool is not installed (Debian: dpkg-dev, file)"
        exit 77
    fi
done

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
}
debs=("$out"/rondelay_*.deb)
[ -f "${debs[0]}" ] || {
    echo "FAIL: no rondelay_*.deb in $out"
    exit 1
}
deb=${debs[0]}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[ "$(dpkg-deb -f "$deb" Package)" = rondelay ] || fail "package name is not rondelay"
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "section is not sound"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
depends=$(dpkg-deb -f "$deb" Depends)
needed=(libc6 libstdc++6 libarchive13)
[ "$audio" = ON ] && needed+=(libsdl2)
[ "$gui" = ON ] && needed+=(libqt6widgets6 libqt6gui6 libqt6core6)
for library in "${needed[@]}"; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
files=(./usr/bin/rondelay-render ./usr/share/man/man1/rondelay-render.1.gz ./usr/share/doc/rondelay/copyright
    ./usr/share/doc/rondelay/changelog.gz)
[ "$gui" = ON ] && files+=(./usr/bin/rondelay "./usr/share/applications/$id.desktop"
    "./usr/share/metainfo/$id.metainfo.xml" "./usr/share/icons/hicolor/scalable/apps/$id.svg"
    "./usr/share/icons/hicolor/256x256/apps/$id.png" ./usr/share/man/man1/rondelay.1.gz)
for file in "${files[@]}"; do
    grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done
# The build's debugging information stays out of the package.
dpkg-deb -x "$deb" "$out/root"
for program in "$out"/root/usr/bin/*; do
    file "$program" | grep -q 'not stripped' && fail "$(basename "$program") is not stripped"
done

# Debian's own check of the package: no error (warnings and notes are shown, not failed on).
if command -v lintian >/dev/null; then
    # Root is warned about, and the package is built outside a Debian source tree.
    lint=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
    [ -n "$lint" ] && echo "$lint"
    grep -q '^E: ' <<<"$lint" && fail "lintian reports errors"
else
    echo "SKIP: lintian is not installed (Debian: lintian)"
fi

if [ $failures -ne 0 ]; then
    echo "$failures failure(s) in $deb"
    exit 1
fi
echo "$deb: $depends"
