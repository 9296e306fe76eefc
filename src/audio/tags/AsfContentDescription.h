#pragma once

#include <QString>

#include <array>

// The ASF content description object, which holds five fixed texts (title, author, copyright,
// description, rating). TagLib adds one to every file it saves, and writes the texts it has no value
// for as empty strings with a terminator, which readers list as attributes the file never had.
class AsfContentDescription {
public:
    // What the file held before an edit: the object, and which of its texts had any bytes at all.
    struct Layout {
        bool present = false;
        std::array<bool, 5> texts{};
    };
    // False `present` also when the file cannot be read.
    static Layout layout(const QString& path);
    // After TagLib's save: a text that holds only its terminator and was not there before is made
    // empty, and the object goes when the file had none and all five are empty. False when the file
    // could not be rewritten (it is then left as it was).
    static bool tidy(const QString& path, const Layout& before);
};
