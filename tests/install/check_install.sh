#!/usr/bin/env bash
# Installs the build tree into a staging directory (DESTDIR with a prefix of its own) and checks
# what arrived: every file in its place, the PNG icons at their sizes, the desktop entry and the
# AppStream metadata valid, and the installed renderer working.
# Usage: check_install.sh BUILD_DIR STAGE_DIR APP_ID DEMO_MODULE DESKTOP_PROGRAM(ON|OFF)
set -euo pipefail
build=$1 stage=$2 id=$3 demo=$4 gui=$5
prefix=/opt/rondelay-check

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$stage.log" 2>&1 || {
    cat "$stage.log"
    echo "FAIL: cmake --install"
    exit 1
}
root=$stage$prefix
[ -d "$root" ] || {
    echo "FAIL: nothing below DESTDIR/prefix $root"
    exit 1
}

expected=(bin/rondelay-render share/man/man1/rondelay-render.1.gz share/doc/rondelay/copyright
    share/doc/rondelay/changelog.gz)
if [ "$gui" = ON ]; then
    expected+=(bin/rondelay
        "share/applications/$id.desktop"
        "share/metainfo/$id.metainfo.xml"
        "share/icons/hicolor/scalable/apps/$id.svg"
        share/man/man1/rondelay.1.gz
        share/doc/rondelay/guide.html)
    for size in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
fi
for file in "${expected[@]}"; do
    [ -s "$root/$file" ] || fail "missing or empty: $file"
done
for program in rondelay rondelay-render; do
    [ -e "$root/bin/$program" ] && { [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"; }
done

# A PNG keeps its width and height as big-endian words at bytes 16 and 20.
for size in 16 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] || continue
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$size px icon is ${width}x${height}"
done

# Nothing else may land in the tree: a stray file means a rule installs what it should not.
while IFS= read -r file; do
    found=0
    for want in "${expected[@]}"; do [ "$file" = "$want" ] && found=1; done
    [ $found = 1 ] || fail "unexpected installed file: $file"
done < <(cd "$root" && find . -type f | sed 's|^\./||' | sort)

if [ "$gui" = ON ]; then
    desktop=$root/share/applications/$id.desktop
    metainfo=$root/share/metainfo/$id.metainfo.xml
    grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
    grep -qx "Exec=rondelay %F" "$desktop" || fail "the desktop entry does not start rondelay with the files"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the metadata does not launch $id.desktop"
    if command -v desktop-file-validate >/dev/null; then
        # The validator exits 0 on hints and warnings; any line it prints is a finding.
        out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
    else
        echo "SKIP: desktop-file-validate is not installed (Debian: desktop-file-utils)"
    fi
    if command -v appstreamcli >/dev/null; then
        # Warnings make appstreamcli fail; infos do not, so they are counted too. The one pedantic
        # note is the upper-case letter that the reverse-DNS id keeps on purpose.
        out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
        findings=$(grep -E '^[EWI]: ' <<<"$out" || true)
        [ -z "$findings" ] || fail "appstreamcli findings: $findings"
        out=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $out"
    else
        echo "SKIP: appstreamcli is not installed (Debian: appstream)"
    fi
fi

if command -v man >/dev/null; then
    for page in "$root"/share/man/man1/*.1.gz; do
        out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) && [ -z "$out" ] || fail "man $page: $out"
    done
fi

info=$("$root/bin/rondelay-render" --info "$demo" 2>&1) || fail "installed rondelay-render --info failed: $info"
grep -qx "title: Rondelay demo" <<<"$info" || fail "installed rondelay-render --info printed: $info"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s) in the installed tree $root"
    exit 1
fi
echo "installed tree $root is complete"
