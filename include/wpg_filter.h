/* The WPG filter: what crosses the boundary between an imaging kernel and the
 * filter library that describes, loads and saves WordPerfect Graphics (WPG)
 * version 1 raster files.
 *
 * Every record is a plain C struct whose fields sit at fixed byte offsets. In
 * the 32-bit kernel ABI every field is a 32-bit word (pointers included). In a
 * 64-bit build the fields that carry a pointer, a function, a handle or an
 * opaque host value are pointer-sized; every other field keeps its type and
 * order. The bytes between the fields belong to the host and are kept as
 * reserved space.
 */
#ifndef WPG_FILTER_H
#define WPG_FILTER_H

#include <stdint.h>

#ifdef __cplusplus
#define WPG_NOEXCEPT noexcept
#else
#define WPG_NOEXCEPT
#endif

/* The load and unload notification follows the operating system's calling
 * convention (stdcall on 32-bit Windows); every other function of these
 * headers, host functions included, is a plain C function. */
#if defined(_WIN32)
#define WPG_SYSTEM_CALL __stdcall
#else
#define WPG_SYSTEM_CALL
#endif

/* winnt.h (through windows.h) names an NT status STATUS_NO_MEMORY; a Windows
 * host that includes this header after windows.h gets the filter's status of
 * that name back. */
#if defined(_WIN32) && defined(STATUS_NO_MEMORY)
#undef STATUS_NO_MEMORY
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. The values are fixed: hosts compare against them. */
enum {
    STATUS_OK = 1,
    STATUS_DECODE_FAILED = 0,
    STATUS_NO_MEMORY = -1,
    STATUS_WRITE_FAILED = -5,
    STATUS_READ_FAILED = -7,
    STATUS_BAD_FORMAT = -9,
    STATUS_OPEN_FAILED = -10,
    STATUS_CREATE_FAILED = -14,
    STATUS_BAD_BITS_PER_PIXEL = -27
};

/* The format code that the information query reports. */
enum { FORMAT_WPG = 54 };

/* Row flags handed to the row callback; bits 0 and 1 are always set. */
enum { ROW_ALWAYS = 3, ROW_FIRST = 4, ROW_LAST = 8 };

/* WPG record types. */
enum {
    REC_BITMAP = 0x0B,
    REC_COLORMAP = 0x0E,
    REC_START = 0x0F,
    REC_END = 0x10,
    REC_BITMAP2 = 0x14
};

/* Bit 0 of BitmapDescriptor.Flags: the host has set the descriptor up. */
enum { BITMAP_PREPARED = 1 };

/* A palette made by the kernel's krnCreatePalette; opaque to the filter. */
typedef struct KrnPaletteObject *KrnPalette;

/* The kernel's record of one bitmap. */
typedef struct BitmapDescriptor {
    uint32_t Reserved0[2];
    int32_t Width;
    int32_t Height;
    int32_t BitsPerPixel;
    uint32_t Reserved20[3];
    uint32_t Flags;
    int32_t ColorCount;
    KrnPalette Palette;
    int32_t RowOrder; /* 0: row 0 is the top row; 2: row Height - 1 is */
    int32_t OrderMode;
    uint32_t Reserved52[4];
    uint32_t XResolution; /* a 16-bit value */
    uint32_t YResolution;
} BitmapDescriptor;

/* The kernel's information record, filled by fltInfo. */
typedef struct ImageInfo {
    int32_t Format;
    uint32_t Reserved4[4];
    int32_t Width;
    int32_t Height;
    int32_t BitsPerPixel;
    uint32_t Reserved32;
    uint32_t ImageBytes; /* rows rounded up to 4 bytes, times Height */
    char Compression[36];
    uint32_t XResolution;
    uint32_t YResolution;
} ImageInfo;

typedef struct InfoRequest {
    uint32_t Reserved0;
    int32_t FileHandle; /* opened by the kernel for reading */
    ImageInfo *Info;
} InfoRequest;

/* Receives one decoded row. Returns STATUS_OK to go on; anything else ends the
 * load and becomes its result. */
