// The render library's API: the host API's drawings (wpg_render.hpp) and the
// memory API's (wpg_render.h), over the reader and the renderer.
#include "drawing_reader.hpp"
#include "render.hpp"
#include "wpg_documents.hpp"
#include "wpg_render.h"
#include "wpg_render.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace wpghost {

// The reader's drawing behind the public Drawing, which takes it through a shared pointer to
// const: it has to be filled before it is handed over, as modelOf does.
struct Drawing::Model {
    wpg::drawing::Drawing drawing;
};

Drawing::Drawing(std::shared_ptr<const Model> model) : model_(std::move(model)) {}
uint16_t Drawing::pageWidth() const noexcept {
    return model_->drawing.width;
}
uint16_t Drawing::pageHeight() const noexcept {
    return model_->drawing.height;
}
size_t Drawing::shapes() const noexcept {
    return model_->drawing.shapeCount();
}
uint32_t Drawing::skippedRecords() const noexcept {
    return model_->drawing.skippedRecords();
}
// One entry for each element of the reader's skipped list, in that list's order.
std::vector<uint8_t> Drawing::skippedTypes() const {
    std::vector<uint8_t> types;
    for (const wpg::drawing::SkippedType &type : model_->drawing.skipped)
        types.push_back(type.type);
    return types;
}

namespace {

// Both readDrawing overloads end here, so a Drawing they return has at least one shape. The
// NoDrawing thrown otherwise becomes WPGM_UNSUPPORTED in guarded.
Drawing modelOf(wpg::drawing::Drawing drawing) {
    if (drawing.shapeCount() == 0) throw wpgrender::NoDrawing("no drawing in it: no shape records");
    auto model = std::make_shared<Drawing::Model>();
    model->drawing = std::move(drawing);
    return Drawing(std::move(model));
}

// The vector formats return early: they use none of the options and leave the width and height of
// the result as they were initialised. Resolution, size, transparency and the byte budget apply to
// the raster formats.
RenderedDrawing render(const Drawing &drawing, RenderFormat format, const RenderOptions &options,
                       const wpgrender::BitmapSource &bitmaps) {
    const wpg::drawing::Drawing &model = drawing.model().drawing;
    RenderedDrawing rendered;
    if (format == RenderFormat::Svg || format == RenderFormat::Pdf) {
        rendered.bytes =
            wpgrender::renderVector(model,
                                    format == RenderFormat::Svg ? wpgrender::VectorFormat::Svg
                                                                : wpgrender::VectorFormat::Pdf,
                                    bitmaps);
        return rendered;
    }
    // Worked out once, so that the size reported to the caller is the size rendered.
    const wpgrender::RasterSize size =
        wpgrender::rasterSize(model, options.dpi, options.width, options.height);
    wpgrender::RasterOptions raster;
    raster.transparent = options.transparent;
    raster.maxBytes = options.maxBytes;
    rendered.width = size.width;
    rendered.height = size.height;
    rendered.bytes = format == RenderFormat::Rgba
                         ? wpgrender::renderRgba(model, size, bitmaps, raster)
                         : wpgrender::renderPng(model, size, bitmaps, raster);
    return rendered;
}

} // namespace

Drawing readDrawing(const std::string &file) {
    return modelOf(wpgrender::readDrawingFile(file));
}

Drawing readDrawing(const View &view) {
    return modelOf(wpgrender::readDrawingView(view));
}

// The empty bitmap source makes the renderer leave placed bitmaps out; shapes and text are drawn
// as usual.
RenderedDrawing renderDrawing(const Drawing &drawing, RenderFormat format,
                              const RenderOptions &options) {
    return render(drawing, format, options, {});
}

