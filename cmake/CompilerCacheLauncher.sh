#!/usr/bin/env bash
# Compiler launcher: ccache COMPILER ARGS...
# A precompiled header differs in its bytes from one build to the next (GCC's are not reproducible)
# and is large, so the cache does not hash it: beside each .gch this writes a .gch.sum of what went
# into it (the flags, without this checkout's paths, and every header it read), which ccache hashes
# instead (pch_external_checksum). Objects then hit the cache in another checkout, and any change to
# a header in the precompiled one changes the sum.
ccache=$1
shift

# What ccache needs to cache compiles that use a precompiled header at all.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_PCH_EXTSUM=1

case " $* " in
*" -x c++-header "*) ;;
*"/cmake_pch.hxx "*)
    # On a miss ccache preprocesses the file first; with this the preprocessor names the
    # precompiled header instead of writing out every header in it (a fifth of the time).
    exec "$ccache" "$@" -fpch-preprocess ;;
*) exec "$ccache" "$@" ;;
esac

output="" depfile="" previous=""
for arg in "$@"; do
    case $previous in
    -o) output=$arg ;;
    -MF) depfile=$arg ;;
    esac
    previous=$arg
done
if [ -z "$output" ] || [ -z "$depfile" ]; then
    exec "$ccache" "$@"
fi

rm -f "$output.sum"
"$ccache" "$@" || exit

# The depfile lists every file the header read; paths may hold escaped spaces.
mapfile -t inputs < <(sed -e ':a' -e '/\\$/{N;s/\\\n/ /;ba}' "$depfile" | sed -e 's/^[^:]*://' -e 's/\\ /\x01/g' |
    tr ' \t' '\n\n' | sed -e '/^$/d' | tr '\001' ' ')
flags="$*"
flags=${flags//"$PWD"/<build>}
if [ -n "${CCACHE_BASEDIR:-}" ]; then
    flags=${flags//"$CCACHE_BASEDIR"/<source>}
fi
# Without a sum (a header that cannot be read) ccache hashes the .gch itself: slower, never stale.
set -o pipefail
if { printf '%s\n' "$flags" && cat -- "${inputs[@]}"; } | sha256sum | cut -d' ' -f1 >"$output.sum.tmp"; then
    mv -f "$output.sum.tmp" "$output.sum"
else
    rm -f "$output.sum.tmp"
fi
