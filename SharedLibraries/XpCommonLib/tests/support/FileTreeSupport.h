#pragma once

#include <map>
#include <set>
#include <string>

// Small helpers for tests that copy, move and trash files.

std::string ContentsOf(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// Names of the entries of a folder (an empty set for a missing one).
std::set<std::string> NamesIn(const std::string& folder);
// Whether anything, a dangling link too, is at the path.
bool Exists(const std::string& path);

// Every entry below the folder by its relative path, with what a faithful copy keeps: the
// kind, the permissions, the modification time, and a file's contents or a link's target.
std::map<std::string, std::string> DescribeTree(const std::string& folder);

// Builds, below the folder, a small tree with every kind of entry a copy must keep: files,
// a nested and an empty folder, links relative, absolute, dangling and to a folder, odd
// permissions and old dates. outside is an existing file the absolute link points to.
void MakeSampleTree(const std::string& folder, const std::string& outside);