typedef int32_t (*WpgRowCallback)(uintptr_t context, BitmapDescriptor *bitmap, uint8_t *row,
                                  int32_t flags, int32_t index, int32_t rowCount, uintptr_t param);

typedef struct LoadRequest {
    const char *FileName;
    BitmapDescriptor *Bitmap;
    WpgRowCallback RowCallback;
    uintptr_t CallbackParam;
    uint32_t Reserved16[270];
    uint32_t ReadBufferSize;
    uint32_t Reserved1100[8];
    uintptr_t CallbackContext;
} LoadRequest;

/* The saver's conversion functions: the host converts its bitmap to the
 * file's depth and hands it over one row at a time. */
typedef int32_t (*WpgConvertBegin)(BitmapDescriptor *bitmap, BitmapDescriptor **converted,
                                   int32_t bitsPerPixel, uintptr_t *state, uint8_t **rowBuffer,
                                   int32_t rowCount, uintptr_t param1, uintptr_t param2,
                                   uint8_t **colorTable);
typedef int32_t (*WpgConvertRow)(BitmapDescriptor *bitmap, BitmapDescriptor *converted,
                                 uint8_t *rowBuffer, int32_t index, int32_t rowCount,
                                 uintptr_t state, uintptr_t param1, uintptr_t param2,
                                 uint8_t *colorTable);
typedef int32_t (*WpgConvertEnd)(BitmapDescriptor *bitmap, BitmapDescriptor **converted,
                                 uintptr_t *state, uint8_t **rowBuffer, uint8_t **colorTable);

/* The colour table that ConvertBegin hands over as `colorTable`: 8 bytes the
 * filter does not read, then one entry per pixel value of the converted
 * bitmap, its first ColorCount used. The same bytes in every build. */
typedef struct ColorTableEntry {
    uint8_t Blue;
    uint8_t Green;
    uint8_t Red;
    uint8_t Unused;
} ColorTableEntry;

typedef struct ColorTable {
    uint32_t Reserved0[2];
    ColorTableEntry Entries[256];
} ColorTable;

typedef struct SaveRequest {
    const char *FileName;
    BitmapDescriptor *Bitmap;
    int32_t BitsPerPixel;
    uint32_t Reserved12;
    uintptr_t ConvertState;
    uintptr_t ConvertParam1;
    uintptr_t ConvertParam2;
    uint32_t Reserved28[273];
    WpgConvertBegin ConvertBegin;
    WpgConvertEnd ConvertEnd;
    WpgConvertRow ConvertRow;
} SaveRequest;

/* Entry points, with the export ordinals of platforms that bind by ordinal:
 * DllMain 1, fltInfo 100, fltLoad 101, fltSave 102. */
int32_t WPG_SYSTEM_CALL DllMain(void *module, uint32_t reason, void *reserved) WPG_NOEXCEPT;
int32_t fltInfo(InfoRequest *request) WPG_NOEXCEPT;
int32_t fltLoad(LoadRequest *request) WPG_NOEXCEPT;
int32_t fltSave(SaveRequest *request) WPG_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifdef __cplusplus
#define WPG_STATIC_ASSERT static_assert
#else
#define WPG_STATIC_ASSERT _Static_assert
#endif
#include <stddef.h>
#if UINTPTR_MAX == 0xFFFFFFFFu
/* The 32-bit kernel ABI (Linux -m32 and 32-bit Windows alike): every offset
 * is fixed. */
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, Width) == 8, "Width");
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, Height) == 12, "Height");
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, BitsPerPixel) == 16, "BitsPerPixel");
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, Flags) == 32, "Flags");
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, ColorCount) == 36, "ColorCount");
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, Palette) == 40, "Palette");
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, RowOrder) == 44, "RowOrder");
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, OrderMode) == 48, "OrderMode");
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, XResolution) == 68, "XResolution");
WPG_STATIC_ASSERT(offsetof(BitmapDescriptor, YResolution) == 72, "YResolution");
WPG_STATIC_ASSERT(sizeof(BitmapDescriptor) >= 76, "BitmapDescriptor size");

