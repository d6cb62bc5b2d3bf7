#pragma once

#include <string>

// Copying and moving of file-system items (files, links, folder trees) by path, for the
// copy and move operations of XpFileOperation. Results are system error numbers, 0 for
// success.
namespace XpFileTransfer {

// Copies the item at from to the path to, which must not exist: a folder with everything in
// it, links as links, files with their holes, permissions and modification dates. A failure
// leaves nothing at to; a folder is never copied into itself.
int CopyItem(const std::string& from, const std::string& to);

// Moves the item to the path to, which must not exist; across volumes a copy, then the
// removal of the source.
int MoveItem(const std::string& from, const std::string& to);

// Copies or moves the item to the path to. What is there already is replaced only once the
// new item is complete; an item that is there already (the same file) is left as it is.
int PlaceItem(const std::string& from, const std::string& to, bool move);

// Renames the item, replacing a file (never a folder) at to.
int RenameOverFile(const std::string& from, const std::string& to);

// Removes the item, a folder with everything in it; links are removed, never followed.
int RemoveItem(const std::string& path);

// Both paths name the same file (another link to it counts).
bool IsSameFile(const std::string& first, const std::string& second);

// Both paths name the same entry of the same folder.
bool IsSameEntry(const std::string& first, const std::string& second);

} // namespace XpFileTransfer
