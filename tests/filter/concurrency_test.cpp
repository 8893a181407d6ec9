// Loads and saves of different files on many threads at once, through the
// real kernel layer and real files: the filter keeps no state outside a
// call, so every thread must get exactly the result it would get alone. Run
// under ThreadSanitizer, this also shows that no two calls share memory.
#include "wpg_filter.h"
#include "wpg_kernel.h"
#include "wpg_kernel_host.h"
#include "wpg_row_length.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 8;
// Twelve rounds take each thread through the three depths four times. Its depth-1 rounds lie three
// apart, so they alternate between even and odd, and both orders of black and white occur.
constexpr int kRounds = 12;

// makeImage, save and keepRow all size their rows here, so that what is written, served and kept
// has one length. The casts turn a negative width or depth into a huge one; pass none.
size_t rowBytes(int32_t width, int32_t depth) {
    return wpgRowLength(static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
}

// An image in the host's hands: rows of packed pixels and a palette of
// 4-byte entries (blue, green, red, 0).
struct Image {
    int32_t width = 0, height = 0, depth = 0;
    std::vector<std::vector<uint8_t>> rows;
    // Where the entries begin depends on who filled the image: at byte 8 after makeImage, at byte
    // 0 after load. Two palettes can therefore be compared byte for byte only when both came from
    // load.
    std::vector<uint8_t> palette;
    int32_t colorCount = 0;
};

// Depends on nothing but its arguments, so a failure can be repeated from the thread and round.
// Rounds stay below 17, so no two images share a width: thread 1, round 0 gives 46, while thread 0
// ends at 40. A mix-up between two made images would show in the size alone.
Image makeImage(int thread, int round) {
    static constexpr int32_t kDepths[] = {1, 4, 8};
    Image image;
    image.depth = kDepths[(thread + round) % 3];
    image.width = 29 + 17 * thread + round;
    image.height = 40 + 3 * round + thread;
    image.colorCount = image.depth == 1 ? 2 : image.depth == 4 ? 16 : 256;
    // Room for all 256 entries at every depth (1032 bytes); those past colorCount stay zero.
    image.palette.assign(8 + 4 * 256, 0);
    for (int k = 0; k < image.colorCount; ++k) {
        uint8_t *entry = &image.palette[8 + 4 * static_cast<size_t>(k)];
        // Depth 1 in both orders of black and white, the others in colour.
        const bool white = (k == 0) == (round % 2 == 0);
        entry[0] = static_cast<uint8_t>(image.depth == 1 ? (white ? 255 : 0) : k * 7 + thread);
        entry[1] = static_cast<uint8_t>(image.depth == 1 ? entry[0] : k * 3 + round);
        // Above depth 1, 255 - k differs for every entry, so no two indices share a colour and a
        // changed index cannot go unnoticed in roundTrip.
        entry[2] = static_cast<uint8_t>(image.depth == 1 ? entry[0] : 255 - k);
    }
    const size_t n = rowBytes(image.width, image.depth);
    for (int32_t r = 0; r < image.height; ++r) {
        std::vector<uint8_t> row(n);
        // The left half keeps one value for four rows at a time (r / 4). In the right half
        // neighbouring bytes differ by 31 modulo 256, so no two are equal.
        for (size_t x = 0; x < n; ++x) {
            // Runs in the left half, varied bytes in the right.
            row[x] =
                static_cast<uint8_t>(x < n / 2 ? r / 4 + thread : x * 31 + static_cast<size_t>(r));
        }
        image.rows.push_back(row);
    }
    return image;
}

// The host side of a save: serves the image's rows through the conversion
// functions, with everything reached through ConvertParam1.
struct SaveHost {
    // Not owned; the image must outlive the call to save.
    const Image *image;
    BitmapDescriptor bitmap{};
    BitmapDescriptor converted{};
    std::vector<uint8_t> row;
};

// Lends pointers into the SaveHost and its image and allocates nothing, so end has nothing to
// release. All of them stay valid until save returns.
int32_t begin(BitmapDescriptor *, BitmapDescriptor **converted, int32_t, uintptr_t *,
              uint8_t **rowBuffer, int32_t, uintptr_t param1, uintptr_t, uint8_t **colorTable) {
    auto &host = *reinterpret_cast<SaveHost *>(param1);
    *converted = &host.converted;
    *rowBuffer = host.row.data();
    *colorTable = const_cast<uint8_t *>(host.image->palette.data());
    return STATUS_OK;
}

int32_t convertRow(BitmapDescriptor *, BitmapDescriptor *, uint8_t *rowBuffer, int32_t index,
                   int32_t, uintptr_t, uintptr_t param1, uintptr_t, uint8_t *) {
    auto &host = *reinterpret_cast<SaveHost *>(param1);
    // The checked at() throws on an index outside the image, a negative one included, instead of
    // reading stray memory.
    const std::vector<uint8_t> &row = host.image->rows.at(static_cast<size_t>(index));
    std::copy(row.begin(), row.end(), rowBuffer);
    return STATUS_OK;
}

int32_t end(BitmapDescriptor *, BitmapDescriptor **, uintptr_t *, uint8_t **, uint8_t **) {
    return 1;
}

int32_t save(const Image &image, const std::string &path) {
    // The host lives on this stack frame and is reached through ConvertParam1 as an integer, so it
    // must not move or go away before fltSave returns.
    SaveHost host{&image, {}, {}, std::vector<uint8_t>(rowBytes(image.width, image.depth) + 1)};
    host.bitmap.Width = image.width;
    host.bitmap.Height = image.height;
    host.bitmap.BitsPerPixel = image.depth;
    // Copied only after width, height and depth are set; the colour count and resolutions then go
    // into the converted descriptor alone.
    host.converted = host.bitmap;
    host.converted.ColorCount = image.colorCount;
    host.converted.XResolution = 96;
    host.converted.YResolution = 72;
    SaveRequest request{};
    request.FileName = path.c_str();
    request.Bitmap = &host.bitmap;
    request.BitsPerPixel = image.depth;
    request.ConvertParam1 = reinterpret_cast<uintptr_t>(&host);
    request.ConvertBegin = begin;
    request.ConvertRow = convertRow;
    request.ConvertEnd = end;
    return fltSave(&request);
}

// Copies the row, since the image has to keep it after the callback returns. Rows are appended in
// the order the calls come, so the comparisons by row number rely on that order.
int32_t keepRow(uintptr_t context, BitmapDescriptor *bitmap, uint8_t *row, int32_t, int32_t,
                int32_t, uintptr_t) {
    auto &image = *reinterpret_cast<Image *>(context);
    const size_t n = rowBytes(bitmap->Width, bitmap->BitsPerPixel);
    image.rows.emplace_back(row, row + n);
    return STATUS_OK;
}

// Loads a file into an Image; its palette in the loader's 4-byte entries,
// without the 8 leading bytes of a colour table.
int32_t load(const std::string &path, Image &image, uint32_t readBufferSize) {
    BitmapDescriptor bitmap{};
    bitmap.BitsPerPixel = 8;
    LoadRequest request{};
    request.FileName = path.c_str();
    request.Bitmap = &bitmap;
    request.RowCallback = keepRow;
    request.CallbackContext = reinterpret_cast<uintptr_t>(&image);
    request.ReadBufferSize = readBufferSize;
    // The fields below are copied whatever the status, so callers check the status before they use
    // the image. Pass a fresh Image, because keepRow adds to the rows already there.
    const int32_t status = fltLoad(&request);
    image.width = bitmap.Width;
    image.height = bitmap.Height;
    image.depth = bitmap.BitsPerPixel;
    image.colorCount = bitmap.ColorCount;
    if (bitmap.ColorCount > 0) {
        // The size counts entries of 4 bytes, so 16 colours copy 64 bytes. The copy must come
        // before the release, after which this pointer is no longer used.
        const uint8_t *entries = krnPaletteEntries(bitmap.Palette);
        image.palette.assign(entries,
                             entries + 4 * static_cast<size_t>(krnPaletteSize(bitmap.Palette)));
        krnReleasePalette(bitmap.Palette);
    }
    return status;
}

int32_t describe(const std::string &path, ImageInfo &info) {
    const int32_t file = krnOpen(path.c_str(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    if (file < 0) return STATUS_OPEN_FAILED;
    InfoRequest request{};
    request.FileHandle = file;
    request.Info = &info;
    // The status is held until the handle is closed, so a failed description does not leave the
    // file open.
    const int32_t status = fltInfo(&request);
    krnClose(file);
    return status;
}

// The colour of pixel x of a row, as blue, green, red.
std::array<uint8_t, 3> colour(const std::vector<uint8_t> &row, const uint8_t *palette,
                              int32_t depth, size_t x) {
    // The leftmost pixel sits in the highest bits. At depth 4, pixel 5 is the low half of byte 2;
    // at depth 1, pixel 10 is byte 1 shifted right by 5. The index is not checked against the
    // palette, which must point at its first entry and cover it.
    unsigned index = depth == 8   ? row[x]
                     : depth == 4 ? (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F
                                  : (row[x / 8] >> (7 - x % 8)) & 1;
    const uint8_t *entry = palette + 4 * index;
    return {entry[0], entry[1], entry[2]};
}

// Saves, describes and loads one image, and says what differs.
std::string roundTrip(const Image &image, const std::string &path, uint32_t readBufferSize) {
    if (save(image, path) != STATUS_OK) return "save of " + path + " failed";
    ImageInfo info{};
    if (describe(path, info) != STATUS_OK || info.Width != image.width ||
        info.Height != image.height || info.BitsPerPixel != image.depth) {
        return "the description of " + path + " differs";
    }
    Image back;
    const int32_t status = load(path, back, readBufferSize);
    if (status != STATUS_OK) return "load of " + path + " gave " + std::to_string(status);
    // The row count is checked here because the pixel loop indexes back.rows by the original's row
    // numbers.
    if (back.width != image.width || back.height != image.height || back.depth != image.depth ||
        back.rows.size() != image.rows.size()) {
        return "the size of " + path + " came back different";
    }
    if (back.colorCount != image.colorCount) return "the colour count of " + path + " differs";
    // Same colour for every pixel: at depth 1 the stored bits may be the
    // complement, with the palette to match.
    for (size_t r = 0; r < image.rows.size(); ++r) {
        // Stops at the width, so spare bits in a row's last byte are not compared.
        for (size_t x = 0; x < static_cast<size_t>(image.width); ++x) {
            if (colour(image.rows[r], image.palette.data() + 8, image.depth, x) !=
                colour(back.rows[r], back.palette.data(), back.depth, x)) {
                return path + ": pixel " + std::to_string(x) + " of row " + std::to_string(r) +
                       " changed colour";
            }
        }
    }
    // Reached only on success; after a failure the file stays until the temporary directory is
    // removed.
    fs::remove(path);
    return {};
}

// The real files made elsewhere that load, as a thread loads them alone.
struct Reference {
    std::string path;
    Image image;
};

std::vector<Reference> sampleReferences() {
    std::vector<Reference> references;
    const fs::path samples = WPG_SAMPLES_DIR;
    for (const char *name : {"graphicsmagick/input1_4.wpg", "graphicsmagick/input1_8_1.wpg"}) {
        Reference reference{(samples / name).string(), {}};
        if (!fs::exists(reference.path)) continue;
        const int32_t status = load(reference.path, reference.image, 4096);
        // EXPECT rather than ASSERT, which needs a function returning void. A sample that fails to
        // load is reported once here and left out of the threads' work.
        EXPECT_EQ(status, STATUS_OK) << reference.path;
        if (status == STATUS_OK) references.push_back(reference);
    }
    return references;
}

// Compares whole rows, spare bits included, which suits two loads of the same file.
bool sameImage(const Image &a, const Image &b) {
    return a.width == b.width && a.height == b.height && a.depth == b.depth &&
           a.colorCount == b.colorCount && a.rows == b.rows && a.palette == b.palette;
}

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp replaces the X's in place, so it needs a writable string; path_ stays empty if
        // it fails.
        std::string pattern = (fs::temp_directory_path() / "wpg-concurrency-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

TEST(Concurrency, LoadsAndSavesOnManyThreadsGiveWhatEachGivesAlone) {
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const std::vector<Reference> references = sampleReferences();
    if (references.empty()) std::printf("no sample files: threads load only their own files\n");

    // One list per thread, all created before the threads start, so each thread appends to its own
    // without a lock.
    std::vector<std::vector<std::string>> failures(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Start together, so that the calls overlap.
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const std::string path =
                    (directory.path() / (std::to_string(t) + "-" + std::to_string(round) + ".wpg"))
                        .string();
                // Runs from 1 byte (thread 0, round 0) to 11680 (thread 7, round 11), so refills
                // fall at many different places in the files.
                const uint32_t readBufferSize = 1u + static_cast<uint32_t>(t * 97 + round * 1000);
                std::string failure = roundTrip(makeImage(t, round), path, readBufferSize);
                if (!failure.empty()) failures[static_cast<size_t>(t)].push_back(failure);
                // All threads read these same files, and with buffer sizes other than the
                // reference load's 4096, so the result must not depend on the size either.
                for (const Reference &reference : references) {
                    Image image;
                    if (load(reference.path, image, readBufferSize) != STATUS_OK ||
                        !sameImage(image, reference.image)) {
                        failures[static_cast<size_t>(t)].push_back(reference.path +
                                                                   " loaded differently");
                    }
                }
            }
        });
    }
    // Joining comes before the failures are read and before the directory is removed.
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (const std::string &failure : failures[static_cast<size_t>(t)])
            ADD_FAILURE() << "thread " << t << ": " << failure;
    }
}

} // namespace
