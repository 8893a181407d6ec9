/* The mark of a symbol that one of the project's libraries exports. ELF
 * builds hide every other symbol and export these by visibility; the Win32
 * DLLs export through their module-definition files, at fixed ordinals, so
 * the mark is empty there. For the libraries' own sources; not installed. */
#ifndef WPG_EXPORT_H
#define WPG_EXPORT_H

#if defined(_WIN32)
#define WPG_EXPORT
#else
#define WPG_EXPORT __attribute__((visibility("default")))
#endif

#endif /* WPG_EXPORT_H */
