/* pillow_wpg._wpg_render: the render library's memory API as Python sees
 * it. Renders release the GIL; the bytes they read are a bytes object held
 * for the length of the call. Failures raise pillow_wpg._wpg.WpgError. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "wpg_render.h"

/* A strong reference taken once in PyInit__wpg_render and kept from then on; raise_failure needs
   it set before either module function can run. */
static PyObject *WpgError;

/* Turns a library failure into a pending Python exception and returns NULL, so a caller can return
   its result directly. It calls the Python API, so the GIL must be held again by then. */
static PyObject *raise_failure(const WpgmError *error) {
    /* Running out of memory surfaces as MemoryError, not as WpgError, and so carries no status
       attribute. */
    if (error->status == WPGM_NO_MEMORY) return PyErr_NoMemory();
    PyObject *instance = PyObject_CallFunction(WpgError, "s", error->reason);
    if (instance == NULL) return NULL;
    PyObject *status = PyLong_FromLong(error->status);
    /* If the status cannot be made or attached, the exception from that step stays pending and is
       raised in place of the WpgError. */
    if (status != NULL && PyObject_SetAttrString(instance, "status", status) == 0)
        PyErr_SetObject(WpgError, instance);
    Py_XDECREF(status);
    Py_DECREF(instance);
    return NULL;
}

/* describe(data, stream) -> (page_width, page_height, shapes, skipped) */
static PyObject *module_describe(PyObject *module, PyObject *args) {
    (void)module;
    PyObject *data;
    int stream;
    /* "S" accepts only a bytes object and lends the reference: the argument tuple keeps it alive
       through the call. */
    if (!PyArg_ParseTuple(args, "Si", &data, &stream)) return NULL;
    WpgrDrawing drawing;
    WpgmError error;
    int32_t status;
    /* No Python objects may be created or changed until the GIL is back; the two bytes macros only
       read fields of an immutable object. The macro opens a block, so status is declared before
       it. */
    Py_BEGIN_ALLOW_THREADS;
    status = wpgrDescribe(PyBytes_AS_STRING(data), (size_t)PyBytes_GET_SIZE(data), stream, &drawing,
                          &error);
    Py_END_ALLOW_THREADS;
    if (status != WPGM_OK) return raise_failure(&error);
    return Py_BuildValue("(IIII)", drawing.pageWidth, drawing.pageHeight, drawing.shapes,
                         drawing.skippedRecords);
}

/* render(data, stream, format, dpi, width, height, transparent) -> (bytes, width, height) */
static PyObject *module_render(PyObject *module, PyObject *args) {
    (void)module;
    PyObject *data;
    int stream, format, transparent;
    double dpi;
    unsigned int width, height;
    /* "p" takes any object's truth value and stores 0 or 1. */
    if (!PyArg_ParseTuple(args, "SiidIIp", &data, &stream, &format, &dpi, &width, &height,
                          &transparent))
        return NULL;
    const WpgrOptions options = {dpi, width, height, transparent};
    WpgrOutput output;
    WpgmError error;
    int32_t status;
    Py_BEGIN_ALLOW_THREADS;
    status = wpgrRender(PyBytes_AS_STRING(data), (size_t)PyBytes_GET_SIZE(data), stream, format,
                        &options, &output, &error);
    Py_END_ALLOW_THREADS;
    if (status != WPGM_OK) return raise_failure(&error);
    /* "y#" copies the pixels or document into a new bytes object, and reads its length as
       Py_ssize_t because of PY_SSIZE_T_CLEAN, hence the cast. */
    PyObject *result = Py_BuildValue("(y#II)", (const char *)output.bytes, (Py_ssize_t)output.size,
                                     output.width, output.height);
    /* Runs even when building the tuple failed; result is then NULL with its exception pending. */
    wpgrFree(&output);
    return result;
}

static PyMethodDef module_methods[] = {
    {"describe", module_describe, METH_VARARGS,
     "describe(data, stream) -> (page_width, page_height, shapes, skipped)"},
    {"render", module_render, METH_VARARGS,
     "render(data, stream, format, dpi, width, height, transparent) -> (bytes, width, height)"},
    {NULL, NULL, 0, NULL}};

/* The size of -1 says the module keeps its state in globals, here WpgError. */
static struct PyModuleDef module_definition = {PyModuleDef_HEAD_INIT,
                                               "_wpg_render",
                                               "Drawings through the render library's memory API",
                                               -1,
                                               module_methods,
                                               NULL,
                                               NULL,
                                               NULL,
                                               NULL};

/* Fetches WpgError before creating the module, so an import that cannot find it fails instead of
   leaving functions with no exception to raise. */
PyMODINIT_FUNC PyInit__wpg_render(void) {
    PyObject *wpg = PyImport_ImportModule("pillow_wpg._wpg");
    if (wpg == NULL) return NULL;
    WpgError = PyObject_GetAttrString(wpg, "WpgError");
    Py_DECREF(wpg);
    if (WpgError == NULL) return NULL;
    PyObject *module = PyModule_Create(&module_definition);
    if (module == NULL) return NULL;
    /* These are the values render takes as its format; the chain stops at the first failure,
       leaving that exception pending. */
    if (PyModule_AddIntConstant(module, "RGBA", WPGR_RGBA) < 0 ||
        PyModule_AddIntConstant(module, "PNG", WPGR_PNG) < 0 ||
        PyModule_AddIntConstant(module, "SVG", WPGR_SVG) < 0 ||
        PyModule_AddIntConstant(module, "PDF", WPGR_PDF) < 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
