// The records of a WPG file or of a document's stream read as a drawing, for
// the shared listing: a stream that holds a shape record is a drawing.
#pragma once

#include "wpg_sources.hpp"

#include <memory>
#include <string>

namespace wpghost {

struct DrawnRecords {
    // What the records gave, shapes or not (the boxes of second-form bitmaps
    // are there too); null where they were not read.
    std::shared_ptr<const wpg::drawing::Drawing> records;
    // Why the reading stopped before the end record, when it did.
    std::string problem;
    // The stream is a drawing: its records hold a shape.
    bool isDrawing() const noexcept;
};

// A WPG file's own records, when its header is whole and it is of version 1
// (another file has no records a drawing is read from).
DrawnRecords fileDrawing(const InputBytes &input, const FileContents &contents);
// A document's stream, behind the header its view is given.
DrawnRecords streamDrawing(const InputBytes &input, const DocumentStream &stream);

} // namespace wpghost
