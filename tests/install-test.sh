#!/usr/bin/env bash
# install-test.sh BUILD-DIR: installs into a temporary prefix, checks what lands where,
# validates the desktop entry, and runs the installed program under Xvfb until F12.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
id=$(sed -n 's/^REVEAL_APP_ID:STRING=//p' "$build/CMakeCache.txt")
for f in bin/reveal "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" share/man/man1/reveal.1.gz \
  share/icons/hicolor/16x16/apps/reveal.png share/icons/hicolor/256x256/apps/reveal.png; do
  [ -e "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/$id.desktop"
# File managers offer it for every format it reads and hand it the selected files.
grep -qx 'Exec=reveal %F' "$prefix/share/applications/$id.desktop"
grep -qx 'MimeType=image/jpeg;image/png;image/webp;image/heif;image/avif;image/tiff;image/jxl;' "$prefix/share/applications/$id.desktop"
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash -c '
  "$1" & pid=$!
  xdotool search --sync --onlyvisible --class reveal >/dev/null
  w=$(xdotool search --onlyvisible --class reveal | head -n 1)
  xdotool key --window "$w" F12
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.02; done
  wait $pid' _ "$prefix/bin/reveal"
echo "installed program ran and closed with exit code 0"
