/* The memory API's header compiles as C, and its records are usable from C. */
#include "wpg_memory.h"

int memoryHeaderCompilesAsC(void);

int memoryHeaderCompilesAsC(void) {
    WpgmError error;
    WpgmImage image = {0};
    image.width = 1;
    image.height = 1;
    image.bitsPerPixel = 8;
    uint8_t pixel = 0;
    uint8_t *bytes = NULL;
    size_t size = 0;
    const int32_t status = wpgmSave(&image, WPGM_ROWS_UNPACKED, &pixel, 1, &bytes, &size, &error);
    wpgmFree(bytes);
    return status == WPGM_OK && size > 16 ? 1 : 0;
}
