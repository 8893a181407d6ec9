/* pillow_wpg._wpg: the memory API as Python sees it. Every call that reads
 * or writes pixels releases the GIL: the bytes it works on are held by
 * objects this module keeps referenced for the length of the call. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "wpg_memory.h"

#include <string.h>

/* Exposes WPG reading as a Python File object and WPG writing as a save function, both thin layers
   over the wpgm calls. A File is usable once its initialiser has opened the data; its methods
   check for that, call the memory API and turn the filled structs into dicts and bytes. Saving
   needs no File: it validates the caller's buffers, encodes them and copies the result out.
   Failures reported by the API pass through one helper that picks the exception, except for bad
   arguments to save, which become ValueError. */
static PyObject *WpgError;    /* OSError: damaged, unsupported, ... */
/* Being a subclass, it is also caught by an except clause for WpgError, so callers can single out
   foreign data or treat both alike. */
static PyObject *NotWpgError; /* WpgError: not a WPG file at all */

/* The reason is the exception's message; its status is an attribute. */
static PyObject *raise_failure(const WpgmError *error) {
    /* Running out of memory becomes a plain MemoryError, which carries no status attribute. */
    if (error->status == WPGM_NO_MEMORY) return PyErr_NoMemory();
    PyObject *type = error->status == WPGM_NOT_WPG ? NotWpgError : WpgError;
    PyObject *instance = PyObject_CallFunction(type, "s", error->reason);
    if (instance == NULL) return NULL;
    PyObject *status = PyLong_FromLong(error->status);
    /* The exception is raised only once its status is attached. If making or storing the status
       fails, the Python error from that step stays pending instead. */
    if (status != NULL && PyObject_SetAttrString(instance, "status", status) == 0)
        PyErr_SetObject(type, instance);
    Py_XDECREF(status);
    Py_DECREF(instance);
    return NULL;
}

/* Flattens the colour triples into one bytes object, so 256 colours give 768 bytes and a count of
   0 gives an empty one. The count is widened before the multiplication, which keeps the product
   out of 32-bit arithmetic. */
static PyObject *colors_bytes(const uint8_t (*colors)[3], int32_t count) {
    return PyBytes_FromStringAndSize((const char *)colors, (Py_ssize_t)count * 3);
}

/* The "N" format hands the new palette object over to the dict without another reference. If
   making the palette failed, Py_BuildValue returns NULL and the error passes on to the caller. */
static PyObject *image_dict(const WpgmImage *image) {
    return Py_BuildValue("{s:i,s:i,s:i,s:N,s:(II)}", "width", image->width, "height", image->height,
                         "bits_per_pixel", image->bitsPerPixel, "palette",
                         colors_bytes((const uint8_t(*)[3])image->colors, image->colorCount), "dpi",
                         image->xResolution, image->yResolution);
}

/* ---- File: an open WPG file or document over bytes it keeps alive. ---- */

typedef struct {
    PyObject_HEAD PyObject *data; /* a bytes object: immutable while the file is open */
    WpgmFile *file;
    /* Set by the first __init__ before it lets go of the GIL, and never
     * cleared once a file is open: loads on other threads read the file and
     * its bytes without the GIL, so they are never replaced or freed before
     * the object itself goes. */
    int initialised;
} FileObject;

/* Also runs for an object whose initialiser failed, when both fields are still NULL from the
   zeroed allocation. The file goes first because it depends on data. */
