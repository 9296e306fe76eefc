#pragma once

#include "shared/Result.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <QString>

// Every FFmpeg function the program calls, by library. FFmpeg's headers give the types and the
// inline helpers; the functions themselves come from FfmpegLibrary's table.
#define VELMORA_AVUTIL_FUNCTIONS(X)                                                                          \
    X(avutil_version)                                                                                        \
    X(av_strerror)                                                                                           \
    X(av_log_set_level)                                                                                      \
    X(av_sample_fmt_is_planar)                                                                               \
    X(av_get_packed_sample_fmt)                                                                              \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_unref)                                                                                        \
    X(av_rescale)                                                                                            \
    X(av_rescale_q)                                                                                          \
    X(av_dict_get)                                                                                           \
    X(av_dict_set)                                                                                           \
    X(av_dict_free)
#define VELMORA_AVCODEC_FUNCTIONS(X)                                                                         \
    X(avcodec_version)                                                                                       \
    X(avcodec_descriptor_get)                                                                                \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_open2)                                                                                         \
    X(avcodec_send_packet)                                                                                   \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_flush_buffers)                                                                                 \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(av_packet_get_side_data)
#define VELMORA_AVFORMAT_FUNCTIONS(X)                                                                        \
    X(avformat_version)                                                                                      \
    X(av_find_input_format)                                                                                  \
    X(avformat_alloc_context)                                                                                \
    X(avformat_open_input)                                                                                   \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(av_find_best_stream)                                                                                   \
    X(av_read_frame)                                                                                         \
    X(avformat_seek_file)                                                                                    \
    X(av_seek_frame)                                                                                         \
    X(avformat_index_get_entries_count)                                                                      \
    X(avformat_index_get_entry)

// FFmpeg's libavutil, libavcodec and libavformat, opened the first time a format needs them rather
// than at start-up: libavcodec alone maps about a hundred further libraries (video codecs, OpenCL)
// that most runs never touch. The libraries are the ones the build was compiled against, by their
// exact sonames, and stay loaded for the life of the process.
class FfmpegLibrary {
public:
#define VELMORA_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    struct Functions {
        VELMORA_AVUTIL_FUNCTIONS(VELMORA_FFMPEG_MEMBER)
        VELMORA_AVCODEC_FUNCTIONS(VELMORA_FFMPEG_MEMBER)
        VELMORA_AVFORMAT_FUNCTIONS(VELMORA_FFMPEG_MEMBER)
    };
#undef VELMORA_FFMPEG_MEMBER

    struct Sonames {
        QString avutil;
        QString avcodec;
        QString avformat;
    };

    // The table, loaded on the first call from any thread; every later call gives the same table,
    // or the same error naming the library that is missing and the package that brings it.
    static const Result<Functions>& functions();

    // Opens the named libraries and resolves the table; used once by functions(), and by tests.
    static Result<Functions> load(const Sonames& sonames);
    static Sonames builtSonames();

    // Test seam: the libraries functions() opens instead of builtSonames(). Only a call before
    // the first use of FFmpeg in the process has an effect; returns whether this one had.
    static bool loadInsteadForTesting(const Sonames& sonames);
};
