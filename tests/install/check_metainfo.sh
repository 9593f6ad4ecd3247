#!/bin/sh
# Installs the build into a temporary prefix and checks its AppStream metainfo:
# valid offline, launching the installed desktop entry, with a screenshot and a
# content rating.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
set -- "$prefix"/share/metainfo/*.metainfo.xml
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "expected one metainfo file in share/metainfo"
    exit 1
fi
file=$1
fail=0
appstreamcli validate --no-net "$file" || fail=1
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$file")
[ "$(basename "$file")" = "$id.metainfo.xml" ] || { echo "file name does not match the id $id"; fail=1; }
desktop=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$file")
[ -n "$desktop" ] && [ -f "$prefix/share/applications/$desktop" ] || { echo "launchable '$desktop' is not installed"; fail=1; }
grep -q '<screenshot type="default">' "$file" || { echo "no default screenshot"; fail=1; }
grep -q '<image type="source"[^>]*>https://' "$file" || { echo "the screenshot has no https address"; fail=1; }
grep -q '<content_rating type="oars-1.1">' "$file" || { echo "no OARS content rating"; fail=1; }
grep -q '@' "$file" && { echo "a build setting was left unreplaced"; fail=1; }
exit $fail