// The file must be the one the drawing was read from, because its bitmaps are found by their
// position among that file's pictures.
RenderedDrawing renderDrawing(const Drawing &drawing, RenderFormat format,
                              const RenderOptions &options, const Filter &filter,
                              const std::string &file) {
    // Listed once, not for each bitmap. The callback captures by reference, which holds because
    // render finishes before these locals go.
    const FileContents contents = listPictures(file);
    const wpgrender::BitmapSource bitmaps = [&](uint32_t index, Image &image) {
        // Bitmap indexes count from 0, the filter's pictures from 1: index 0 loads picture 1. With
        // three pictures, index 3 becomes picture 4 and is refused before the list is accessed.
        const int picture = static_cast<int>(index) + 1;
        if (static_cast<size_t>(picture) > contents.pictures.size()) return false;
        if (!contents.pictures[index].loadable()) return false;
        try {
            image = filter.load(file, contents, picture);
        } catch (const Error &) {
            // A picture that fails to load costs the drawing that one bitmap, not the whole
            // render. Exceptions of other kinds, such as std::bad_alloc, still pass through.
            return false;
        }
        return true;
    };
    return render(drawing, format, options, bitmaps);
}

} // namespace wpghost

namespace {

// A caller may pass no error record and rely on the returned status. A long reason is cut to
// WPGM_REASON_BYTES - 1 bytes, leaving room for the terminator.
void fail(WpgmError *error, int32_t status, const std::string &reason) {
    if (error == nullptr) return;
    error->status = status;
    error->filterStatus = 1;
    const size_t length = std::min(reason.size(), size_t{WPGM_REASON_BYTES - 1});
    std::memcpy(error->reason, reason.data(), length);
    error->reason[length] = '\0';
}

// The view of a WPG file's bytes (stream 0) or of a document's stream, as
// a WPG file. Fills `error` and returns a status other than WPGM_OK when
// there is no such stream.
struct StreamView {
    // The view's first range points into this vector when a document's stream is chosen. It is
    // declared before the view so that it is destroyed after it, and it must not be resized while
    // the view exists.
    std::vector<uint8_t> header;
    std::unique_ptr<wpghost::View> view;
};

int32_t streamView(const void *bytes, size_t size, int32_t stream, StreamView &out,
                   WpgmError *error) {
    std::vector<KrnViewRange> ranges;
    if (stream == 0) {
        ranges.push_back({KRN_VIEW_MEMORY, bytes, -1, nullptr, 0, size});
    } else {
        // Any stream other than 0, negative ones included, needs a document, so this is checked
        // before the number itself.
        if (wpghost::identifyBytes(bytes, size).kind != wpghost::WordPerfectFile::Document) {
            fail(error, WPGM_UNSUPPORTED,
                 "not a WordPerfect document: stream " + std::to_string(stream) +
                     " names a stream of a document's graphics");
            return WPGM_UNSUPPORTED;
        }
        const wpghost::Document document = wpghost::readDocument(bytes, size);
        // Streams are numbered from 1, since 0 means the bytes themselves. With two streams, 2
        // selects streams[1] and 3 is refused.
        if (stream < 0 || static_cast<size_t>(stream) > document.streams.size()) {
            fail(error, WPGM_BAD_ARGUMENT,
                 "there is no stream " + std::to_string(stream) + " among " +
                     std::to_string(document.streams.size()));
            return WPGM_BAD_ARGUMENT;
        }
        // A document's stream is presented as a file by putting a made header in front of it. The
        // second range refers to the caller's bytes in place, so they must stay valid as long as
        // the view is used.
        out.header = wpghost::streamHeader();
        const wpghost::DocumentStream &chosen = document.streams[size_t(stream - 1)];
        ranges.push_back({KRN_VIEW_MEMORY, out.header.data(), -1, nullptr, 0, out.header.size()});
        ranges.push_back({KRN_VIEW_MEMORY, bytes, -1, nullptr, chosen.offset, chosen.size});
    }
    out.view = std::make_unique<wpghost::View>(ranges);
    return WPGM_OK;
}

// Runs `call`, turning what it throws into the memory API's statuses.
template <typename Call>
int32_t guarded(WpgmError *error, Call call) {
    // The first matching handler wins, so the kinds with a status of their own stand before the
    // general one. A status the call returns passes through unchanged; the call has then filled
    // the error itself.
    try {
        return call();
    } catch (const std::bad_alloc &) {
        fail(error, WPGM_NO_MEMORY, "out of memory");
        return WPGM_NO_MEMORY;
    } catch (const wpgrender::NoDrawing &problem) {
        fail(error, WPGM_UNSUPPORTED, problem.what());
        return WPGM_UNSUPPORTED;
    } catch (const wpgrender::TooLarge &problem) {
        fail(error, WPGM_TOO_LARGE, problem.what());
        return WPGM_TOO_LARGE;
    } catch (const std::exception &problem) {
        // A damaged drawing, or a document whose index is refused.
        fail(error, WPGM_DAMAGED, problem.what());
        return WPGM_DAMAGED;
    }
}

} // namespace

