// Writes the seed corpus of the fuzz targets: valid files of every depth and
// length form, every opcode, repeat-row cases and a few damaged files, built
// with the project's own file builder; the load target's seeds carry load
// options in their tail, the round-trip targets' seeds are images, the
// encoder target's are rows with the sizes of the rooms lent.
//
//   wpg_corpus_builder DIR           writes DIR/<target> for every target
//   wpg_corpus_builder --check DIR   fails unless DIR holds exactly those files
#include "drawing_seeds.hpp"
#include "load_fault_plan.hpp"
#include "load_options.hpp"
#include "roundtrip_input.hpp"
#include "wp_document_builder.hpp"
#include "wpg2_seeds.hpp"
#include "wpg_builder.hpp"
#include "wpg_filter.h"
#include "wpg_row_length.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace wpgtest;
namespace fs = std::filesystem;

namespace {

using Corpus = std::map<std::string, Bytes>; // "target/name" -> bytes

const char *const kTargets[] = {
    "info",           "load",        "roundtrip",      "roundtrip_stretches",
    "encoder",        "load_faults", "read_ahead",     "picture_list",
    "document_index", "drawing",     "drawing_render", "wpg2"};

struct File {
    std::string name;
    Bytes bytes;
};

std::vector<Rgb> grey(int count) {
    std::vector<Rgb> entries;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / (count > 1 ? count - 1 : 1));
        entries.push_back({v, v, v});
    }
    return entries;
}

// Rows of `rowBytes` bytes with some runs and some literals.
std::vector<Bytes> someRows(size_t rowBytes, int count) {
    std::vector<Bytes> rows;
    for (int r = 0; r < count; ++r) {
        Bytes row(rowBytes);
        for (size_t x = 0; x < rowBytes; ++x)
            row[x] =
                static_cast<uint8_t>(x < rowBytes / 2 ? r * 17 : x * 29 + static_cast<size_t>(r));
        rows.push_back(row);
    }
    return rows;
}

size_t rowBytes(uint16_t width, uint16_t depth) {
    return wpgRowLength(width, depth);
}

Bytes image(uint16_t width, uint16_t height, uint16_t depth, const Bytes &coded,
            LengthForm bitmapForm = LengthForm::Long,
            LengthForm colormapForm = LengthForm::Shortest, bool secondForm = false) {
    WpgBuilder file;
    file.header().start(width, height);
    const int colors = depth == 1 ? 2 : depth == 4 ? 16 : 256;
    file.colormap(0, grey(colors), colormapForm);
    if (secondForm) {
        file.bitmap2(width, height, depth, coded, 75, 75);
    } else {
        file.bitmap(width, height, depth, coded, 300, 150, bitmapForm);
    }
    return file.end().bytes();
}

