#!/usr/bin/env bash
# package-test.sh SOURCE-DIR BUILD-DIR: builds the Debian package as scripts/package
# does, then checks what is in it, its dependencies, lintian's verdict, and each file
# that has a validator of its own.
set -euo pipefail
source=$1
build=$2
"$source/scripts/package" "$build" >/dev/null
deb=$(ls "$build"/reveal_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
id=$(sed -n 's/^REVEAL_APP_ID:STRING=//p' "$build/CMakeCache.txt")
expected=(./usr/bin/reveal "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml"
  ./usr/share/man/man1/reveal.1.gz ./usr/share/doc/reveal/copyright ./usr/share/doc/reveal/changelog.Debian.gz)
for size in 16 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/reveal.png")
done
for f in "${expected[@]}"; do
  grep -qxF "$f" <<<"$contents" || { echo "missing from the package: $f"; exit 1; }
done
unexpected=$(grep -v -e '/$' <<<"$contents" | grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
[ -z "$unexpected" ] || { echo "unexpected in the package:"; echo "$unexpected"; exit 1; }

# Dependencies come from dpkg-shlibdeps: every library the binary links.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2-2.0-0 libjpeg62-turbo libpng16-16 libexif12 libxi6 libxrandr2; do
  grep -q "$lib" <<<"$depends" || { echo "Depends lacks $lib: $depends"; exit 1; }
done

# Each icon is the size its folder says.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for size in 16 32 48 64 128 256; do
  got=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/reveal.png")
  grep -q "PNG image data, $size x $size, 8-bit/color RGBA" <<<"$got" || { echo "icon $size: $got"; exit 1; }
done
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null
warnings=$(man --warnings -l "$root/usr/share/man/man1/reveal.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "manual page: $warnings"; exit 1; }

# lintian: no errors; the one warning is explained in the README (not for Debian's
# own archive, so no bug to close).
report=$(lintian "$deb" 2>/dev/null || true)
unexplained=$(grep -E '^[EW]:' <<<"$report" | grep -v ' initial-upload-closes-no-bugs ' || true)
[ -z "$unexplained" ] || { echo "lintian:"; echo "$report"; exit 1; }
echo "package $(basename "$deb"): contents, dependencies ($depends), icons, validators and lintian clean"