static void File_dealloc(FileObject *self) {
    wpgmClose(self->file);
    Py_XDECREF(self->data);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

static int File_init(FileObject *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"data", NULL};
    PyObject *given;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", keywords, &given)) return -1;
    if (self->initialised) {
        PyErr_SetString(PyExc_TypeError, "a File is opened once: make a new one for other bytes");
        return -1;
    }
    self->initialised = 1;
    /* The memory API reads the bytes while the file is open: a mutable
     * buffer is copied, so that nobody can change it under a load. */
    PyObject *data = PyBytes_Check(given) ? (Py_INCREF(given), given) : PyBytes_FromObject(given);
    if (data == NULL) {
        self->initialised = 0;
        return -1;
    }
    WpgmFile *file = NULL;
    WpgmError error;
    const char *bytes = PyBytes_AS_STRING(data);
    const size_t size = (size_t)PyBytes_GET_SIZE(data);
    int32_t status;
    PyThreadState *released = PyEval_SaveThread();
    status = wpgmOpen(bytes, size, &file, &error);
    PyEval_RestoreThread(released);
    if (status != WPGM_OK) {
        Py_DECREF(data);
        raise_failure(&error);
        self->initialised = 0; /* nothing was opened: it may be tried again */
        return -1;
    }
    self->data = data;
    self->file = file;
    /* What could not be read is never dropped silently: the pictures that
     * were listed load, and the rest is a warning (an error under -W error,
     * which leaves this object to be freed). */
    const char *damage = wpgmDamage(file);
    if (damage[0] != '\0' && PyErr_WarnFormat(PyExc_RuntimeWarning, 1, "%s", damage) < 0) return -1;
    return 0;
}

/* Returns 1 when open, or 0 with ValueError set. Callers test it after argument parsing with a
   short-circuit, so only one of the two errors is ever raised. */
static int check_open(FileObject *self) {
    if (self->file != NULL) return 1;
    PyErr_SetString(PyExc_ValueError, "the WPG file is not open");
    return 0;
}

static PyObject *File_picture_count(FileObject *self, PyObject *unused) {
    (void)unused;
    if (!check_open(self)) return NULL;
    return PyLong_FromLong(wpgmPictureCount(self->file));
}

static PyObject *File_damage(FileObject *self, PyObject *unused) {
    (void)unused;
    if (!check_open(self)) return NULL;
    return PyUnicode_DecodeUTF8(wpgmDamage(self->file), (Py_ssize_t)strlen(wpgmDamage(self->file)),
                                "replace");
}

static PyObject *File_is_document(FileObject *self, PyObject *unused) {
    (void)unused;
    if (!check_open(self)) return NULL;
    return PyBool_FromLong(wpgmIsDocument(self->file));
}

static PyObject *File_picture(FileObject *self, PyObject *args) {
    int index;
    if (!PyArg_ParseTuple(args, "i", &index) || !check_open(self)) return NULL;
    WpgmPicture picture;
    WpgmError error;
    if (wpgmPicture(self->file, index, &picture, &error) != WPGM_OK) return raise_failure(&error);
    return Py_BuildValue("{s:i,s:i,s:i,s:I,s:i,s:i,s:i,s:(II),s:N}", "index", picture.index,
                         "stream", picture.stream, "record_type", picture.recordType, "offset",
                         picture.offset, "width", picture.width, "height", picture.height,
                         "bits_per_pixel", picture.bitsPerPixel, "dpi", picture.xResolution,
                         picture.yResolution, "colors",
                         colors_bytes((const uint8_t(*)[3])picture.colors, picture.colorCount));
}

/* kind(index) -> (kind, page width, page height): the kind of picture as
 * "bitmap", "vector", "damaged" or "drawing", and a drawing's page in WPG
 * units (1200 an inch), (0, 0) for the others. */
static PyObject *File_kind(FileObject *self, PyObject *args) {
    int index;
    if (!PyArg_ParseTuple(args, "i", &index) || !check_open(self)) return NULL;
    uint32_t width = 0, height = 0;
    const int32_t kind = wpgmPictureKind(self->file, index, &width, &height);
    const char *name = kind == WPGM_PICTURE_BITMAP    ? "bitmap"
                       : kind == WPGM_PICTURE_VECTOR  ? "vector"
                       : kind == WPGM_PICTURE_DAMAGED ? "damaged"
                       : kind == WPGM_PICTURE_DRAWING ? "drawing"
                                                      : NULL;
    if (name == NULL) return PyErr_Format(PyExc_IndexError, "no picture %d", index);
    return Py_BuildValue("(sII)", name, width, height);
}

/* load(index, unpacked) -> (pixels, image): the rows packed as in the file
 * or one byte per pixel, top row first, without fill between them. */
/* The bytes object a load of picture `index` writes its rows into, `row`
 * bytes a row in `layout`, `height` rows; NULL with an exception set when the
 * picture is not there or its rows do not fit in memory. */
typedef struct {
    int32_t layout;
    size_t row, height;
    PyObject *pixels;
} PixelBlock;