std::vector<File> wpgFiles() {
    std::vector<File> files;
    // Every depth, and the bitmap record in every length form it fits.
    for (uint16_t depth : {1, 4, 8}) {
        for (uint16_t width : {1, 9, 33}) {
            const Bytes coded = literalRows(someRows(rowBytes(width, depth), 5));
            const std::string base = "d" + std::to_string(depth) + "-w" + std::to_string(width);
            files.push_back({base + "-long", image(width, 5, depth, coded)});
            files.push_back({base + "-word", image(width, 5, depth, coded, LengthForm::Word)});
            if (coded.size() + 10 < 255) {
                files.push_back(
                    {base + "-short", image(width, 5, depth, coded, LengthForm::Short)});
            }
            files.push_back({base + "-bitmap2", image(width, 5, depth, coded, LengthForm::Long,
                                                      LengthForm::Shortest, true)});
        }
    }
    files.push_back({"d8-colormap-long", image(4, 2, 8, literalRows(someRows(4, 2)),
                                               LengthForm::Long, LengthForm::Long)});
    files.push_back({"d4-colormap-word", image(4, 2, 4, literalRows(someRows(2, 2)),
                                               LengthForm::Long, LengthForm::Word)});

    // Each opcode, in a depth-8 image of rows of 8 bytes.
    const std::pair<const char *, Bytes> codes[] = {
        {"literal", {0x08, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"literal-split", {0x03, 1, 2, 3, 0x05, 4, 5, 6, 7, 8}},
        {"repeat", {0x88, 0x42}},
        {"repeat-one", {0x81, 1, 0x81, 2, 0x86, 3}},
        {"repeat-max", {0xFF, 0x11}}, // 127 bytes: runs past the row
        {"fill", {0x80, 0x08}},
        {"fill-zero", {0x80, 0x00, 0x80, 0x08}},
        {"fill-long", {0x80, 0xFF}},
        {"literal-max", Bytes(128, 0x7F)},
        {"overrun-middle", {0x86, 9, 0x86, 9, 0x88, 1}},
    };
    for (const auto &[name, row] : codes) {
        Bytes coded = row;
        const Bytes second{0x88, 0x01};
        coded.insert(coded.end(), second.begin(), second.end());
        files.push_back({std::string("op-") + name, image(8, 2, 8, coded)});
    }

    // Repeat-row codes: at the start of a row, inside a row, carried past the
    // last row, a count of zero, and in the first row.
    const std::pair<const char *, Bytes> repeats[] = {
        {"rows-at-start", {0x04, 1, 2, 3, 4, 0x00, 0x02, 0x84, 9}},
        {"rows-mid-row", {0x04, 1, 2, 3, 4, 0x02, 7, 8, 0x00, 0x01, 0x84, 9}},
        {"rows-past-end", {0x04, 1, 2, 3, 4, 0x00, 0xFF}},
        {"rows-zero", {0x04, 1, 2, 3, 4, 0x00, 0x00, 0x84, 5, 0x84, 6, 0x84, 7}},
        {"rows-first", {0x00, 0x03, 0x84, 1}},
    };
    for (const auto &[name, coded] : repeats)
        files.push_back({std::string("repeat-") + name, image(4, 4, 8, coded)});

    // Other records in every length form before the bitmap, several colormaps.
    files.push_back({"records-all-forms", WpgBuilder()
                                              .header()
                                              .record(0x0F, {1, 0, 2, 0, 2, 0}, LengthForm::Short)
                                              .record(0x01, Bytes(40, 0x0B), LengthForm::Word)
                                              .record(0x02, Bytes(40, 0x10), LengthForm::Long)
                                              .colormap(250, grey(10))
                                              .colormap(2, grey(3))
                                              .colormap(5, {})
                                              .bitmap(2, 2, 4, {0x01, 0x12, 0x01, 0x34})
                                              .end()
                                              .bytes()});
    files.push_back({"size-zero-width", image(0, 3, 8, {})});
    files.push_back({"size-zero-height", image(7, 0, 8, {})});
    files.push_back({"size-wide-runs", image(1000, 2, 8,
                                             {0xFE, 1, 0xFE, 2, 0xFE, 3, 0xFE, 4, 0xFE, 5, 0xFE, 6,
                                              0xFE, 7, 0xF6, 8, 0x00, 0x01})});

    // Damaged files: the fuzzer starts near the edges of what is accepted.
    const Bytes good = image(8, 2, 8, literalRows(someRows(8, 2)));
    files.push_back({"bad-short-header", Bytes(good.begin(), good.begin() + 12)});
    files.push_back({"bad-truncated-rows", Bytes(good.begin(), good.end() - 6)});
    files.push_back({"bad-end-first", WpgBuilder().header().end().bitmap(1, 1, 8, {1, 1}).bytes()});
    files.push_back({"bad-depth-24", image(2, 2, 24, {0x06, 1, 2, 3, 4, 5, 6})});
    files.push_back(
        {"bad-length-past-end",
         WpgBuilder().header().recordWithLength(0x01, 0x7FFFFFFF, LengthForm::Long, {}).bytes()});
    return files;
}

// Options of a load, one variant per seed in turn, so that each path of the
// loader's set-up has a seed that reaches it.
std::vector<fuzz::LoadOptions> loadVariants() {
    std::vector<fuzz::LoadOptions> variants;
    fuzz::LoadOptions o;
    o.readBufferSize = 1;
    variants.push_back(o);
    o = {};
    o.readBufferSize = 7;
    o.flags = 1; // the caller set the descriptor up, with another height
    o.width = 40;
    o.height = 2;
    variants.push_back(o);
    o = {};
    o.failRow = 1;
    o.failValue = -3;
    variants.push_back(o);
    o = {};
    o.failAlloc = 2;
    variants.push_back(o);
    o = {};
    o.depthChoice = 4; // 24 bits per pixel asked for
    o.orderMode = 5;
    variants.push_back(o);
    o = {};
    o.depthChoice = 0x82; // 2 bits per pixel: refused
    variants.push_back(o);
    o = {};
    o.flags = 1;
    o.width = 0x3FFFFFFF; // a row buffer that cannot be had
    o.height = -1;
    variants.push_back(o);
    return variants;
}

std::vector<File> roundTripImages() {
    std::vector<File> images;
    const auto add = [&images](std::string name, fuzz::RoundTripImage image) {
        images.push_back({std::move(name), fuzz::writeRoundTripImage(image)});
    };
    const Bytes pixels{1, 2, 2, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 5};
    for (uint8_t depth = 0; depth < 3; ++depth) {
        for (uint16_t width : {0, 1, 13, 200}) {
            fuzz::RoundTripImage image;
            image.depthChoice = depth;
            image.width = width;
            image.height = 5;
            image.colorCount = 5 + (depth == 0 ? 2 : depth == 1 ? 16 : 256);
            image.paletteKind = 2;
            for (size_t i = 0; i < fuzz::RoundTripImage::kPaletteBytes; ++i)
                image.paletteBytes.push_back(static_cast<uint8_t>(i * 11));
            image.pixels = pixels;
            add("d" +
                    std::to_string(depth == 0   ? 1
                                   : depth == 1 ? 4
                                                : 8) +
                    "-w" + std::to_string(width),
                image);
        }
    }
    for (uint8_t kind : {0, 1}) {
        fuzz::RoundTripImage image;
        image.depthChoice = 0;
        image.width = 20;
        image.height = 3;
        image.colorCount = 7;
        image.paletteKind = kind;
        image.rowOrder = 1; // RowOrder 2
        image.pixels = {0x0F, 0xF0, 0xAA};
        add(kind == 0 ? "two-tone-black-first" : "two-tone-white-first", image);
    }
    // Large enough for several full output buffers.
    fuzz::RoundTripImage big;
    big.width = 4000;
    big.height = 40;
    big.colorCount = 261;
    big.pixels = pixels;
    add("buffers-several", big);
    for (uint8_t fault = 1; fault < static_cast<uint8_t>(fuzz::SaveFault::Count); ++fault) {
        fuzz::RoundTripImage image = big;
        image.fault = fault;
        image.faultAt = 2;
        image.faultBytes = 100;
        image.faultValue = -4;
        add("fault-" + std::to_string(fault), image);
    }
    fuzz::RoundTripImage tooWide;
    tooWide.depthChoice = 0x80 | 0x40 | 2;
    add("too-wide", tooWide);
    return images;
}

// Round trips of images grown by the stretch generator from a few recipe
// bytes: every depth, and large enough for tens of output blocks.
std::vector<File> stretchImages() {
    std::vector<File> images;
    for (uint8_t depth = 0; depth < 3; ++depth) {
        fuzz::RoundTripImage image;
        image.depthChoice = depth;
        image.width = depth == 2 ? 4000 : 16000;
        image.height = 200;
        image.colorCount = 5 + (depth == 0 ? 2 : depth == 1 ? 16 : 256);
        image.pixels = {27, 30, 0, 33, 24, 1, 45, 2, static_cast<uint8_t>(depth)};
        images.push_back({"grown-d" + std::to_string(depth == 0   ? 1
                                                     : depth == 1 ? 4
                                                                  : 8),
                          fuzz::writeRoundTripImage(image)});
    }
    fuzz::RoundTripImage shortWrite;
    shortWrite.width = 3000;
    shortWrite.height = 100;
    shortWrite.fault = static_cast<uint8_t>(fuzz::SaveFault::ShortWrite);
    shortWrite.faultAt = 4;
    shortWrite.faultBytes = 500;
    shortWrite.pixels = {28, 31, 34};
    images.push_back({"grown-short-write", fuzz::writeRoundTripImage(shortWrite)});
    return images;
}

// Inputs of the encoder target: flags, room sizes, the grown length, then
// the row (or the recipe it is grown from).
Bytes encoderInput(uint8_t flags, const std::vector<uint16_t> &rooms, uint16_t grownLength,
                   const Bytes &rest) {
    Bytes out = {flags, static_cast<uint8_t>(rooms.size() - 1)};
    for (uint16_t size : rooms)
        out.insert(out.end(), {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)});
    out.insert(out.end(),
               {static_cast<uint8_t>(grownLength), static_cast<uint8_t>(grownLength >> 8)});
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<File> encoderInputs() {
    // A full literal then a pair, runs of 126 and 127, a short literal.
    Bytes shapes;
    for (int k = 0; k < 125; ++k)
        shapes.push_back(static_cast<uint8_t>(k));
    shapes.insert(shapes.end(), {250, 250});
    shapes.insert(shapes.end(), 126, 7);
    shapes.insert(shapes.end(), 127, 8);
    for (int k = 0; k < 16; ++k)
        shapes.push_back(static_cast<uint8_t>(100 + k));
    Bytes row;
    for (int i = 0; i < 12; ++i)
        row.insert(row.end(), shapes.begin(), shapes.end());
    return {
        {"shapes", encoderInput(0, {504, 505, 631}, 0, row)},
        {"shapes-complement", encoderInput(1, {0, 700}, 0, row)},
        {"grown", encoderInput(2, {504, 1000, 33}, 60000, {27, 30, 0, 33, 24, 1})},
        {"grown-complement", encoderInput(3, {640}, 65535, {45, 2, 36})},
    };
}

// Inputs of the document index target: WordPerfect documents of one and of
// several index blocks, with and without graphics, and two broken chains.
std::vector<File> documentInputs() {
    const Bytes stream =
        WpgBuilder().start(4, 1).bitmap(4, 1, 8, literalRows({{1, 2, 3, 4}})).end().bytes();
    const Bytes vectors = WpgBuilder().start(4, 1).record(0x01, {0, 0, 1}).end().bytes();
    std::vector<File> inputs;
    inputs.push_back({"no-graphics", WpDocumentBuilder().packet(7, Bytes(17, 'f')).build().bytes});
    inputs.push_back({"one-stream", WpDocumentBuilder().stream(stream).build().bytes});
    WpDocumentBuilder several;
    for (uint16_t type : {7, 15, 12, 6, 2})
        several.packet(type, Bytes(type, static_cast<uint8_t>(type)));
    several.stream(stream).stream(vectors).stream({});
    BuiltDocument built = several.build();
    inputs.push_back({"two-blocks", built.bytes});
    Bytes loop = built.bytes;
    putLe32(loop, built.blocks[1] + 6, built.blocks[0]);
    inputs.push_back({"chain-loops", loop});
    Bytes past = built.bytes;
    putLe32(past, built.graphicsPacket + 2, 0xFFFFFFFF);
    inputs.push_back({"stream-past-the-end", past});
    return inputs;
}

// Bitmaps of both forms and mixed depths, colormaps between them, one of
// them cut short.
std::vector<File> severalPictures() {
    const Bytes one = literalRows({{0x5A}});
    Bytes mixed = WpgBuilder()
                      .header()
                      .start(8, 8)
                      .colormap(0, grey(16))
                      .bitmap(2, 1, 4, one)
                      .colormap(3, grey(2), LengthForm::Word)
                      .bitmap2(1, 1, 8, one)
                      .record(0x01, Bytes(4, 0x0B))
                      .bitmap(8, 1, 1, one, 96, 96, LengthForm::Short)
                      .end()
                      .bytes();
    mixed.push_back(0x29);
    Bytes overrun = WpgBuilder()
                        .header()
                        .bitmap(1, 1, 8, one)
                        .recordWithLength(REC_COLORMAP, 4, LengthForm::Shortest, {0, 0, 2, 0})
                        .bitmap(1, 1, 8, one)
                        .bitmap(1, 1, 24, one)
                        .bytes();
    overrun.push_back(0x03);
    return {{"several-pictures", mixed}, {"several-pictures-overrun", overrun}};
}

// Fault plans for the load-faults target's seeds: several read-buffer sizes,
// and picks that land on different calls.
fuzz::LoadFaultPlan faultPlan(size_t seed) {
    static constexpr uint16_t kBufferSizes[] = {4096, 1, 7, 64};
    fuzz::LoadFaultPlan plan;
    plan.readBufferSize = kBufferSizes[seed % std::size(kBufferSizes)];
    plan.shortReadPick = static_cast<uint16_t>(seed * 7 + 3);
    plan.shortReadBytes = static_cast<uint16_t>(seed * 5 + 1);
    plan.failReadPick = static_cast<uint16_t>(seed * 11 + 5);
    plan.failAllocPick = static_cast<uint8_t>(seed);
    plan.failSeekPick = static_cast<uint16_t>(seed * 3 + 1);
    return plan;
}

// Inputs of the read-ahead target: the file's shape (the far stretch, the
// near size, the far stretch's place and size, the size past them), then the
// operations: code % 6 gives a small, a middling or a large read, a seek from
// the start or from here, or the position.
Bytes readAheadInput(bool far, uint16_t nearSize, uint16_t farPlace, uint16_t farSize,
                     uint16_t pastEnd, const Bytes &operations) {
    Bytes out = {static_cast<uint8_t>(far ? 1 : 0)};
    for (uint16_t v : {nearSize, farPlace, farSize, pastEnd})
        out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    out.insert(out.end(), operations.begin(), operations.end());
    return out;
}

std::vector<File> readAheadInputs() {
    // Scan-sized reads across the first buffer's end, a seek back into it
    // and past it, a read past the end of the file.
    const Bytes scan = {0, 1, 0, 2, 1, 0xF0, 0x3F, 0,    16,   5, 3,    2,    3,
                        0, 0, 2, 3, 4, 0xF8, 0,    39,   4,    4, 0x00, 0x01, 0,
                        2, 5, 3, 3, 0, 2,    1,    0xFF, 0xFF, 0, 39,   5};
    // Large reads that go to the caller's memory between buffered ones.
    const Bytes large = {2,    0x00, 0x00, 0, 3, 2,    0x10, 0x20, 5, 1, 0x40,
                         0x00, 3,    0,    0, 2, 0xFF, 0x7F, 0,    7, 5};
    // Around 2^31 - 1: jumps from here, reads across it, the position there.
    const Bytes far = {0x84, 7, 0,    0,    20, 5,    3, 9,  0xF0, 0,  30, 1, 0x00, 0x50, 5,
                       4,    0, 0x10, 0x00, 5,  0x84, 9, 20, 0,    30, 3,  7, 0x10, 5};
    return {
        {"scan-sizes", readAheadInput(false, 40000, 0, 0, 100, scan)},
        {"large-reads", readAheadInput(false, 60000, 0, 0, 0, large)},
        {"far-stretch", readAheadInput(true, 300, 30000, 40000, 50, far)},
    };
}

Corpus buildCorpus() {
    Corpus corpus;
    const std::vector<File> files = wpgFiles();
    const std::vector<fuzz::LoadOptions> variants = loadVariants();
    for (size_t i = 0; i < files.size(); ++i) {
        corpus["info/" + files[i].name] = files[i].bytes;
        Bytes plain = files[i].bytes;
        fuzz::appendLoadOptions(plain, fuzz::LoadOptions{});
        corpus["load/" + files[i].name] = plain;
        Bytes varied = files[i].bytes;
        fuzz::appendLoadOptions(varied, variants[i % variants.size()]);
        corpus["load/" + files[i].name + "-options" + std::to_string(i % variants.size())] = varied;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        Bytes planned = files[i].bytes;
        faultPlan(i).appendTo(planned);
        corpus["load_faults/" + files[i].name] = planned;
    }
    for (const File &input : readAheadInputs())
        corpus["read_ahead/" + input.name] = input.bytes;
    for (const File &image : roundTripImages())
        corpus["roundtrip/" + image.name] = image.bytes;
    for (const File &image : stretchImages())
        corpus["roundtrip_stretches/" + image.name] = image.bytes;
    for (const File &input : encoderInputs())
        corpus["encoder/" + input.name] = input.bytes;
    for (const File &input : documentInputs())
        corpus["document_index/" + input.name] = input.bytes;
    for (const auto &[name, bytes] : fuzz::wpg2Seeds())
        corpus["wpg2/" + name] = bytes;
    // The picture list takes every file, its last byte choosing where the view's
    // ranges are cut, and files of several pictures.
    for (size_t i = 0; i < files.size(); ++i) {
        Bytes cut = files[i].bytes;
        cut.push_back(static_cast<uint8_t>(i * 37));
        corpus["picture_list/" + files[i].name] = cut;
    }
    for (const File &file : severalPictures())
        corpus["picture_list/" + file.name] = file.bytes;
    // The render target's last byte picks the page's size.
    for (const auto &[name, bytes] : fuzz::drawingSeeds()) {
        corpus["drawing/" + name] = bytes;
        Bytes sized = bytes;
        sized.push_back(static_cast<uint8_t>(name.size() * 7));
        corpus["drawing_render/" + name] = sized;
    }
    return corpus;
}

Bytes readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int check(const Corpus &corpus, const fs::path &dir) {
    int problems = 0;
    for (const auto &[name, bytes] : corpus) {
        if (!fs::exists(dir / name) || readFile(dir / name) != bytes) {
            std::fprintf(stderr, "seed %s is missing or out of date\n", name.c_str());
            ++problems;
        }
    }
    for (const char *target : kTargets) {
        if (!fs::is_directory(dir / target)) continue;
        for (const auto &entry : fs::directory_iterator(dir / target)) {
            const std::string name = std::string(target) + "/" + entry.path().filename().string();
            if (corpus.count(name) == 0) {
                std::fprintf(stderr, "seed %s is not made by the corpus builder\n", name.c_str());
                ++problems;
            }
        }
    }
    if (problems != 0) std::fprintf(stderr, "rebuild the corpus with wpg_corpus_builder\n");
    return problems == 0 ? 0 : 1;
}

int write(const Corpus &corpus, const fs::path &dir) {
    for (const char *target : kTargets) {
        fs::remove_all(dir / target);
        fs::create_directories(dir / target);
    }
    for (const auto &[name, bytes] : corpus) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
    }
    std::printf("wrote %zu seeds under %s\n", corpus.size(), dir.string().c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return check(buildCorpus(), argv[2]);
    if (argc == 2 && argv[1][0] != '-') return write(buildCorpus(), argv[1]);
    std::fprintf(stderr, "usage: %s DIR | --check DIR\n", argv[0]);
    return 2;
}
