#!/bin/sh
# The program opens libcurl, SDL_image and SDL_mixer when it first needs them,
# so that starting it does not load them and the libraries they bring: none may
# be a library the executable itself asks the loader for.
set -eu
program=$1
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then
    echo "cannot read the libraries of $program"
    exit 1
fi
status=0
for late in libcurl libSDL2_image libSDL2_mixer; do
    if echo "$needed" | grep -q "^$late"; then
        echo "$program is linked against $late, which should be opened when first needed"
        status=1
    fi
done
exit $status
