/* A plug-in for the host's tests: a gain that takes effect only once the worker has answered.
 * run() schedules the new value, work() (on the host's worker thread) answers it, and
 * work_response() (back on the audio thread) applies it. */
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The port pointers belong to the host. requested is the last value the host accepted for the
   worker, applied the one run() multiplies by; they differ while an answer is under way. work()
   touches neither, so the worker thread shares no field with the audio thread. */
typedef struct {
    const float* in;
    float* out;
    const float* gain;
    LV2_Worker_Schedule* schedule;
    float requested;
    float applied;
    int endRuns;
} WorkerGain;

/* The plug-in can't work without the host's schedule feature, so it refuses to instantiate when
   the null-terminated list lacks it or is itself null. */
static LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundle,
                              const LV2_Feature* const* features) {
    (void)descriptor;
    (void)rate;
    (void)bundle;
    LV2_Worker_Schedule* schedule = NULL;
    for (int i = 0; features && features[i]; ++i) {
        if (strcmp(features[i]->URI, LV2_WORKER__schedule) == 0) {
            schedule = (LV2_Worker_Schedule*)features[i]->data;
        }
    }
    if (!schedule) {
        return NULL;
    }
    /* Both gains start at 1, so audio passes unchanged and a gain port at 1 schedules nothing. */
    WorkerGain* self = (WorkerGain*)calloc(1, sizeof(WorkerGain));
    self->schedule = schedule;
    self->requested = 1.0f;
    self->applied = 1.0f;
    return self;
}

static void connect_port(LV2_Handle handle, uint32_t port, void* data) {
    WorkerGain* self = (WorkerGain*)handle;
    switch (port) {
    case 0: self->in = (const float*)data; break;
    case 1: self->out = (float*)data; break;
    case 2: self->gain = (const float*)data; break;
    default: break;
    }
}

/* With the port moved from 1 to 0.5, this block schedules 0.5 but is still multiplied by applied,
   which stays 1 until work_response() has run. */
static void run(LV2_Handle handle, uint32_t frames) {
    WorkerGain* self = (WorkerGain*)handle;
    if (self->gain && *self->gain != self->requested) {
        const float wanted = *self->gain;
        /* requested changes only on success, so a refused request is tried again in the next
           block, while an accepted one isn't sent twice. */
        if (self->schedule->schedule_work(self->schedule->handle, sizeof wanted, &wanted) == LV2_WORKER_SUCCESS) {
            self->requested = wanted;
        }
    }
    for (uint32_t f = 0; f < frames; ++f) {
        self->out[f] = self->in[f] * self->applied;
    }
}

/* Echoes the float back as the response. A message of another size is refused without a response,
   leaving the gain as it was. */
static LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                              LV2_Worker_Respond_Handle respondHandle, uint32_t size, const void* data) {
    (void)handle;
    if (size != sizeof(float)) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
    /* Work that may block: the audio thread must not wait for it. */
    const struct timespec pause = {0, 2000000};
    /* 2,000,000 ns are 2 ms. */
    nanosleep(&pause, NULL);
    return respond(respondHandle, size, data);
}

static LV2_Worker_Status work_response(LV2_Handle handle, uint32_t size, const void* body) {
    WorkerGain* self = (WorkerGain*)handle;
    if (size == sizeof(float)) {
        /* Copied bytewise, as body is an untyped pointer with no promise of float alignment. */
        memcpy(&self->applied, body, sizeof(float));
    }
    return LV2_WORKER_SUCCESS;
}

static LV2_Worker_Status end_run(LV2_Handle handle) {
    ((WorkerGain*)handle)->endRuns++;
    return LV2_WORKER_SUCCESS;
}

/* The table is static because the host keeps using the pointer after the call; other URIs get
   NULL. */
static const void* extension_data(const char* uri) {
    static const LV2_Worker_Interface worker = {work, work_response, end_run};
    return strcmp(uri, LV2_WORKER__interface) == 0 ? &worker : NULL;
}

static void cleanup(LV2_Handle handle) {
    free(handle);
}

/* The fields are positional: the two NULLs are activate and deactivate, which LV2 lets a plug-in
   omit. */
static const LV2_Descriptor descriptor = {"urn:velmora:test:worker-gain", instantiate, connect_port, NULL,
                                          run, NULL, cleanup, extension_data};

/* Hosts count the index up until they get NULL, so this library offers one plug-in. */
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : NULL;
}
