#pragma once

#include "XpError.h"

// Result codes of files and file operations (family 0x81xx).
constexpr XpError kXpErrFileFailed = 0x8100;  // any other failure
constexpr XpError kXpErrFileBadPath = 0x8101; // bad path; also: not open, no enumeration
constexpr XpError kXpErrFileInvalidArgument = 0x8102;
constexpr XpError kXpErrFileEndOfFile = 0x8103; // the end came before all was read
constexpr XpError kXpErrFileNotFound = 0x8105;
constexpr XpError kXpErrFilePathNotFound = 0x8106;
constexpr XpError kXpErrFileAlreadyOpen = 0x8107;
constexpr XpError kXpErrFileAccessDenied = 0x8108; // also a read-only file system
constexpr XpError kXpErrFileNoSpace = 0x8109;
constexpr XpError kXpErrFileAlreadyExists = 0x810A;
constexpr XpError kXpErrFileTooManyOpen = 0x810B;
constexpr XpError kXpErrFileOpenFailed = 0x810D;
constexpr XpError kXpErrFileCloseFailed = 0x810E; // also: nothing open to close
constexpr XpError kXpErrFileRemoveFailed = 0x810F;
constexpr XpError kXpErrFileReadFailed = 0x8110;
constexpr XpError kXpErrFileWriteFailed = 0x8111;
constexpr XpError kXpErrFileMakeDirFailed = 0x8112; // also: a path that is not absolute
constexpr XpError kXpErrFileRenameFailed = 0x8114;
constexpr XpError kXpErrFileNotSupported = 0x8116;
constexpr XpError kXpErrFileDirNotEmpty = 0x8117;
constexpr XpError kXpErrFileAttributeFailed = 0x8118;
constexpr XpError kXpErrFileVolumeUnavailable = 0x811A;
