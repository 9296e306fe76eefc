/*
 * Wraps the chromaprint C library in an object that reports failures as Status or Result. start()
 * loads the library and opens a context, feed() and finish() pass the audio through it, and the
 * two getters copy the result out of memory the library allocated. The destructor frees the
 * context.
 */
#include "audio/fingerprint/Chromaprint.h"

#include "platform/SharedLibrary.h"

#include <chromaprint.h>

namespace {

// clang-format off
#define VELMORA_CHROMAPRINT_SYMBOLS(X) \
    X(chromaprint_new) X(chromaprint_free) X(chromaprint_start) X(chromaprint_feed) X(chromaprint_finish) \
    X(chromaprint_get_fingerprint) X(chromaprint_get_raw_fingerprint) X(chromaprint_dealloc)
// clang-format on

struct ChromaprintLibrary {
    VELMORA_CHROMAPRINT_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

const Result<ChromaprintLibrary>& library() {
    VELMORA_LIBRARY_LOAD(ChromaprintLibrary, VELMORA_CHROMAPRINT_SYMBOLS, VELMORA_CHROMAPRINT_SONAME,
                         QStringLiteral("Acoustic fingerprints"));
}

// Once library() has loaded: every object was started after that.
const ChromaprintLibrary& api() {
    return *library();
}

ChromaprintContext* context(void* handle) {
    return static_cast<ChromaprintContext*>(handle);
}

} // namespace

Status Chromaprint::available() {
    return library() ? Status::success() : Status(library().error());
}

Result<std::unique_ptr<Chromaprint>> Chromaprint::start(int sampleRate, int channels) {
    using Started = Result<std::unique_ptr<Chromaprint>>;
    if (!library()) {
        return library().error();
    }
    ChromaprintContext* created = api().chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT);
    if (!created) {
        return Started::failure(QStringLiteral("Chromaprint could not create a fingerprint"));
    }
    // Owned before it is started, so the failure return below frees the context through the
    // destructor.
    std::unique_ptr<Chromaprint> print(new Chromaprint(created));
    if (!api().chromaprint_start(created, sampleRate, channels)) {
        return Started::failure(QStringLiteral("Chromaprint cannot take audio of %1 Hz and %2 channels")
                                    .arg(sampleRate)
                                    .arg(channels));
    }
    return Started(std::move(print));
}

Chromaprint::~Chromaprint() {
    api().chromaprint_free(context(context_));
}

Status Chromaprint::feed(const std::int16_t* samples, int count) {
    // The count is in samples, not frames: 1024 stereo frames are passed as 2048.
    return api().chromaprint_feed(context(context_), samples, count)
               ? Status::success()
               : Status::failure(QStringLiteral("Chromaprint refused the audio"));
}

Status Chromaprint::finish() {
    return api().chromaprint_finish(context(context_))
               ? Status::success()
               : Status::failure(QStringLiteral("Chromaprint could not finish the fingerprint"));
}

Result<QString> Chromaprint::fingerprint() const {
    char* text = nullptr;
    // A call that succeeds but leaves the pointer null is treated as a failure too.
    if (!api().chromaprint_get_fingerprint(context(context_), &text) || !text) {
        return Result<QString>::failure(QStringLiteral("Chromaprint gave no fingerprint"));
    }
    // Latin-1 is enough, as the text is base64. The copy has to come before the library takes its
    // buffer back.
    QString copy = QString::fromLatin1(text);
    api().chromaprint_dealloc(text);
    return copy;
}

Result<std::vector<std::uint32_t>> Chromaprint::rawFingerprint() const {
    std::uint32_t* items = nullptr;
    int size = 0;
    if (!api().chromaprint_get_raw_fingerprint(context(context_), &items, &size) || !items) {
        return Result<std::vector<std::uint32_t>>::failure(QStringLiteral("Chromaprint gave no fingerprint"));
    }
    // The size counts 32-bit items, not bytes, so it serves directly as the end of the range.
    std::vector<std::uint32_t> copy(items, items + size);
    // The array came from the library's allocator and goes back through its own dealloc call.
    api().chromaprint_dealloc(items);
    return copy;
}
