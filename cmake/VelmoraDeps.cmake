# Every external library the core wraps in src/platform (or src/database for SQLite).
# Declared once here so each wrapper only has to include its headers.
pkg_check_modules(VM_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(VM_TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(VM_FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(VM_VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(VM_OPUS REQUIRED IMPORTED_TARGET opusfile)
pkg_check_modules(VM_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(VM_WAVPACK REQUIRED IMPORTED_TARGET wavpack)
pkg_check_modules(VM_SPEEX REQUIRED IMPORTED_TARGET speex)
pkg_check_modules(VM_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(VM_FFMPEG REQUIRED libavformat libavcodec libavutil)
# Only FFmpeg's headers are built against: src/audio/decoders/FfmpegLibrary opens the libraries on
# first use, because linking them maps about a hundred more libraries at every start.
add_library(velmora_ffmpeg_headers INTERFACE)
target_include_directories(velmora_ffmpeg_headers INTERFACE ${VM_FFMPEG_INCLUDE_DIRS})
target_compile_options(velmora_ffmpeg_headers INTERFACE ${VM_FFMPEG_CFLAGS_OTHER})
target_link_libraries(velmora_ffmpeg_headers INTERFACE ${CMAKE_DL_LIBS})
# Chromaprint: headers only; the fingerprint layer opens the library on first use.
pkg_check_modules(VM_CHROMAPRINT REQUIRED IMPORTED_TARGET libchromaprint)
pkg_check_modules(VM_RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
pkg_check_modules(VM_SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(VM_PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(VM_ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(VM_LILV REQUIRED IMPORTED_TARGET lilv-0)
# Plug-in UIs: only suil's header is used at build time; the library is opened on first use.
pkg_check_modules(VM_SUIL REQUIRED suil-0)
pkg_check_modules(VM_QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(VM_XCB REQUIRED IMPORTED_TARGET xcb)
find_package(Qt6Keychain REQUIRED)

# No pkg-config files for these two.
find_library(VM_MPCDEC_LIBRARY mpcdec REQUIRED)
find_path(VM_MPCDEC_INCLUDE mpc/mpcdec.h REQUIRED)
find_library(VM_DUMB_LIBRARY dumb REQUIRED)
find_path(VM_DUMB_INCLUDE dumb.h REQUIRED)
add_library(velmora_mpcdec INTERFACE)
target_link_libraries(velmora_mpcdec INTERFACE ${VM_MPCDEC_LIBRARY})
target_include_directories(velmora_mpcdec INTERFACE ${VM_MPCDEC_INCLUDE})
add_library(velmora_dumb INTERFACE)
target_link_libraries(velmora_dumb INTERFACE ${VM_DUMB_LIBRARY})
target_include_directories(velmora_dumb INTERFACE ${VM_DUMB_INCLUDE})

set(VELMORA_CORE_LIBRARIES
    PkgConfig::VM_SQLITE PkgConfig::VM_TAGLIB PkgConfig::VM_FLAC PkgConfig::VM_VORBIS PkgConfig::VM_OPUS
    PkgConfig::VM_MPG123 PkgConfig::VM_WAVPACK PkgConfig::VM_SPEEX PkgConfig::VM_SNDFILE velmora_ffmpeg_headers
    PkgConfig::VM_RUBBERBAND PkgConfig::VM_SOXR PkgConfig::VM_PULSE PkgConfig::VM_ALSA
    PkgConfig::VM_LILV PkgConfig::VM_QRENCODE PkgConfig::VM_XCB qt6keychain velmora_mpcdec velmora_dumb)
set(VELMORA_GUI_LIBRARIES Qt6::Svg)
