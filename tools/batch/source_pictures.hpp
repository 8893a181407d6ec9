// The pictures of an input, whatever holds them: the bitmaps of a WPG file,
// or the record streams of a WordPerfect document (each bitmap one picture,
// a stream without bitmaps one picture with nothing to decode). Numbered
// from 1 in the order the file gives them.
#pragma once

#include "wpg_documents.hpp"
#include "wpg_host.hpp"
#include "wpg_sources.hpp"

#include <optional>
#include <string>
#include <vector>

namespace wpgtool {

// The listing the host API gives every host (the memory API too).
using wpghost::PictureBytes;
using wpghost::picturesText;
using wpghost::SourcePicture;
using wpghost::SourcePictures;

// Lists the pictures of `path`; throws std::runtime_error with the reason a
// person reads when it holds none ("a WordPerfect document with no
// pictures", "not a WPG file", ...), StatusError(STATUS_OPEN_FAILED) when it
// does not open.
SourcePictures listSourcePictures(const std::string &path);

// The pictures that have a bitmap a conversion can take: every bitmap but
// those of depths the loader refuses (which fail with their reason).
size_t bitmapCount(const SourcePictures &pictures);

// Describes and loads one picture: picture 1 of a WPG file exactly as the
// file itself, the others through a view without the bitmaps before them.
wpghost::FileInfo describePicture(const wpghost::Filter &filter, const std::string &path,
                                  const SourcePictures &pictures, const SourcePicture &picture);
void loadPicture(const wpghost::Filter &filter, const std::string &path,
                 const SourcePictures &pictures, const SourcePicture &picture,
                 wpghost::RowSink &sink);

// The bytes of the picture as a WPG file (wpghost::pictureBytes for the
// file at `path`).
PictureBytes pictureBytes(const std::string &path, const SourcePictures &pictures,
                          const SourcePicture &picture, bool alone);

} // namespace wpgtool
