#pragma once

#include <QString>

namespace util {

// The picture control that GetImagemFromTable fills: the windowing layer implements it
// with an image widget, tests with a recorder.
class PictureControl
{
public:
    virtual ~PictureControl() = default;
    // Loads the picture file; false (and the old picture kept) when it is not a picture.
    virtual bool LoadPicture(const QString &filePath) = 0;
};

} // namespace util
