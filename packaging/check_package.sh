#!/bin/sh
# check_package.sh SOURCE_DIR HOST_BUILD PPC_BUILD: builds the Debian package from the two build
# trees and checks it: its exact file list and links, that the programs in it run once unpacked,
# lintian finds no error; then that installing into a staging root and uninstalling again
# leaves no file behind.
set -u
src=$1 host=$2 ppc=$3

if [ ! -f "$ppc/board-objects/pcihost.o" ]; then
    echo "skipped: the cross build tree $ppc has no board objects (build it first)"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Every path of the package, links with their targets.
cat >"$scratch/expected" <<'LIST'
./usr/
./usr/bin/
./usr/bin/crlfall -> eolmorph
./usr/bin/crlfify -> eolmorph
./usr/bin/crstrip -> eolmorph
./usr/bin/eolmorph
./usr/bin/imgseal
./usr/bin/imgtally -> imgseal
./usr/bin/lfonly -> eolmorph
./usr/include/
./usr/include/norva-kit/
./usr/include/norva-kit/clockchip.h
./usr/include/norva-kit/fanchip.h
./usr/include/norva-kit/kernel_services.h
./usr/include/norva-kit/mcuLink.h
./usr/include/norva-kit/pcihost.h
./usr/lib/
./usr/lib/norva-kit/
./usr/lib/norva-kit/powerpc/
./usr/lib/norva-kit/powerpc/clockchip.o
./usr/lib/norva-kit/powerpc/fanchip.o
./usr/lib/norva-kit/powerpc/mcuLink.o
./usr/lib/norva-kit/powerpc/pcihost.o
./usr/share/
./usr/share/doc/
./usr/share/doc/norva-kit/
./usr/share/doc/norva-kit/changelog.gz
./usr/share/doc/norva-kit/copyright
./usr/share/lintian/
./usr/share/lintian/overrides/
./usr/share/lintian/overrides/norva-kit
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/crlfall.1.gz -> eolmorph.1.gz
./usr/share/man/man1/crlfify.1.gz -> eolmorph.1.gz
./usr/share/man/man1/crstrip.1.gz -> eolmorph.1.gz
./usr/share/man/man1/eolmorph.1.gz
./usr/share/man/man1/imgseal.1.gz
./usr/share/man/man1/imgtally.1.gz -> imgseal.1.gz
./usr/share/man/man1/lfonly.1.gz -> eolmorph.1.gz
LIST

cpack --config "$host/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log"
    echo "FAIL: cpack"
    exit 1
}
set -- "$scratch"/out/norva-kit_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: expected one package, found: $*"; exit 1; }
deb=$1
echo "package: $(basename "$deb")"

# File list: the path column of dpkg-deb's listing, with " -> target" for links.
dpkg-deb --contents "$deb" | sed 's/^\([^ ]* *\)\{5\}//' | sort >"$scratch/actual"
diff -u "$scratch/expected" "$scratch/actual" || fail "file list differs (- expected, + in package)"
dpkg-deb --contents "$deb" | grep -v '^[dl]' | grep -v '^-rw[x-]r-[x-]r-[x-] root/root ' &&
    fail "files not owned by root or with other permissions"

# The programs run from an unpacked copy, also under their other names.
root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
expect() { # expect WHAT EXPECTED ACTUAL
    [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}
expect "eolmorph -V" "eolmorph Ver 1.4 Converts text files between DOS and Unix formats." \
    "$("$bin/eolmorph" -V)"
expect "crstrip as a filter" "a|b|" "$(printf 'a\r\nb\r\n' | "$bin/crstrip" | tr '\n' '|')"
expect "crlfall as a filter" "a^Mb^M" "$(printf 'a\nb\n' | "$bin/crlfall" | tr '\r\n' '^M')"
expect "imgseal usage" "Check sum calicurate mode -----" "$("$bin/imgseal" | head -n 1)"
printf 'abc' >"$scratch/abc"
expect "imgtally checksum" "check sum = 9E9D9D00" "$("$bin/imgtally" "$scratch/abc")"
for page in "$root"/usr/share/man/man1/*.gz; do
    gzip -cd "$page" >/dev/null || fail "manual page $page does not decompress"
done
for object in "$root"/usr/lib/norva-kit/powerpc/*.o; do
    # ELF, 32-bit (class 1), big-endian (data 2), relocatable (type 1), PowerPC (machine 20).
    expect "$(basename "$object") header" "7f454c46 0102 0001 0014" \
        "$(od -An -tx1 -N20 "$object" | tr -d ' \n' |
            sed 's/^\(........\)\(..\)\(..\).\{20\}\(....\)\(....\)$/\1 \2\3 \4 \5/')"
done

if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || {
        cat "$scratch/lintian.log"
        fail "lintian"
    }
    grep -E '^[EW]:' "$scratch/lintian.log"
else
    fail "lintian is not installed"
fi

# Staged install and uninstall through the same script as make install and make uninstall.
stage=$scratch/stage
export DESTDIR=$stage
"$src/packaging/kit-install" install "$host" "$ppc" /usr/local "$scratch/manifest" \
    >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "kit-install install"; }
(cd "$stage/usr/local" && find . | sort) >"$scratch/installed"
sed -e '/\.\/usr\/share\/doc/d' -e '/\.\/usr\/share\/lintian/d' -e 's/ -> .*//' \
    -e 's|^\./usr/|./|' -e 's|/$||' "$scratch/expected" | sed 's|^\./$|.|' | sort >"$scratch/wanted"
diff -u "$scratch/wanted" "$scratch/installed" || fail "installed files differ (- expected)"
"$stage/usr/local/bin/lfonly" -V >/dev/null || fail "installed lfonly does not run"
"$src/packaging/kit-install" uninstall "$host" "$ppc" /usr/local "$scratch/manifest" \
    >"$scratch/uninstall.log" 2>&1 || { cat "$scratch/uninstall.log"; fail "kit-install uninstall"; }
left=$(find "$stage" ! -type d -o -name norva-kit)
[ -z "$left" ] || fail "left after uninstall: $left"

[ "$failures" -eq 0 ] || exit 1
echo "package, staged install and uninstall checked"