WPG_STATIC_ASSERT(offsetof(InfoRequest, FileHandle) == 4, "FileHandle");
WPG_STATIC_ASSERT(offsetof(InfoRequest, Info) == 8, "Info");
WPG_STATIC_ASSERT(sizeof(InfoRequest) >= 12, "InfoRequest size");

WPG_STATIC_ASSERT(offsetof(ImageInfo, Format) == 0, "Format");
WPG_STATIC_ASSERT(offsetof(ImageInfo, Width) == 20, "Info Width");
WPG_STATIC_ASSERT(offsetof(ImageInfo, Height) == 24, "Info Height");
WPG_STATIC_ASSERT(offsetof(ImageInfo, BitsPerPixel) == 28, "Info BitsPerPixel");
WPG_STATIC_ASSERT(offsetof(ImageInfo, ImageBytes) == 36, "ImageBytes");
WPG_STATIC_ASSERT(offsetof(ImageInfo, Compression) == 40, "Compression");
WPG_STATIC_ASSERT(offsetof(ImageInfo, XResolution) == 76, "Info XResolution");
WPG_STATIC_ASSERT(offsetof(ImageInfo, YResolution) == 80, "Info YResolution");
WPG_STATIC_ASSERT(sizeof(ImageInfo) >= 84, "ImageInfo size");

WPG_STATIC_ASSERT(offsetof(LoadRequest, FileName) == 0, "Load FileName");
WPG_STATIC_ASSERT(offsetof(LoadRequest, Bitmap) == 4, "Load Bitmap");
WPG_STATIC_ASSERT(offsetof(LoadRequest, RowCallback) == 8, "RowCallback");
WPG_STATIC_ASSERT(offsetof(LoadRequest, CallbackParam) == 12, "CallbackParam");
WPG_STATIC_ASSERT(offsetof(LoadRequest, ReadBufferSize) == 1096, "ReadBufferSize");
WPG_STATIC_ASSERT(offsetof(LoadRequest, CallbackContext) == 1132, "CallbackContext");
WPG_STATIC_ASSERT(sizeof(LoadRequest) >= 1136, "LoadRequest size");

WPG_STATIC_ASSERT(offsetof(SaveRequest, FileName) == 0, "Save FileName");
WPG_STATIC_ASSERT(offsetof(SaveRequest, Bitmap) == 4, "Save Bitmap");
WPG_STATIC_ASSERT(offsetof(SaveRequest, BitsPerPixel) == 8, "Save BitsPerPixel");
WPG_STATIC_ASSERT(offsetof(SaveRequest, ConvertState) == 16, "ConvertState");
WPG_STATIC_ASSERT(offsetof(SaveRequest, ConvertParam1) == 20, "ConvertParam1");
WPG_STATIC_ASSERT(offsetof(SaveRequest, ConvertParam2) == 24, "ConvertParam2");
WPG_STATIC_ASSERT(offsetof(SaveRequest, ConvertBegin) == 1120, "ConvertBegin");
WPG_STATIC_ASSERT(offsetof(SaveRequest, ConvertEnd) == 1124, "ConvertEnd");
WPG_STATIC_ASSERT(offsetof(SaveRequest, ConvertRow) == 1128, "ConvertRow");
WPG_STATIC_ASSERT(sizeof(SaveRequest) >= 1132, "SaveRequest size");

WPG_STATIC_ASSERT(offsetof(ColorTableEntry, Blue) == 0, "Blue");
WPG_STATIC_ASSERT(offsetof(ColorTableEntry, Green) == 1, "Green");
WPG_STATIC_ASSERT(offsetof(ColorTableEntry, Red) == 2, "Red");
WPG_STATIC_ASSERT(sizeof(ColorTableEntry) == 4, "ColorTableEntry size");
WPG_STATIC_ASSERT(offsetof(ColorTable, Entries) == 8, "Entries");
WPG_STATIC_ASSERT(sizeof(ColorTable) == 8 + 4 * 256, "ColorTable size");
#endif
#undef WPG_STATIC_ASSERT
#endif

#endif /* WPG_FILTER_H */
