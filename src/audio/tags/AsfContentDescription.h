#pragma once

#include <QString>

// The ASF content description object, which holds five fixed texts (title, author, copyright,
// description, rating). TagLib adds one to every file it saves, empty when the file had none and the
// edit set none of the five, and readers then list five empty attributes the file never had.
class AsfContentDescription {
public:
    // Whether the ASF file at `path` has such an object; false also when the file cannot be read.
    static bool present(const QString& path);
    // Removes the object from the file when every text in it is empty; false when the file could not
    // be rewritten (it is then left as it was).
    static bool dropIfEmpty(const QString& path);
};
