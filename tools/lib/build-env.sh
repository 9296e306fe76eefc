# Compiler cache shared by a session's builds and CI's fresh clone on the same machine:
# paths are made relative to the source root so another checkout hits the same entries.
root=${root:?}
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/velmora-ccache}
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.cache/velmora-ccache"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
