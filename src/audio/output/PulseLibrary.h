#pragma once

#include "platform/SharedLibrary.h"
#include "shared/Result.h"

#include <pulse/pulseaudio.h>

// Every libpulse function the program calls.
// clang-format off
#define VELMORA_PULSE_SYMBOLS(X) \
    X(pa_context_connect) X(pa_context_disconnect) X(pa_context_errno) X(pa_context_get_server_info) \
    X(pa_context_get_sink_info_by_name) X(pa_context_get_sink_info_list) X(pa_context_get_state) \
    X(pa_context_new) X(pa_context_set_default_sink) X(pa_context_set_state_callback) \
    X(pa_context_set_subscribe_callback) X(pa_context_subscribe) X(pa_context_suspend_sink_by_name) \
    X(pa_context_unref) X(pa_gettimeofday) X(pa_operation_cancel) X(pa_operation_get_state) \
    X(pa_operation_unref) X(pa_proplist_gets) X(pa_stream_begin_write) X(pa_stream_cancel_write) \
    X(pa_stream_connect_playback) X(pa_stream_cork) X(pa_stream_disconnect) X(pa_stream_get_device_name) \
    X(pa_stream_get_state) X(pa_stream_get_timing_info) X(pa_stream_new) \
    X(pa_stream_set_latency_update_callback) X(pa_stream_set_state_callback) \
    X(pa_stream_set_underflow_callback) \
    X(pa_stream_set_write_callback) X(pa_stream_unref) X(pa_stream_update_timing_info) \
    X(pa_stream_write) X(pa_strerror) X(pa_threaded_mainloop_free) X(pa_threaded_mainloop_get_api) \
    X(pa_threaded_mainloop_lock) X(pa_threaded_mainloop_new) X(pa_threaded_mainloop_once_unlocked) \
    X(pa_threaded_mainloop_start) X(pa_threaded_mainloop_stop) X(pa_threaded_mainloop_unlock) \
    X(pa_timeval_diff)
// clang-format on

// libpulse, opened when the first connection to the sound server is made (PulseContext::connect)
// rather than at start-up: it brings libsndfile and, through it, the codec libraries of a dozen
// formats. Loaded once, from any thread; the table stays valid for the life of the process.
struct PulseLibrary {
    VELMORA_PULSE_SYMBOLS(VELMORA_LIBRARY_MEMBER)

    // The table, or the error naming the library and the package that brings it.
    static const Result<PulseLibrary>& load();
    // Only once load() has succeeded: every object holding libpulse state was made after it.
    static const PulseLibrary& api() { return *load(); }
};
