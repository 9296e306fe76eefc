/*
 * Turns a TagLib FLAC picture into an AttachedPicture; if the block names no MIME type, one is
 * derived from the image bytes, so the data must be set before that step.
 */
#include "audio/tags/FlacPictureReader.h"

#include "audio/tags/TagLibText.h"
#include "audio/tags/TagValueParser.h"

#include <taglib/flacpicture.h>

AttachedPicture FlacPictureReader::toAttachedPicture(const TagLib::FLAC::Picture& picture) {
    AttachedPicture result;
    result.type = static_cast<int>(picture.type());
    result.description = TagLibText::toQString(picture.description());
    result.data = TagLibText::toQByteArray(picture.data());
    result.mimeType = TagLibText::toQString(picture.mimeType());
    if (result.mimeType.isEmpty()) {
        result.mimeType = TagValueParser::imageMimeType(result.data);
    }
    return result;
}
