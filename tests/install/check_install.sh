#!/bin/sh
# Installs the build into a temporary prefix and checks that a desktop finds
# the program, its content, its desktop entry and its icon.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
fail=0
for f in bin/velmora share/applications/velmora.desktop share/icons/hicolor/256x256/apps/velmora.png \
         share/velmora/Content/title.qoi share/velmora/Content/fonts/chunkfive40.fnt \
         share/velmora/Content/strings/en-US.json share/velmora/Content/instructions/instructions.html; do
    if [ ! -e "$prefix/$f" ]; then
        echo "missing after install: $f"
        fail=1
    fi
done
[ -x "$prefix/bin/velmora" ] || { echo "bin/velmora is not executable"; fail=1; }
[ ! -e "$prefix/share/velmora/Content/.stamp" ] || { echo "the build's stamp file was installed"; fail=1; }
grep -q '^Exec=velmora$' "$prefix/share/applications/velmora.desktop" || { echo "desktop entry does not start velmora"; fail=1; }
grep -q '^Icon=velmora$' "$prefix/share/applications/velmora.desktop" || { echo "desktop entry names no icon"; fail=1; }
desktop-file-validate "$prefix/share/applications/velmora.desktop" || fail=1
exit $fail
