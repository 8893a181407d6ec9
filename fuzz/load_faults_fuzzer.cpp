// The loader and the information query against a kernel that fails: each
// input is loaded once cleanly, then again with one fault at a time (a short
// read, a failing read, a failing allocation, a failing open, a failing seek)
// on a call the clean load makes. A faulted load either gives what the clean load gave, or fails
// with the status its fault explains, having delivered only rows that the
// clean load delivered in the same places. Every load releases every block
// and handle it took, once. The information query on the same file, under a
// short read, a failing read and a failing seek, either answers as it did on
// the clean kernel or fails with STATUS_BAD_FORMAT and leaves the record as
// the host gave it.
//
// Input: the file, then the fault plan in its last bytes (load_fault_plan.hpp).
#include "fuzz_support.hpp"
#include "header_scan.hpp"
#include "load_fault_plan.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A file that decodes to more row bytes than this is left to the load target,
// so that each input's six loads stay quick.
constexpr uint64_t kMostImageBytes = 4u << 20;
constexpr uint32_t kMaxAlloc = 16u << 20;
constexpr char kName[] = "in.wpg";

// One delivered row, as a hash of its bytes, its index and its flags.
using RowPrint = uint64_t;

struct Outcome {
    int32_t status = 0;
    BitmapDescriptor descriptor{};
    std::vector<RowPrint> rows;
    std::vector<uint8_t> palette; // the entries of the palette made, if any
};

struct Calls {
    std::vector<uint32_t> readCounts; // the count each krnRead asked for
    int allocs = 0;
    int seeks = 0;
};

uint32_t rowLength(const BitmapDescriptor &bitmap) {
    return bitmap.Width > 0 ? wpgRowLength(static_cast<uint32_t>(bitmap.Width),
                                           static_cast<uint32_t>(bitmap.BitsPerPixel))
                            : 0;
}

int32_t printRow(uintptr_t context, BitmapDescriptor *bitmap, uint8_t *row, int32_t flags,
                 int32_t index, int32_t, uintptr_t) {
    uint64_t hash = 0xCBF29CE484222325u; // FNV-1a
    const auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 0x100000001B3u; };
    const uint32_t length = rowLength(*bitmap);
    for (uint32_t i = 0; i < length; ++i)
        mix(row[i]);
    for (int shift = 0; shift < 32; shift += 8) {
        mix(static_cast<uint8_t>(static_cast<uint32_t>(index) >> shift));
        mix(static_cast<uint8_t>(static_cast<uint32_t>(flags) >> shift));
    }
    reinterpret_cast<Outcome *>(context)->rows.push_back(hash);
    return STATUS_OK;
}

Outcome load(uint16_t readBufferSize) {
    Outcome outcome;
    outcome.descriptor.BitsPerPixel = 8;
    LoadRequest request{};
    request.FileName = kName;
    request.Bitmap = &outcome.descriptor;
    request.RowCallback = printRow;
    request.ReadBufferSize = readBufferSize;
    request.CallbackContext = reinterpret_cast<uintptr_t>(&outcome);
    outcome.status = fltLoad(&request);
    if (const fake::Palette *palette = fake::Kernel::instance().palette(outcome.descriptor.Palette))
        outcome.palette = palette->entries;
    return outcome;
}

Calls callsOf(const fake::Kernel &kernel) {
    Calls calls;
    for (const fake::Call &call : kernel.journal()) {
        if (call.service == fake::Service::Read)
            calls.readCounts.push_back(static_cast<uint32_t>(call.args[1]));
        if (call.service == fake::Service::Alloc) ++calls.allocs;
        if (call.service == fake::Service::Seek) ++calls.seeks;
    }
    return calls;
}

// The rows of a faulted load that fails: the first ones of the clean load.
bool rowsArePrefix(const Outcome &faulted, const Outcome &clean) {
    if (faulted.rows.size() > clean.rows.size()) return false;
    return std::equal(faulted.rows.begin(), faulted.rows.end(), clean.rows.begin());
}

bool sameAsClean(const Outcome &faulted, const Outcome &clean) {
    BitmapDescriptor a = faulted.descriptor, b = clean.descriptor;
    a.Palette = b.Palette = 0; // handles differ from load to load
    return faulted.status == clean.status && std::memcmp(&a, &b, sizeof a) == 0 &&
           faulted.rows == clean.rows && faulted.palette == clean.palette;
}

enum class Fault { ShortRead, FailedRead, FailedAlloc, FailedOpen, FailedSeek };

// Loads the file with one fault and checks the outcome against the clean one.
void loadWith(Fault fault, const fake::Faults &faults, const std::vector<uint8_t> &file,
              uint16_t readBufferSize, const Outcome &clean) {
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.setJournaling(false);
    kernel.putFile(kName, file);
    kernel.setFaults(faults);
    const Outcome faulted = load(readBufferSize);
    switch (fault) {
    case Fault::FailedOpen:
        FUZZ_CHECK_EQ(faulted.status, STATUS_OPEN_FAILED);
        FUZZ_CHECK(faulted.rows.empty());
        break;
    case Fault::FailedAlloc:
        FUZZ_CHECK_EQ(faulted.status, STATUS_NO_MEMORY);
        FUZZ_CHECK(faulted.rows.empty());
        break;
    case Fault::FailedSeek:
        // Only the header scan seeks: it cannot go on from the wrong place.
        FUZZ_CHECK_EQ(faulted.status, STATUS_BAD_FORMAT);
        FUZZ_CHECK(faulted.rows.empty());
        break;
    case Fault::ShortRead:
    case Fault::FailedRead:
        if (faulted.status == STATUS_OK) {
            FUZZ_CHECK(sameAsClean(faulted, clean));
        } else {
            FUZZ_CHECK(faulted.status == STATUS_BAD_FORMAT ||
                       faulted.status == STATUS_DECODE_FAILED);
            FUZZ_CHECK(rowsArePrefix(faulted, clean));
        }
        break;
    }
    fuzz::checkReleasedAndReset();
}