// Once the arguments pass, the output is emptied, so a later failure leaves no bytes in it. On
// success the caller owns the bytes and releases them with wpgrFree.
extern "C" int32_t wpgrRender(const void *bytes, size_t size, int32_t stream, int32_t format,
                              const WpgrOptions *options, WpgrOutput *output, WpgmError *error) {
    // The range check also covers the cast to RenderFormat below, which relies on both
    // enumerations using the same values.
    if (bytes == nullptr || output == nullptr || format < WPGR_RGBA || format > WPGR_PDF) {
        fail(error, WPGM_BAD_ARGUMENT, "a null pointer or a format not listed");
        return WPGM_BAD_ARGUMENT;
    }
    *output = {};
    return guarded(error, [&] {
        StreamView view;
        if (const int32_t status = streamView(bytes, size, stream, view, error); status != WPGM_OK)
            return status;
        const wpghost::Drawing drawing = wpghost::readDrawing(*view.view);
        wpghost::RenderOptions chosen;
        // Without options the defaults of RenderOptions stand, and a dpi of 0 or less keeps the
        // default too. The byte budget cannot be set from here.
        if (options != nullptr) {
            if (options->dpi > 0) chosen.dpi = options->dpi;
            chosen.width = options->width;
            chosen.height = options->height;
            chosen.transparent = options->transparent != 0;
        }
        // This overload takes no filter, so bitmaps placed in the drawing are left out of the
        // result.
        const wpghost::RenderedDrawing rendered =
            wpghost::renderDrawing(drawing, static_cast<wpghost::RenderFormat>(format), chosen);
        // The extra byte keeps the request above zero, so null can only mean failure. It is not
        // counted in the size reported.
        auto *copy = static_cast<uint8_t *>(std::malloc(rendered.bytes.size() + 1));
        if (copy == nullptr) throw std::bad_alloc();
        std::memcpy(copy, rendered.bytes.data(), rendered.bytes.size());
        *output = {copy, rendered.bytes.size(), rendered.width, rendered.height};
        return int32_t{WPGM_OK};
    });
}

// Takes the same path as wpgrRender up to the read drawing, then reports its figures without
// rendering. A stream with no shapes fails with WPGM_UNSUPPORTED; it is not described as having
// zero.
extern "C" int32_t wpgrDescribe(const void *bytes, size_t size, int32_t stream,
                                WpgrDrawing *drawing, WpgmError *error) {
    if (bytes == nullptr || drawing == nullptr) {
        fail(error, WPGM_BAD_ARGUMENT, "a null pointer");
        return WPGM_BAD_ARGUMENT;
    }
    *drawing = {};
    return guarded(error, [&] {
        StreamView view;
        if (const int32_t status = streamView(bytes, size, stream, view, error); status != WPGM_OK)
            return status;
        const wpghost::Drawing read = wpghost::readDrawing(*view.view);
        *drawing = {read.pageWidth(), read.pageHeight(), static_cast<uint32_t>(read.shapes()),
                    read.skippedRecords()};
        return int32_t{WPGM_OK};
    });
}

// Emptying the output afterwards makes a second call on it harmless, as free then gets null.
extern "C" void wpgrFree(WpgrOutput *output) {
    if (output == nullptr) return;
    std::free(output->bytes);
    *output = {};
}