static int pixel_block(FileObject *self, int index, int unpacked, PixelBlock *block) {
    WpgmPicture picture;
    WpgmError error;
    if (wpgmPicture(self->file, index, &picture, &error) != WPGM_OK) {
        raise_failure(&error);
        return 0;
    }
    block->layout = unpacked ? WPGM_ROWS_UNPACKED : WPGM_ROWS_PACKED;
    block->row = wpgmRowBytes(picture.width, picture.bitsPerPixel, block->layout);
    block->height = picture.height > 0 ? (size_t)picture.height : 0;
    if (block->row != 0 && block->height > (size_t)PY_SSIZE_T_MAX / block->row) {
        PyErr_NoMemory();
        return 0;
    }
    block->pixels = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)(block->row * block->height));
    return block->pixels != NULL;
}

static PyObject *File_load(FileObject *self, PyObject *args) {
    int index, unpacked;
    PixelBlock block;
    if (!PyArg_ParseTuple(args, "ip", &index, &unpacked) || !check_open(self) ||
        !pixel_block(self, index, unpacked, &block))
        return NULL;
    const size_t row = block.row, height = block.height;
    PyObject *pixels = block.pixels;
    WpgmImage image;
    WpgmError error;
    int32_t status;
    uint8_t *into = (uint8_t *)PyBytes_AS_STRING(pixels);
    PyThreadState *released = PyEval_SaveThread();
    status = wpgmLoad(self->file, index, block.layout, into, row, row * height, &image, &error);
    PyEval_RestoreThread(released);
    if (status != WPGM_OK) {
        Py_DECREF(pixels);
        return raise_failure(&error);
    }
    return Py_BuildValue("(NN)", pixels, image_dict(&image));
}

/* load_partial(index, unpacked) -> (pixels, image, rows, reason): as load,
 * for a picture that may be damaged. The rows past a fault are zeroed:
 * colour 0. `reason` is None when every row loaded; otherwise the
 * rows at the top that did are `rows`. A failure before the first row
 * raises, as load does. */
static PyObject *File_load_partial(FileObject *self, PyObject *args) {
    int index, unpacked;
    PixelBlock block;
    if (!PyArg_ParseTuple(args, "ip", &index, &unpacked) || !check_open(self) ||
        !pixel_block(self, index, unpacked, &block))
        return NULL;
    const size_t row = block.row, height = block.height;
    PyObject *pixels = block.pixels;
    WpgmImage image;
    WpgmError error;
    int32_t status, rows = 0;
    uint8_t *into = (uint8_t *)PyBytes_AS_STRING(pixels);
    PyThreadState *released = PyEval_SaveThread();
    status = wpgmLoadPartial(self->file, index, block.layout, into, row, row * height, &image,
                             &rows, &error);
    /* The rows the load did not write whole are untouched: zeroed here. */
    if (status != WPGM_OK && rows >= 0 && (size_t)rows <= height)
        memset(into + (size_t)rows * row, 0, (height - (size_t)rows) * row);
    PyEval_RestoreThread(released);
    if (status == WPGM_OK)
        return Py_BuildValue("(NNiO)", pixels, image_dict(&image), rows, Py_None);
    if (rows == 0 || status != WPGM_DAMAGED) {
        /* Nothing decoded, or not a fault of the file's rows. */
        Py_DECREF(pixels);
        return raise_failure(&error);
    }
    return Py_BuildValue("(NNis)", pixels, image_dict(&image), rows, error.reason);
}

static PyObject *File_extract(FileObject *self, PyObject *args) {
    int index;
    if (!PyArg_ParseTuple(args, "i", &index) || !check_open(self)) return NULL;
    uint8_t *bytes = NULL;
    size_t size = 0;
    WpgmError error;
    int32_t status;
    PyThreadState *released = PyEval_SaveThread();
    status = wpgmExtract(self->file, index, &bytes, &size, &error);
    PyEval_RestoreThread(released);
    if (status != WPGM_OK) return raise_failure(&error);
    PyObject *result = PyBytes_FromStringAndSize((const char *)bytes, (Py_ssize_t)size);
    /* The API's buffer is freed whether or not the copy into a Python object succeeded; in the
       latter case result is NULL with the error set. */
    wpgmFree(bytes);
    return result;
}