struct InfoOutcome {
    int32_t status = 0;
    fuzz::Guarded<ImageInfo> info;
};

// The information query on the file, handed over at its start (a seek to
// the start that fails then leaves it where the query wants it).
InfoOutcome describe(const std::vector<uint8_t> &file, const fake::Faults &faults) {
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.putFile(kName, file);
    const int32_t handle = kernel.openForHost(kName);
    kernel.clearJournal();
    kernel.setFaults(faults);
    InfoOutcome outcome;
    InfoRequest request{};
    request.FileHandle = handle;
    request.Info = &outcome.info.value;
    outcome.status = fltInfo(&request);
    kernel.closeForHost(handle);
    return outcome;
}

// A faulted query answers as the clean one did, or fails and leaves the
// record as the host gave it.
void describeWith(const fake::Faults &faults, const std::vector<uint8_t> &file,
                  const InfoOutcome &clean) {
    fake::Kernel::instance().setJournaling(false);
    const InfoOutcome faulted = describe(file, faults);
    FUZZ_CHECK(faulted.info.guardsIntact());
    if (faulted.status == STATUS_OK) {
        FUZZ_CHECK_EQ(clean.status, STATUS_OK);
        FUZZ_CHECK(std::memcmp(&faulted.info, &clean.info, sizeof clean.info) == 0);
    } else {
        FUZZ_CHECK_EQ(faulted.status, STATUS_BAD_FORMAT);
        const fuzz::Guarded<ImageInfo> untouched;
        FUZZ_CHECK(std::memcmp(&faulted.info, &untouched, sizeof untouched) == 0);
    }
    fuzz::checkReleasedAndReset();
}

// The query with a short read, a failing read and a failing seek, each on a
// call the clean query makes.
void describeUnderFaults(const std::vector<uint8_t> &file, const fuzz::LoadFaultPlan &plan) {
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.setJournaling(true);
    const InfoOutcome clean = describe(file, {});
    const Calls calls = callsOf(kernel);
    fuzz::checkReleasedAndReset();
    const auto reads = static_cast<int>(calls.readCounts.size());
    if (reads > 0) {
        fake::Faults faults;
        faults.shortReadAt = 1 + plan.shortReadPick % reads;
        const uint32_t asked = calls.readCounts[static_cast<size_t>(faults.shortReadAt - 1)];
        faults.shortReadBytes = asked > 0 ? plan.shortReadBytes % asked : 0;
        describeWith(faults, file, clean);
        faults = {};
        faults.failReadAt = 1 + plan.failReadPick % reads;
        describeWith(faults, file, clean);
    }
    if (calls.seeks > 0) {
        fake::Faults faults;
        faults.failSeekAt = 1 + plan.failSeekPick % calls.seeks;
        describeWith(faults, file, clean);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t fileSize = 0;
    const fuzz::LoadFaultPlan plan = fuzz::LoadFaultPlan::read(data, size, &fileSize);
    const std::vector<uint8_t> file(data, data + fileSize);
    const uint16_t readBufferSize = plan.readBufferSize != 0 ? plan.readBufferSize : 1;
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.putFile(kName, file);

    wpg::ScanResult scan{};
    const int32_t handle = kernel.openForHost(kName);
    const int32_t scanned = wpg::wpgScanHeader(handle, &scan, 1);
    kernel.closeForHost(handle);
    if (scanned == STATUS_OK &&
        fuzz::rowBytes(scan.width, scan.bitsPerPixel) * scan.height > kMostImageBytes) {
        kernel.reset();
        return 0;
    }

    fake::Faults none;
    none.maxAllocBytes = kMaxAlloc;
    kernel.setJournaling(true);
    kernel.clearJournal();
    kernel.setFaults(none);
    const Outcome clean = load(readBufferSize);
    const Calls calls = callsOf(kernel);
    // The clean load holds to what the faulted ones are measured against.
    if (clean.status == STATUS_OK) FUZZ_CHECK_EQ(clean.rows.size(), scan.height);
    fuzz::checkReleasedAndReset();

    fake::Faults faults = none;
    faults.failOpen = true;
    loadWith(Fault::FailedOpen, faults, file, readBufferSize, clean);
    const auto reads = static_cast<int>(calls.readCounts.size());
    if (reads > 0) {
        faults = none;
        faults.shortReadAt = 1 + plan.shortReadPick % reads;
        const uint32_t asked = calls.readCounts[static_cast<size_t>(faults.shortReadAt - 1)];
        faults.shortReadBytes = asked > 0 ? plan.shortReadBytes % asked : 0;
        loadWith(Fault::ShortRead, faults, file, readBufferSize, clean);
        faults = none;
        faults.failReadAt = 1 + plan.failReadPick % reads;
        loadWith(Fault::FailedRead, faults, file, readBufferSize, clean);
    }
    if (calls.allocs > 0) {
        faults = none;
        faults.failAllocAt = 1 + plan.failAllocPick % calls.allocs;
        loadWith(Fault::FailedAlloc, faults, file, readBufferSize, clean);
    }
    if (calls.seeks > 0) {
        faults = none;
        faults.failSeekAt = 1 + plan.failSeekPick % calls.seeks;
        loadWith(Fault::FailedSeek, faults, file, readBufferSize, clean);
    }
    describeUnderFaults(file, plan);
    return 0;
}
