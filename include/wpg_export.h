/* The mark of a symbol that one of the project's libraries exports: the
 * build hides every other symbol. For the libraries' own sources; not
 * installed. */
#ifndef WPG_EXPORT_H
#define WPG_EXPORT_H

#define WPG_EXPORT __attribute__((visibility("default")))

#endif /* WPG_EXPORT_H */