static PyMethodDef File_methods[] = {
    {"picture_count", (PyCFunction)File_picture_count, METH_NOARGS, "number of pictures"},
    {"is_document", (PyCFunction)File_is_document, METH_NOARGS, "a WordPerfect document?"},
    {"damage", (PyCFunction)File_damage, METH_NOARGS,
     "what could not be read (empty when the file was read whole)"},
    {"picture", (PyCFunction)File_picture, METH_VARARGS, "picture(index) -> dict"},
    {"kind", (PyCFunction)File_kind, METH_VARARGS,
     "kind(index) -> (kind, page width, page height in WPG units)"},
    {"load", (PyCFunction)File_load, METH_VARARGS, "load(index, unpacked) -> (bytes, dict)"},
    {"load_partial", (PyCFunction)File_load_partial, METH_VARARGS,
     "load_partial(index, unpacked) -> (bytes, dict, rows, reason or None)"},
    {"extract", (PyCFunction)File_extract, METH_VARARGS, "extract(index) -> bytes"},
    {NULL, NULL, 0, NULL}};

/* Without the base-type flag Python code cannot subclass File. Generic allocation zeroes the
   fields, which the deallocator and check_open rely on. */
static PyTypeObject FileType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "pillow_wpg._wpg.File",
    .tp_basicsize = sizeof(FileObject),
    .tp_dealloc = (destructor)File_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "File(data): a WPG file or WordPerfect document held in bytes",
    .tp_methods = File_methods,
    .tp_init = (initproc)File_init,
    .tp_new = PyType_GenericNew,
};

/* save(width, height, bits, unpacked, pixels, stride, palette, xdpi, ydpi)
 * -> bytes of a WPG file. */
static PyObject *module_save(PyObject *module, PyObject *args) {
    (void)module;
    int width, height, bits, unpacked;
    /* From a successful parse on, both buffers are held, so every later path must reach the two
       releases at the end rather than return early. */
    Py_buffer pixels, palette;
    Py_ssize_t stride;
    unsigned int xdpi, ydpi;
    if (!PyArg_ParseTuple(args, "iiipy*ny*II", &width, &height, &bits, &unpacked, &pixels, &stride,
                          &palette, &xdpi, &ydpi))
        return NULL;
    PyObject *result = NULL;
    WpgmImage image;
    memset(&image, 0, sizeof image);
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bits;
    image.xResolution = xdpi;
    image.yResolution = ydpi;
    const int32_t layout = unpacked ? WPGM_ROWS_UNPACKED : WPGM_ROWS_PACKED;
    const size_t row = wpgmRowBytes(width, bits, layout);
    /* Whole triples only, and at most 768 bytes, checked before the palette is copied into the
       image struct. */
    if (palette.len % 3 != 0 || palette.len > 3 * 256) {
        PyErr_SetString(PyExc_ValueError, "a palette is up to 256 colours of 3 bytes");
    } else if (stride < 0 ||
               (height > 1 && (size_t)stride > (SIZE_MAX - row) / (size_t)(height - 1)) ||
               (height > 0 && (size_t)pixels.len < (size_t)(height - 1) * (size_t)stride + row)) {
        PyErr_SetString(PyExc_ValueError, "fewer pixel bytes than the image's rows need");
    } else {
        image.colorCount = (int32_t)(palette.len / 3);
        memcpy(image.colors, palette.buf, (size_t)palette.len);
        uint8_t *bytes = NULL;
        size_t size = 0;
        WpgmError error;
        int32_t status;
        PyThreadState *released = PyEval_SaveThread();
        status = wpgmSave(&image, layout, (const uint8_t *)pixels.buf, (size_t)stride, &bytes,
                          &size, &error);
        PyEval_RestoreThread(released);
        if (status != WPGM_OK) {
            /* Arguments the encoder rejects are the caller's mistake and raise ValueError with the
               API's reason, like the checks above. */
            if (status == WPGM_BAD_ARGUMENT)
                PyErr_SetString(PyExc_ValueError, error.reason);
            else
                raise_failure(&error);
        } else {
            result = PyBytes_FromStringAndSize((const char *)bytes, (Py_ssize_t)size);
            wpgmFree(bytes);
        }
    }
    PyBuffer_Release(&pixels);
    PyBuffer_Release(&palette);
    return result;
}

