# Every fuzz target, for the libFuzzer build (fuzz/CMakeLists.txt) and for the replay programs of the
# test build (tests/CMakeLists.txt): one program per *Fuzz.cpp, and one per decoder from
# DecoderFuzz.cpp, plus one for AudioDecoder::open (sniffing and fallback).
#   velmora_add_fuzz_targets(SUFFIX OUT_NAMES [EXTRA_SOURCES...]) adds NAME${SUFFIX} for each and
#   sets OUT_NAMES to the target names without the suffix.
set(_velmora_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

function(velmora_add_fuzz_targets suffix out_names)
    file(GLOB _sources CONFIGURE_DEPENDS ${_velmora_fuzz_dir}/*Fuzz.cpp)
    list(REMOVE_ITEM _sources ${_velmora_fuzz_dir}/DecoderFuzz.cpp)
    set(_names "")
    foreach(_src IN LISTS _sources)
        get_filename_component(_name ${_src} NAME_WE)
        add_executable(${_name}${suffix} ${_src} ${ARGN})
        target_link_libraries(${_name}${suffix} PRIVATE velmora_core)
        list(APPEND _names ${_name})
    endforeach()
    set(_decoders
        "open|AudioDecoder::open|bin"
        "flac|FlacDecoder::open|flac"
        "vorbis|VorbisDecoder::open|ogg"
        "opus|OpusDecoder::open|opus"
        "mpg123|Mpg123Decoder::open|mp3"
        "wavpack|WavPackDecoder::open|wv"
        "musepack|MusepackDecoder::open|mpc"
        "speex|SpeexDecoder::open|spx"
        "dumb|DumbDecoder::open|mod"
        "sndfile|SndfileDecoder::open|wav"
        "ffmpeg|FfmpegDecoder::open|m4a")
    foreach(_entry IN LISTS _decoders)
        string(REPLACE "|" ";" _parts "${_entry}")
        list(GET _parts 0 _name)
        list(GET _parts 1 _function)
        list(GET _parts 2 _extension)
        add_executable(fuzz_${_name}${suffix} ${_velmora_fuzz_dir}/DecoderFuzz.cpp ${ARGN})
        target_compile_definitions(fuzz_${_name}${suffix} PRIVATE VELMORA_FUZZ_DECODER=${_function}
                                   VELMORA_FUZZ_EXTENSION="${_extension}")
        target_link_libraries(fuzz_${_name}${suffix} PRIVATE velmora_core)
        list(APPEND _names fuzz_${_name})
    endforeach()
    set(${out_names} ${_names} PARENT_SCOPE)
endfunction()
