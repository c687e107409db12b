// Vorla's own folders and files hold the collection, the covers it looked up and its settings:
// they are made, and kept, readable by their owner alone.
#pragma once

#include <QString>

namespace vorla::PrivateFiles {

// Makes `relativePath` (folders separated by "/") inside `parent`, creating what is missing,
// and gives each of its folders mode 0700, also those an earlier run made with a wider one.
// `parent` itself is made when missing but keeps its mode: it is the user's (~/.config).
// A symbolic link on the way is left as it is. Returns whether the last folder is there.
bool makeFolders(const QString &parent, const QString &relativePath);

// Creates an empty file of mode 0600 unless something is already at `path`; never truncates
// or follows a link. Returns whether it created one.
bool createFile(const QString &path);

// Creates the file like createFile(), or gives the regular file already there mode 0600.
// Returns whether a regular file of that mode is there.
bool makeFile(const QString &path);

} // namespace vorla::PrivateFiles