/* join([bytes of a saved file, ...]) -> bytes of one WPG file of them all. */
static PyObject *module_join(PyObject *module, PyObject *arg) {
    (void)module;
    PyObject *sequence = PySequence_Fast(arg, "join takes a sequence of bytes");
    if (sequence == NULL) return NULL;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence);
    if (count < 1 || count > INT32_MAX) {
        Py_DECREF(sequence);
        PyErr_SetString(PyExc_ValueError, "join takes 1 or more files");
        return NULL;
    }
    const uint8_t **files = PyMem_Calloc((size_t)count, sizeof *files);
    size_t *sizes = PyMem_Calloc((size_t)count, sizeof *sizes);
    PyObject *result = NULL;
    if (files == NULL || sizes == NULL) {
        PyErr_NoMemory();
    } else {
        Py_ssize_t i = 0;
        for (; i < count; ++i) {
            PyObject *item = PySequence_Fast_GET_ITEM(sequence, i);
            if (!PyBytes_Check(item)) {
                PyErr_SetString(PyExc_TypeError, "join takes bytes objects");
                break;
            }
            files[i] = (const uint8_t *)PyBytes_AS_STRING(item);
            sizes[i] = (size_t)PyBytes_GET_SIZE(item);
        }
        if (i == count) {
            uint8_t *bytes = NULL;
            size_t size = 0;
            WpgmError error;
            if (wpgmJoin(files, sizes, (int32_t)count, &bytes, &size, &error) != WPGM_OK) {
                PyErr_SetString(PyExc_ValueError, error.reason);
            } else {
                result = PyBytes_FromStringAndSize((const char *)bytes, (Py_ssize_t)size);
                wpgmFree(bytes);
            }
        }
    }
    PyMem_Free(files);
    PyMem_Free(sizes);
    Py_DECREF(sequence);
    return result;
}

static PyMethodDef module_methods[] = {
    {"join", module_join, METH_O, "join(files) -> bytes of one WPG file of their pictures"},
    {"save", module_save, METH_VARARGS,
     "save(width, height, bits, unpacked, pixels, stride, palette, xdpi, ydpi) -> bytes"},
    {NULL, NULL, 0, NULL}};

/* The size of -1 says the module keeps its state in globals, here the two exception types. */
static struct PyModuleDef module_definition = {PyModuleDef_HEAD_INIT,
                                               "_wpg",
                                               "WPG files through the filter's memory API",
                                               -1,
                                               module_methods,
                                               NULL,
                                               NULL,
                                               NULL,
                                               NULL};

PyMODINIT_FUNC PyInit__wpg(void) {
    /* Must come before the type is published, since it fills in the inherited slots and the method
       dictionary. */
    if (PyType_Ready(&FileType) < 0) return NULL;
    PyObject *module = PyModule_Create(&module_definition);
    if (module == NULL) return NULL;
    WpgError = PyErr_NewExceptionWithDoc(
        "pillow_wpg._wpg.WpgError",
        "A WPG file that cannot be read; its status attribute is the memory API's.", PyExc_OSError,
        NULL);
    NotWpgError = PyErr_NewExceptionWithDoc("pillow_wpg._wpg.NotWpgError",
                                            "Bytes that are not a WPG file.", WpgError, NULL);
    /* PyModule_AddObjectRef takes its own reference, so the static pointers keep theirs and stay
       valid for raise_failure even if a script deletes the module's attributes. */
    if (WpgError == NULL || NotWpgError == NULL ||
        PyModule_AddObjectRef(module, "WpgError", WpgError) < 0 ||
        PyModule_AddObjectRef(module, "NotWpgError", NotWpgError) < 0 ||
        PyModule_AddObjectRef(module, "File", (PyObject *)&FileType) < 0 ||
        PyModule_AddIntConstant(module, "NOT_WPG", WPGM_NOT_WPG) < 0 ||
        PyModule_AddIntConstant(module, "UNSUPPORTED", WPGM_UNSUPPORTED) < 0 ||
        PyModule_AddIntConstant(module, "DAMAGED", WPGM_DAMAGED) < 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
